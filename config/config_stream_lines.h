// The lines of a stream, split as ConfigNextLine splits a buffer, block by
// block: a line that lies within a block is handed on where it lies; only a
// line that a block ends inside is carried (at most the 511 characters of a
// line that fits; of a long line only its length).
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line_view.h"

struct ConfigStreamLines {
    ConfigInputStream* stream = nullptr;
    const char* data = nullptr; // the current block
    size_t size = 0;
    size_t position = 0;
    bool blockStartsLine = true; // the byte before the block ended a line (or there is none)
    bool skipLineFeed = false;   // the previous block ended in a CR: an LF first pairs with it
    // The marks of the block's characters from windowAt to windowEnd
    // (ConfigMarkWindow), kept from one line to the next.
    size_t windowAt = 0;
    size_t windowEnd = 0;
    ConfigMarkBits window{0, 0, 0};
    char carry[kConfigTextCapacity];
};

// The next line; false at the end of the stream. A line's text is valid until
// the next call; it is null for a long line (ConfigLineIsLong), whose
// length alone is told. A line whose line end lies within the block comes
// with its marks (ConfigTextLine).
bool ConfigStreamNextLine(ConfigStreamLines* lines, ConfigTextLine* line);

// Passes over lines, unread, up to the next line that begins with first (or
// the end): at the speed of a search for first. Only between lines.
void ConfigStreamSkipToLineStarting(ConfigStreamLines* lines, char first);

// Passes over the rest of the stream unread: its blocks are still read, so
// that a read error or a text the format cannot carry shows in the stream's
// status.
void ConfigStreamSkipToEnd(ConfigStreamLines* lines);
