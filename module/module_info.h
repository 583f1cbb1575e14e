// The module-information query handed out for identifier 1.
#pragma once

#include "qv_config_avc_mfx.h"

#include <cstdint>

extern "C" int QV_CONFIG_CALL GetModuleInfo(uint32_t item, void* buffer);
