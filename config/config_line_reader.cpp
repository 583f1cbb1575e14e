// Reading a settings file one line at a time: each line classified where it
// lies in the read buffer, for the document to build its lines from.
#include "config/config_line_reader.h"

#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/config_line_view_alone.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kLineCapacity = static_cast<int>(kConfigTextCapacity);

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

ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigReadText* read, bool keepLongText) {
    // The line is read into the text buffer and classified where it lies.
    char* buffer = read->text;
    int stored = 0;
    read->longText = nullptr;
    read->longLength = 0;
    if (!ReadTextLineCounted(buffer, kLineCapacity, stream, &stored))
        return ConfigLineAtEnd;
    // stored is at least 1: the read returned a line.
    bool endsWithLineEnd = IsLineEnd(buffer[stored - 1]);
    size_t length = static_cast<size_t>(stored) - (endsWithLineEnd ? 1 : 0);
    // A full buffer without a line end: the line goes on unless the file
    // ends here.
    bool goesOn = !endsWithLineEnd && stored == kLineCapacity - 1 && ConfigInputStreamPeek(stream) != EOF;
    if (!ConfigLineIsLong(goesOn ? length + 1 : length, endsWithLineEnd)) {
        if (!ConfigClassifyLine(buffer, length, endsWithLineEnd, &read->view))
            return ConfigLineDropped;
        read->length = length;
        return ConfigLineKept;
    }
    read->view = ConfigLineView{LongLine, ConfigSpan{0, 0}, ConfigSpan{0, 0}, ConfigSpan{0, 0}};
    read->length = 0;
    if (!keepLongText) {
        read->longLength = SkipLongLine(static_cast<size_t>(stored), stream);
        return ConfigLineKept;
    }
    read->longText = ReadLongLine(buffer, static_cast<size_t>(stored), stream, &read->longLength);
    return read->longText ? ConfigLineKept : ConfigLineNoMemory;
}
