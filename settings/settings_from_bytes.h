// A load of bytes held in memory, for qvcfg and the tests: the module only
// loads files, so this is not part of what it ships.
#pragma once

#include "qv_config_avc_mfx.h"

#include <cstddef>

// What the load callback leaves in the record for a file that holds the
// bytes: the same pass and value staging as a file's load, through the same
// end of the load (FinishSettingsLoad). Returns the callback's result: 1 for
// bytes the format cannot carry (UTF-16, a zero byte), which leave the record
// untouched, else 0.
int LoadSettingsFromBytes(const char* bytes, size_t size, EncoderSettings* settings);
