// Classifying the lines of a settings file as they are read, without keeping
// them: the scan that the load and the save are built on.
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line.h"

enum ConfigLineOutcome { ConfigLineKept, ConfigLineDropped, ConfigLineAtEnd, ConfigLineNoMemory };

// Reads the next line of the stream into *line and classifies it by the
// format's rules; a line with nothing before its line end is dropped. A long
// line (more than 511 characters with its line end) keeps its whole text in
// longText (a ConfigHeapAlloc block the caller releases) when keepLongText,
// else only its length.
ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigLine* line, bool keepLongText);

// Reads a stream line by line as ConfigDocumentRead does, but keeps no line:
// each line that a document would hold is handed to visit, in file order,
// in a line object that is reused for the next (a long line carries only its
// length, longText is null). With keepLongText, a long line carries its text
// during its visit (and the scan reports ConfigReadNoMemory when it cannot).
// While *headersOnly (optional) is set, lines that cannot be section
// headers (they do not begin with "[") are neither read into the line object
// nor visited: for a visitor that ignores everything outside a section.
// Returns how the reading went.
using ConfigLineVisitor = void (*)(const ConfigLine* line, void* context);
ConfigReadStatus ConfigScanStream(ConfigInputStream* stream, ConfigLineVisitor visit, void* context,
                                  bool keepLongText = false, const bool* headersOnly = nullptr);
