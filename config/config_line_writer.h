// Writing a line in its written form into the new content of a file.
#pragma once

#include "config/config_line.h"
#include "config/config_text_buffer.h"

// Appends a line in its written form with its CR LF, as ConfigDocumentWrite
// writes it; with value non-null, a key line is written with that value in
// place of its own.
void ConfigTextBufferAppendLine(ConfigTextBuffer* buffer, const ConfigLine* line, int aligned, const char* value);
