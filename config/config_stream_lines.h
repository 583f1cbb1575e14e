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

// The first of a line's marks, head of its characters lying in one window
// (headBits) and the rest in the next (tailBits); length when there is none.
inline size_t ConfigStreamFirstMark(uint64_t headBits, uint64_t tailBits, size_t head, size_t length) {
    if (headBits != 0)
        return static_cast<size_t>(__builtin_ctzll(headBits));
    if (tailBits != 0)
        return head + static_cast<size_t>(__builtin_ctzll(tailBits));
    return length;
}

// Most lines are told from the marks kept: those of the window the line
// starts in, and when it goes on past that window, those of the next 64
// characters, which then are kept for the lines after it; a line that
// starts where no marks are kept, from those of the 64 characters from its
// start. (Such a line has fewer than 128 characters, so it is never long.)
// The rest, near a block's end or longer: out of line.
inline bool ConfigStreamNextLine(ConfigStreamLines* lines, ConfigTextLine* line) {
    size_t at = lines->position;
    size_t head = 0; // the line's characters in the window before the one it ends in
    uint64_t headHashes = 0, headEqualSigns = 0, ends = 0;
    unsigned shift = 0;
    if (at >= lines->windowAt && at < lines->windowEnd) {
        shift = static_cast<unsigned>(at - lines->windowAt);
        ends = lines->window.ends >> shift;
        if (ends == 0) {
            head = lines->windowEnd - at;
            headHashes = lines->window.hashes >> shift;
            headEqualSigns = lines->window.equalSigns >> shift;
        }
    }
    if (ends == 0) {
        size_t from = at + head;
        if (lines->size - from < kConfigMarkWindow)
            return ConfigStreamNextLineBeyondWindow(lines, line);
        lines->window = ConfigMarkWindow(lines->data + from, kConfigMarkWindow);
        lines->windowAt = from;
        lines->windowEnd = from + kConfigMarkWindow;
        shift = 0;
        ends = lines->window.ends;
        if (ends == 0)
            return ConfigStreamNextLineBeyondWindow(lines, line);
    }
    size_t length = head + static_cast<size_t>(__builtin_ctzll(ends));
    uint64_t before = (ends & (~ends + 1)) - 1; // the bits of the line's characters in this window
    uint64_t hashes = (lines->window.hashes >> shift) & before;
    uint64_t equalSigns = (lines->window.equalSigns >> shift) & before;
    line->text = lines->data + at;
    line->length = length;
    line->endsWithLineEnd = true;
    line->hash = ConfigStreamFirstMark(headHashes, hashes, head, length);
    line->equals = ConfigStreamFirstMark(headEqualSigns, equalSigns, head, length);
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
