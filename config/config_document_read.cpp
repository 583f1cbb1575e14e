// Reading a settings file, one line at a time: into a document, or as a scan
// that hands each line to a visitor without keeping it.
#include "config/ascii.h"
#include "config/config_document.h"
#include "config/config_heap.h"

#include <cstring>

namespace {

constexpr int kLineCapacity = static_cast<int>(kConfigTextCapacity);

// Position of the first character of text that is one of stops (or of the
// terminator).
size_t SpanUntil(const char* text, const char* stops) {
    return std::strcspn(text, stops);
}

void CopyPiece(char* field, const char* from, size_t length) {
    std::memcpy(field, from, length);
    field[length] = '\0';
}

void Reset(ConfigLine* line, int32_t kind) {
    line->kind = kind;
    line->name[0] = '\0';
    line->value[0] = '\0';
    line->comment[0] = '\0';
    line->longText = nullptr;
    line->longLength = 0;
}

// "[name] rest": "[" first, then a character other than "]" or a line end.
// The name runs to the first "]" or line end; a comment is whatever follows
// the first "#" after the "]", if anything does. Other text after "]" is
// dropped.
void SectionInto(const char* text, ConfigLine* line) {
    Reset(line, SectionLine);
    const char* name = text + 1;
    size_t nameLength = SpanUntil(name, "]\n\r");
    CopyPiece(line->name, name, nameLength);
    if (name[nameLength] == ']') {
        const char* hash = std::strchr(name + nameLength, '#');
        size_t restEnd = nameLength + SpanUntil(name + nameLength, "\n\r");
        if (hash && hash < name + restEnd) {
            size_t commentLength = static_cast<size_t>(name + restEnd - hash) - 1;
            CopyPiece(line->comment, hash + 1, commentLength);
        }
    }
}

// "key part = value part #comment". The key is the first word of the key
// part. The value is the value part without its trailing and then leading
// blanks (tabs stay). A comment needs a non-empty value part that ends at a
// "#" followed by at least one character. When there is no "=" or the value
// part is empty, the rest of the line is dropped.
void KeyInto(const char* text, ConfigLine* line) {
    Reset(line, KeyLine);
    size_t keyPartLength = SpanUntil(text, "#=\n\r");
    size_t keyStart = 0;
    while (keyStart < keyPartLength && IsWhiteSpace(text[keyStart]))
        ++keyStart;
    size_t keyEnd = keyStart;
    while (keyEnd < keyPartLength && !IsWhiteSpace(text[keyEnd]))
        ++keyEnd;
    CopyPiece(line->name, text + keyStart, keyEnd - keyStart);

    if (text[keyPartLength] != '=')
        return;
    const char* valuePart = text + keyPartLength + 1;
    size_t valuePartLength = SpanUntil(valuePart, "#\n\r");
    if (valuePartLength == 0)
        return;
    size_t end = valuePartLength;
    while (end > 0 && IsBlank(valuePart[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsBlank(valuePart[start]))
        ++start;
    CopyPiece(line->value, valuePart + start, end - start);

    const char* after = valuePart + valuePartLength;
    if (*after == '#') {
        size_t commentLength = SpanUntil(after + 1, "\n\r");
        if (commentLength > 0)
            CopyPiece(line->comment, after + 1, commentLength);
    }
}

// Classifies one line of at most 511 characters (line end included) by the
// first rule that applies: section header, key line, raw line. False when
// the line is dropped (nothing before its line end).
bool ClassifyInto(const char* text, ConfigLine* line) {
    char first = text[0];
    if (first == '[' && text[1] != ']' && text[1] != '\0' && !IsLineEnd(text[1])) {
        SectionInto(text, line);
    } else if (first != '#' && first != '=' && first != '\0' && !IsLineEnd(first)) {
        KeyInto(text, line);
    } else if (first == '#' || first == '=') {
        Reset(line, RawLine);
        CopyPiece(line->name, text, SpanUntil(text, "\n\r"));
    } else {
        return false;
    }
    return true;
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
    for (;;) {
        int c = ConfigInputStreamGet(stream);
        if (c == EOF || c == '\n' || c == '\r')
            break;
        if (n == capacity) {
            auto* bigger = static_cast<char*>(ConfigHeapAlloc(capacity * 2));
            if (!bigger) {
                ConfigHeapFree(text);
                return nullptr;
            }
            std::memcpy(bigger, text, n);
            ConfigHeapFree(text);
            text = bigger;
            capacity *= 2;
        }
        text[n++] = static_cast<char>(c);
    }
    *length = n;
    return text;
}

// Skips the rest of a long line; returns its length so far plus the rest.
size_t SkipLongLine(size_t headLength, ConfigInputStream* stream) {
    size_t n = headLength;
    for (;;) {
        int c = ConfigInputStreamGet(stream);
        if (c == EOF || c == '\n' || c == '\r')
            return n;
        ++n;
    }
}

enum LineOutcome { LineKept, LineDropped, LineAtEnd, LineNoMemory };

// Reads the next line into *line. A long line (more than 511 characters with
// its line end) keeps its whole text when keepLongText, else only its length.
LineOutcome ReadLineInto(ConfigInputStream* stream, ConfigLine* line, bool keepLongText) {
    char buffer[kLineCapacity];
    int stored = 0;
    if (!ReadTextLineCounted(buffer, kLineCapacity, stream, &stored))
        return LineAtEnd;
    bool full = stored == kLineCapacity - 1 && !IsLineEnd(buffer[stored - 1]);
    if (!full || ConfigInputStreamPeek(stream) == EOF)
        return ClassifyInto(buffer, line) ? LineKept : LineDropped;
    Reset(line, LongLine);
    if (!keepLongText) {
        line->longLength = SkipLongLine(static_cast<size_t>(stored), stream);
        return LineKept;
    }
    line->longText = ReadLongLine(buffer, static_cast<size_t>(stored), stream, &line->longLength);
    return line->longText ? LineKept : LineNoMemory;
}

} // namespace

ConfigLine* ConfigLineFromText(const char* text, size_t length) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(text, length);
    ConfigLine* line = stream ? NewRawLine("") : nullptr;
    if (line && ReadLineInto(stream, line, true) != LineKept) {
        ConfigDocumentFree(line);
        line = nullptr;
    }
    ConfigInputStreamClose(stream);
    return line;
}

ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status) {
    ConfigLine* first = nullptr;
    ConfigLine* last = nullptr;
    ConfigLine* spare = nullptr; // a line allocated for a line that was dropped
    *status = ConfigReadOk;
    for (;;) {
        ConfigLine* line = spare ? spare : NewRawLine("");
        spare = nullptr;
        LineOutcome outcome = line ? ReadLineInto(stream, line, true) : LineNoMemory;
        if (outcome == LineNoMemory) {
            // A partial document must never be written back over the file.
            ConfigDocumentFree(line);
            ConfigDocumentFree(first);
            *status = ConfigReadNoMemory;
            return ConfigDocumentNew();
        }
        if (outcome != LineKept) {
            if (outcome == LineAtEnd) {
                ConfigDocumentFree(line);
                break;
            }
            spare = line;
            continue;
        }
        if (last)
            last->next = line;
        else
            first = line;
        last = line;
    }
    if (ConfigInputStreamFailed(stream)) {
        ConfigDocumentFree(first);
        *status = ConfigReadFailed;
        return ConfigDocumentNew();
    }
    return first ? first : ConfigDocumentNew();
}

