// Splitting a stream into lines one block at a time.
#include "config/config_stream_lines.h"

#include "config/ascii.h"

#include <cstring>

namespace {

// Moves to the next block; false at the end of the stream.
bool NextBlock(ConfigStreamLines* lines) {
    if (lines->size > 0)
        lines->blockStartsLine = IsLineEnd(lines->data[lines->size - 1]);
    if (!ConfigInputStreamNextBlock(lines->stream, &lines->data, &lines->size)) {
        lines->size = lines->position = 0;
        return false;
    }
    lines->position = 0;
    if (lines->skipLineFeed && lines->data[0] == '\n')
        lines->position = 1;
    lines->skipLineFeed = false;
    return true;
}

// Past the line end at offset end of the block.
void PassLineEnd(ConfigStreamLines* lines, size_t end) {
    size_t next = end + 1;
    if (lines->data[end] == '\r') {
        if (next == lines->size)
            lines->skipLineFeed = true;
        else if (lines->data[next] == '\n')
            ++next;
    }
    lines->position = next;
}

} // namespace

bool ConfigStreamNextLineAcrossBlocks(ConfigStreamLines* lines, ConfigTextLine* line) {
    size_t carried = 0; // characters of the line in earlier blocks
    for (;;) {
        if (lines->position >= lines->size && !NextBlock(lines)) {
            if (carried == 0)
                return false;
            line->length = carried;
            line->endsWithLineEnd = false;
            line->hash = line->equals = kConfigUnmarked;
            line->text = ConfigLineIsLong(carried, false) ? nullptr : lines->carry;
            return true;
        }
        const char* rest = lines->data + lines->position;
        size_t available = lines->size - lines->position;
        ConfigLineMarks marks = ConfigFindLineMarks(rest, available);
        size_t end = marks.end;
        bool fits = carried + end < sizeof lines->carry;
        if (end < available) {
            if (carried == 0) {
                line->text = rest;
                line->hash = marks.hash;
                line->equals = marks.equals;
            } else {
                if (fits)
                    std::memcpy(lines->carry + carried, rest, end);
                line->text = lines->carry;
                line->hash = line->equals = kConfigUnmarked; // the marks of the carried part are not kept
            }
            line->length = carried + end;
            line->endsWithLineEnd = true;
            if (ConfigLineIsLong(line->length, true))
                line->text = nullptr;
            PassLineEnd(lines, lines->position + end);
            return true;
        }
        if (fits)
            std::memcpy(lines->carry + carried, rest, available);
        carried += available;
        lines->position = lines->size;
    }
}

void ConfigStreamSkipToLineStarting(ConfigStreamLines* lines, char first) {
    for (;;) {
        if (lines->position >= lines->size && !NextBlock(lines))
            return;
        const char* data = lines->data;
        const char* end = data + lines->size;
        for (const char* p = data + lines->position; p < end; ++p) {
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            if (!p)
                break;
            if (p > data ? IsLineEnd(p[-1]) : lines->blockStartsLine) {
                lines->position = static_cast<size_t>(p - data);
                return;
            }
        }
        lines->position = lines->size;
    }
}
