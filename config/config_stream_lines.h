// The lines of a stream, split as ConfigNextLine splits a buffer, block by
// block: a line that lies within a block is handed on where it lies; only a
// line that a block ends inside is carried (at most the 511 characters of a
// line that fits; of a long line only its length).
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line_view.h"

#include <cstddef>
#include <cstdint>

struct ConfigStreamLines {
    ConfigInputStream* stream = nullptr;
    const char* data = nullptr; // the current block
    size_t size = 0;
    size_t position = 0;
    bool blockStartsLine = true; // the byte before the block ended a line (or there is none)
    bool skipLineFeed = false;   // the previous block ended in a CR: an LF first pairs with it
    // The marks of the block's characters from windowAt to windowEnd
    // (ConfigMarkWindow), kept from one line to the next; none (both 0)
    // once the block is left.
    size_t windowAt = 0;
    size_t windowEnd = 0;
    ConfigMarkBits window{0, 0, 0};
    char carry[kConfigTextCapacity];
};

// The next line; false at the end of the stream. A line's text is valid until
// the next call; it is null for a long line (ConfigLineIsLong), whose
// length alone is told. A line whose line end lies within the block comes
// with its marks (ConfigTextLine).
inline bool ConfigStreamNextLine(ConfigStreamLines* lines, ConfigTextLine* line);

// The part of ConfigStreamNextLine out of line: a line whose end the marks
// kept from the last line do not hold.
bool ConfigStreamNextLineBeyondWindow(ConfigStreamLines* lines, ConfigTextLine* line);

// Past the line end at offset end of the block (CR LF, LF or CR; a CR that
// ends the block pairs with an LF that begins the next).
inline void ConfigStreamPassLineEnd(ConfigStreamLines* lines, size_t end) {
    size_t next = end + 1;
    if (lines->data[end] == '\r') {
        if (next == lines->size)
            lines->skipLineFeed = true;
        else if (lines->data[next] == '\n')
            ++next;
    }
    lines->position = next;
}

// Most lines are told from the marks of one window: those kept from the line
// before when the line ends within them, else those of the 64 characters
// from the line's start. (Such a line has fewer than 64 characters, so it is
// never long.) The rest, near a block's end or longer: out of line.
inline bool ConfigStreamNextLine(ConfigStreamLines* lines, ConfigTextLine* line) {
    size_t at = lines->position;
    if (at < lines->windowAt || at >= lines->windowEnd || (lines->window.ends >> (at - lines->windowAt)) == 0) {
        if (lines->size - at < kConfigMarkWindow)
            return ConfigStreamNextLineBeyondWindow(lines, line);
        lines->window = ConfigMarkWindow(lines->data + at, kConfigMarkWindow);
        lines->windowAt = at;
        lines->windowEnd = at + kConfigMarkWindow;
        if (lines->window.ends == 0)
            return ConfigStreamNextLineBeyondWindow(lines, line);
    }
    unsigned shift = static_cast<unsigned>(at - lines->windowAt);
    uint64_t ends = lines->window.ends >> shift;
    auto length = static_cast<size_t>(__builtin_ctzll(ends));
    uint64_t before = (ends & (~ends + 1)) - 1; // the bits of the line's characters
    uint64_t hashes = (lines->window.hashes >> shift) & before;
    uint64_t equalSigns = (lines->window.equalSigns >> shift) & before;
    line->text = lines->data + at;
    line->length = length;
    line->endsWithLineEnd = true;
    line->hash = hashes != 0 ? static_cast<size_t>(__builtin_ctzll(hashes)) : length;
    line->equals = equalSigns != 0 ? static_cast<size_t>(__builtin_ctzll(equalSigns)) : length;
    ConfigStreamPassLineEnd(lines, at + length);
    return true;
}

// Passes over lines, unread, up to the next line that begins with first (or
// the end): at the speed of a search for first. Only between lines.
void ConfigStreamSkipToLineStarting(ConfigStreamLines* lines, char first);

// Passes over the rest of the stream unread: its blocks are still read, so
// that a read error or a text the format cannot carry shows in the stream's
// status.
void ConfigStreamSkipToEnd(ConfigStreamLines* lines);