ConfigDocument* ConfigDocumentRead(const char* path, ConfigReadStatus* status) {
    ConfigReadStatus ignored;
    if (!status)
        status = &ignored;
    ConfigInputStream* stream = ConfigInputStreamOpen(path, status);
    if (!stream)
        return ConfigDocumentNew();
    ConfigDocument* document = ConfigDocumentReadStream(stream, status);
    ConfigInputStreamClose(stream);
    return document;
}

ConfigReadStatus ConfigScanStream(ConfigInputStream* stream, ConfigLineVisitor visit, void* context,
                                  bool keepLongText) {
    // One line, reused: a scan allocates nothing per line (but the text of a
    // long line when asked to keep it).
    ConfigLine line;
    line.next = nullptr;
    line.index = nullptr;
    line.longText = nullptr;
    line.longLength = 0;
    for (;;) {
        LineOutcome outcome = ReadLineInto(stream, &line, keepLongText);
        if (outcome == LineAtEnd)
            break;
        if (outcome == LineNoMemory)
            return ConfigReadNoMemory;
        if (outcome == LineKept)
            visit(&line, context);
        ConfigHeapFree(line.longText);
        line.longText = nullptr;
    }
    return ConfigInputStreamFailed(stream) ? ConfigReadFailed : ConfigReadOk;
}

ConfigReadStatus ConfigReadFileBytes(const char* path, char** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    ConfigReadStatus status;
    ConfigInputStream* stream = ConfigInputStreamOpen(path, &status);
    if (!stream)
        return status;
    ConfigTextBuffer buffer;
    char chunk[4096];
    for (;;) {
        size_t n = ConfigInputStreamReadRaw(stream, chunk, sizeof chunk);
        if (n == 0)
            break;
        ConfigTextBufferAppend(&buffer, chunk, n);
    }
    status = ConfigInputStreamFailed(stream) ? ConfigReadFailed : buffer.failed ? ConfigReadNoMemory : ConfigReadOk;
    ConfigInputStreamClose(stream);
    if (status != ConfigReadOk) {
        ConfigTextBufferFree(&buffer);
        return status;
    }
    *bytes = buffer.data;
    *size = buffer.size;
    return status;
}
