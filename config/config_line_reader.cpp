// Reading a settings file one line at a time: classifying each line, and the
// scan that hands each line to a visitor without keeping it.
#include "config/config_line_reader.h"

#include "config/ascii.h"
#include "config/config_heap.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kLineCapacity = static_cast<int>(kConfigTextCapacity);

// Position of the first character of text that is one of stops (or of the
// terminator).
size_t SpanUntil(const char* text, const char* stops) {
    return std::strcspn(text, stops);
}

// The first of "#" or "=" in the length characters of text, or length. A
// line's text holds its line end only after its last character, so a search
// within the text's length needs to look for nothing else.
size_t ValuePartLength(const char* text, size_t length) {
    const void* hash = std::memchr(text, '#', length);
    return hash ? static_cast<size_t>(static_cast<const char*>(hash) - text) : length;
}

size_t KeyPartLength(const char* text, size_t length) {
    if (const void* equals = std::memchr(text, '=', length))
        length = static_cast<size_t>(static_cast<const char*>(equals) - text);
    return ValuePartLength(text, length);
}

// The end of the word that starts at from: the first white space before
// limit, or limit. White space is never above " ", so eight characters at a
// time are passed over while none of them is at most " " (the test finds
// the first such character of a word without fail, and may only take a
// later one for one too: the word is then looked at character by character).
size_t WordEnd(const char* text, size_t from, size_t limit) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    size_t n = from;
    while (limit - n >= 8) {
        uint64_t word;
        std::memcpy(&word, text + n, 8);
        if (((word - kOnes * 0x21) & ~word & kHighBits) != 0)
            break;
        n += 8;
    }
    while (n < limit && !IsWhiteSpace(text[n]))
        ++n;
    return n;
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

// The line's text without its line end (the reader keeps it, so that a line
// whose fields do not hold all of it can be written back as it was).
void KeepSource(ConfigLine* line, size_t length) {
    line->source[length] = '\0';
    line->sourceLength = length;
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
void KeyInto(const char* text, size_t length, ConfigLine* line) {
    Reset(line, KeyLine);
    size_t keyPartLength = KeyPartLength(text, length);
    size_t keyStart = 0;
    while (keyStart < keyPartLength && IsWhiteSpace(text[keyStart]))
        ++keyStart;
    size_t keyEnd = WordEnd(text, keyStart, keyPartLength);
    CopyPiece(line->name, text + keyStart, keyEnd - keyStart);

    if (text[keyPartLength] != '=')
        return;
    const char* valuePart = text + keyPartLength + 1;
    size_t valueRest = length - keyPartLength - 1;
    size_t valuePartLength = ValuePartLength(valuePart, valueRest);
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
        size_t commentLength = valueRest - valuePartLength - 1;
        if (commentLength > 0)
            CopyPiece(line->comment, after + 1, commentLength);
    }
}

// Classifies one line of at most 511 characters (line end included) by the
// first rule that applies: section header, key line, raw line. False when
// the line is dropped (nothing before its line end). length counts the
// characters before the line end; a stream never hands on a zero byte (it
// refuses such text), so none lies within them.
bool ClassifyInto(const char* text, size_t length, ConfigLine* line) {
    char first = text[0];
    if (first == '[' && text[1] != ']' && text[1] != '\0' && !IsLineEnd(text[1])) {
        SectionInto(text, line);
    } else if (first != '#' && first != '=' && first != '\0' && !IsLineEnd(first)) {
        KeyInto(text, length, line);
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

} // namespace

ConfigLineOutcome ConfigReadLine(ConfigInputStream* stream, ConfigLine* line, bool keepLongText) {
    // The line is read straight into its source field, and classified there.
    char* buffer = line->source;
    int stored = 0;
    if (!ReadTextLineCounted(buffer, kLineCapacity, stream, &stored))
        return ConfigLineAtEnd;
    bool full = stored == kLineCapacity - 1 && !IsLineEnd(buffer[stored - 1]);
    if (!full || ConfigInputStreamPeek(stream) == EOF) {
        // stored is at least 1: the read returned a line.
        size_t length = static_cast<size_t>(stored) - (IsLineEnd(buffer[stored - 1]) ? 1 : 0);
        if (!ClassifyInto(buffer, length, line))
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

ConfigReadStatus ConfigScanStream(ConfigInputStream* stream, ConfigLineVisitor visit, void* context,
                                  bool keepLongText, const bool* headersOnly) {
    // One line, reused: a scan allocates nothing per line (but the text of a
    // long line when asked to keep it).
    ConfigLine line;
    line.next = nullptr;
    line.longText = nullptr;
    line.longLength = 0;
    line.retained = nullptr;
    for (;;) {
        if (headersOnly && *headersOnly) {
            // Only a header matters now, and only a line that begins with
            // "[" can be one: the lines up to the next such line are passed
            // over at the speed of a search for "[".
            int first = ConfigInputStreamPeek(stream);
            if (first != '[' && first != EOF)
                ConfigInputStreamSkipToLineStarting(stream, '[');
        }
        ConfigLineOutcome outcome = ConfigReadLine(stream, &line, keepLongText);
        if (outcome == ConfigLineAtEnd)
            break;
        if (outcome == ConfigLineNoMemory)
            return ConfigReadNoMemory;
        if (outcome == ConfigLineKept)
            visit(&line, context);
        // Only a kept long line holds a block: no call into the heap for
        // every other line (under Wine each is a call into its C library).
        if (line.longText) {
            ConfigHeapFree(line.longText);
            line.longText = nullptr;
        }
    }
    return ConfigInputStreamStatus(stream);
}
