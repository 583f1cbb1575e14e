// Reading the lines of a settings file into line objects (the document's
// reading; the module's load and save work on line views instead:
// config_line_view.h, config_stream_lines.h).
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line.h"
#include "config/config_line_view.h"

enum ConfigLineOutcome { ConfigLineKept, ConfigLineDropped, ConfigLineAtEnd, ConfigLineNoMemory };

// One line as ConfigReadLine read it: its text where the reading left it,
// and the view of its pieces. Nothing is copied out of the text.
struct ConfigReadText {
    char text[kConfigTextCapacity]; // the line without its line end (not a long line's)
    size_t length;
    ConfigLineView view;
    char* longText;    // a long line's whole text, when kept
    size_t longLength; // a long line's length
};

// Reads the next line of the stream into *read and classifies it with the
// line view (config_line_view.h); a line with nothing before its line end is
// dropped. A long line (more than 511 characters with its line end) keeps
// its whole text in longText (a ConfigHeapAlloc block the caller releases)
// when keepLongText, else only its length.
ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigReadText* read, bool keepLongText);
