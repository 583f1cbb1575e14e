// Reading the lines of a settings file into line objects (the document's
// reading; the module's load and save work on line views instead:
// config_line_view.h, config_stream_lines.h).
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line.h"

enum ConfigLineOutcome { ConfigLineKept, ConfigLineDropped, ConfigLineAtEnd, ConfigLineNoMemory };

// Reads the next line of the stream into *line and classifies it with the
// line view (config_line_view.h), copying its pieces into the fields; a
// line with nothing before its line end is dropped. A long line (more than
// 511 characters with its line end) keeps its whole text in longText (a
// ConfigHeapAlloc block the caller releases) when keepLongText, else only
// its length.
ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigLine* line, bool keepLongText);
