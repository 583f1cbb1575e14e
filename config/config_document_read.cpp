// Reading a settings file into a document, one line at a time.
#include "config/ascii.h"
#include "config/config_document.h"
#include "config/config_heap.h"

#include <cstring>

namespace {

// Position of the first character of text that is one of stops (or of the
// terminator).
size_t SpanUntil(const char* text, const char* stops) {
    return std::strcspn(text, stops);
}

void CopyPiece(char* field, const char* from, size_t length) {
    std::memcpy(field, from, length);
    field[length] = '\0';
}

// "[name] rest": "[" first, then a character other than "]" or a line end.
// The name runs to the first "]" or line end; a comment is whatever follows
// the first "#" after the "]", if anything does. Other text after "]" is
// dropped.
ConfigLine* SectionFromText(const char* text) {
    ConfigLine* line = NewSectionLine("", nullptr);
    if (!line)
        return nullptr;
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
    return line;
}

// "key part = value part #comment". The key is the first word of the key
// part. The value is the value part without its trailing and then leading
// blanks (tabs stay). A comment needs a non-empty value part that ends at a
// "#" followed by at least one character. When there is no "=" or the value
// part is empty, the rest of the line is dropped.
ConfigLine* KeyFromText(const char* text) {
    ConfigLine* line = NewKeyLine("", "", nullptr);
    if (!line)
        return nullptr;
    size_t keyPartLength = SpanUntil(text, "#=\n\r");
    size_t keyStart = 0;
    while (keyStart < keyPartLength && IsWhiteSpace(text[keyStart]))
        ++keyStart;
    size_t keyEnd = keyStart;
    while (keyEnd < keyPartLength && !IsWhiteSpace(text[keyEnd]))
        ++keyEnd;
    CopyPiece(line->name, text + keyStart, keyEnd - keyStart);

    if (text[keyPartLength] != '=')
        return line;
    const char* valuePart = text + keyPartLength + 1;
    size_t valuePartLength = SpanUntil(valuePart, "#\n\r");
    if (valuePartLength == 0)
        return line;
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
    return line;
}

enum LineOutcome { LineKept, LineDropped, LineNoMemory };

// Classifies one line of at most 511 characters (line end included) by the
// first rule that applies: section header, key line, raw line.
LineOutcome ClassifyLine(const char* text, ConfigLine** out) {
    *out = nullptr;
    char first = text[0];
    if (first == '[' && text[1] != ']' && text[1] != '\0' && !IsLineEnd(text[1]))
        *out = SectionFromText(text);
    else if (first != '#' && first != '=' && first != '\0' && !IsLineEnd(first))
        *out = KeyFromText(text);
    else if (first == '#' || first == '=') {
        if ((*out = NewRawLine("")))
            CopyPiece((*out)->name, text, SpanUntil(text, "\n\r"));
    } else
        return LineDropped;
    return *out ? LineKept : LineNoMemory;
}

} // namespace

namespace {

constexpr int kLineCapacity = static_cast<int>(kConfigTextCapacity);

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

// Reads the next line into a new document line. LineDropped with *out null
// also reports the end of the stream through *atEnd.
LineOutcome ReadLine(ConfigInputStream* stream, ConfigLine** out, bool* atEnd) {
    char buffer[kLineCapacity];
    int stored = 0;
    *out = nullptr;
    *atEnd = false;
    if (!ReadTextLineCounted(buffer, kLineCapacity, stream, &stored)) {
        *atEnd = true;
        return LineDropped;
    }
    bool full = stored == kLineCapacity - 1 && !IsLineEnd(buffer[stored - 1]);
    if (!full || ConfigInputStreamPeek(stream) == EOF)
        return ClassifyLine(buffer, out);
    size_t length = 0;
    char* text = ReadLongLine(buffer, static_cast<size_t>(stored), stream, &length);
    if (!text)
        return LineNoMemory;
    *out = NewLongLine(text, length);
    if (!*out) {
        ConfigHeapFree(text);
        return LineNoMemory;
    }
    return LineKept;
}

} // namespace

ConfigLine* ConfigLineFromText(const char* text, size_t length) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(text, length);
    if (!stream)
        return nullptr;
    ConfigLine* line = nullptr;
    bool atEnd = false;
    ReadLine(stream, &line, &atEnd);
    ConfigInputStreamClose(stream);
    return line;
}

ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status) {
    ConfigLine* first = nullptr;
    ConfigLine* last = nullptr;
    *status = ConfigReadOk;
    for (;;) {
        ConfigLine* line = nullptr;
        bool atEnd = false;
        LineOutcome outcome = ReadLine(stream, &line, &atEnd);
        if (outcome == LineNoMemory) {
            // A partial document must never be written back over the file.
            ConfigDocumentFree(first);
            *status = ConfigReadNoMemory;
            return ConfigDocumentNew();
        }
        if (atEnd)
            break;
        if (!line)
            continue;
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
