// Splitting a stream into lines one block at a time.
#include "config/config_stream_lines.h"

#include "config/ascii.h"

#include <cstring>

namespace {

// Moves to the next block; false at the end of the stream.
bool NextBlock(ConfigStreamLines* lines) {
    if (lines->size > 0)
        lines->blockStartsLine = IsLineEnd(lines->data[lines->size - 1]);
    // The marks kept are those of the block left (ConfigStreamNextLine takes
    // a line from them whenever its start lies among them).
    lines->windowAt = lines->windowEnd = 0;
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

// The marks of the line that starts at from, as offsets from it, when its
// line end lies within the block; false when it does not. The same search
// through the kept windows as a buffer's splitter makes.
bool FindLineInBlock(ConfigStreamLines* lines, size_t from, ConfigLineMarks* marks) {
    ConfigMarkWindows windows{lines->windowAt, lines->windowEnd, lines->window};
    bool found = ConfigFindLineInWindows(lines->data, lines->size, from, &windows, marks);
    lines->windowAt = windows.at;
    lines->windowEnd = windows.end;
    lines->window = windows.bits;
    return found;
}

bool NextLineAcrossBlocks(ConfigStreamLines* lines, ConfigTextLine* line);

} // namespace

bool ConfigStreamNextLineBeyondWindow(ConfigStreamLines* lines, ConfigTextLine* line) {
    ConfigLineMarks marks;
    if (lines->position < lines->size && FindLineInBlock(lines, lines->position, &marks)) {
        line->text = lines->data + lines->position;
        line->length = marks.end;
        line->endsWithLineEnd = true;
        line->hash = marks.hash;
        line->equals = marks.equals;
        if (ConfigLineIsLong(line->length, true))
            line->text = nullptr;
        ConfigStreamPassLineEnd(lines, lines->position + marks.end);
        return true;
    }
    return NextLineAcrossBlocks(lines, line);
}

namespace {

// A line that a block ends inside, carried over the blocks it spans.
bool NextLineAcrossBlocks(ConfigStreamLines* lines, ConfigTextLine* line) {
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
            ConfigStreamPassLineEnd(lines, lines->position + end);
            return true;
        }
        if (fits)
            std::memcpy(lines->carry + carried, rest, available);
        carried += available;
        lines->position = lines->size;
    }
}

} // namespace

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

void ConfigStreamSkipToEnd(ConfigStreamLines* lines) {
    do
        lines->position = lines->size;
    while (NextBlock(lines));
}
