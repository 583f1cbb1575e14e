// Building the new content of a settings file for a save, in one scan over
// the old content and without a document of its lines.
#pragma once

#include "config/config_text_buffer.h"

// The bytes that a save of the record writes over a file that holds bytes
// (size 0 for a missing or empty file): every line of the file in its
// written form; in the first occurrence of the section the first line of
// each key gets the record's value, keys it lacks follow its last line in
// table order; without the section, the section and all keys end the file.
// This is what setting each key in turn in the file's document and writing
// the document gives. Returns 0, or 1 when memory or a value's text could
// not be had (out is then of no use).
int SaveSettingsToBuffer(const char* bytes, size_t size, const unsigned char* record, ConfigTextBuffer* out);
