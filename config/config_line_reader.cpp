// Reading a settings file one line at a time into line objects, as the
// document keeps them.
#include "config/config_line_reader.h"

#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/config_line_view.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kLineCapacity = static_cast<int>(kConfigTextCapacity);

void CopyPiece(char* field, const char* line, ConfigSpan span) {
    std::memcpy(field, line + span.offset, span.length);
    field[span.length] = '\0';
}

void Reset(ConfigLine* line, int32_t kind) {
    line->kind = kind;
    line->name[0] = '\0';
    line->value[0] = '\0';
    line->comment[0] = '\0';
    line->longText = nullptr;
    line->longLength = 0;
}

// The line's text without its line end (the reader keeps it, so that a line
// whose fields do not hold all of it can be written back as it was).
void KeepSource(ConfigLine* line, size_t length) {
    line->source[length] = '\0';
    line->sourceLength = length;
}

// Fills the line's fields from the classifier's view of its text (which
// lies in the line's source field). False when the line is dropped.
bool ClassifyInto(const char* text, size_t length, bool endsWithLineEnd, ConfigLine* line) {
    ConfigLineView view;
    if (!ConfigClassifyLine(text, length, endsWithLineEnd, &view))
        return false;
    Reset(line, view.kind);
    CopyPiece(line->name, text, view.name);
    CopyPiece(line->value, text, view.value);
    CopyPiece(line->comment, text, view.comment);
    return true;
}

// Takes the line end that ends a long line's text (CR, LF or CR LF), if any.
void TakeLineEnd(ConfigInputStream* stream) {
    ConfigInputStreamGet(stream);
}

// Collects the rest of a line that did not fit the line buffer, up to its
// line end, which is not kept. Returns the whole text, or null without memory.
char* ReadLongLine(const char* head, size_t headLength, ConfigInputStream* stream, size_t* length) {
    size_t capacity = headLength * 2;
    auto* text = static_cast<char*>(ConfigHeapAlloc(capacity));
    if (!text)
        return nullptr;
    std::memcpy(text, head, headLength);
    size_t n = headLength;
    const char* run = nullptr;
    for (size_t got; (got = ConfigInputStreamTakeLineRun(stream, &run)) > 0; n += got) {
        if (n + got > capacity) {
            size_t larger = capacity;
            while (n + got > larger && larger <= SIZE_MAX / 2)
                larger *= 2;
            auto* bigger = n + got <= larger ? static_cast<char*>(ConfigHeapAlloc(larger)) : nullptr;
            if (!bigger) {
                ConfigHeapFree(text);
                return nullptr;
            }
            std::memcpy(bigger, text, n);
            ConfigHeapFree(text);
            text = bigger;
            capacity = larger;
        }
        std::memcpy(text + n, run, got);
    }
    TakeLineEnd(stream);
    *length = n;
    return text;
}

// Skips the rest of a long line; returns its length so far plus the rest.
size_t SkipLongLine(size_t headLength, ConfigInputStream* stream) {
    size_t n = headLength;
    const char* run = nullptr;
    for (size_t got; (got = ConfigInputStreamTakeLineRun(stream, &run)) > 0;)
        n += got;
    TakeLineEnd(stream);
    return n;
}

} // namespace

ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigLine* line, bool keepLongText) {
    // The line is read straight into its source field, and classified there.
    char* buffer = line->source;
    int stored = 0;
    if (!ReadTextLineCounted(buffer, kLineCapacity, stream, &stored))
        return ConfigLineAtEnd;
    // stored is at least 1: the read returned a line.
    bool endsWithLineEnd = IsLineEnd(buffer[stored - 1]);
    size_t length = static_cast<size_t>(stored) - (endsWithLineEnd ? 1 : 0);
    // A full buffer without a line end: the line goes on unless the file
    // ends here.
    bool goesOn = !endsWithLineEnd && stored == kLineCapacity - 1 && ConfigInputStreamPeek(stream) != EOF;
    if (!ConfigLineIsLong(goesOn ? length + 1 : length, endsWithLineEnd)) {
        if (!ClassifyInto(buffer, length, endsWithLineEnd, line))
            return ConfigLineDropped;
        KeepSource(line, length);
        return ConfigLineKept;
    }
    Reset(line, LongLine);
    line->sourceLength = 0;
    if (!keepLongText) {
        line->longLength = SkipLongLine(static_cast<size_t>(stored), stream);
        return ConfigLineKept;
    }
    line->longText = ReadLongLine(buffer, static_cast<size_t>(stored), stream, &line->longLength);
    return line->longText ? ConfigLineKept : ConfigLineNoMemory;
}
