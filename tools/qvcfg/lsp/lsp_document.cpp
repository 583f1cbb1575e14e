#include "qvcfg/lsp/lsp_document.h"

#include "qvcfg/text/byte_runs.h"

#include <algorithm>
#include <cstring>
#include <utility>

// A byte that starts no valid sequence (a stray continuation byte, a
// truncated sequence, an overlong lead) counts as one character.
size_t Utf8SequenceLength(const std::string& text, size_t at, size_t end) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                   : 1;
    if (at + length > end)
        return 1;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 1;
    // The second byte's narrower ranges: no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    unsigned char second = length > 1 ? byte(at + 1) : 0x80;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 1;
    return length;
}

void SetDocumentText(LspDocument* document, std::string text) {
    document->text = std::move(text);
    document->lineStarts.assign(1, 0);
    // The line ends are found with memchr, which reads the text in long
    // strides; a CR is looked for again only once the search has passed
    // the last one found.
    const char* t = document->text.data();
    const size_t size = document->text.size();
    auto next = [&](char c, size_t at) {
        const void* found = at < size ? std::memchr(t + at, c, size - at) : nullptr;
        return found ? static_cast<size_t>(static_cast<const char*>(found) - t) : size;
    };
    size_t lf = next('\n', 0), cr = next('\r', 0);
    while (lf < size || cr < size) {
        size_t end = std::min(lf, cr); // the last byte of the next line end
        if (end == cr && cr + 1 < size && t[cr + 1] == '\n')
            end = cr + 1; // CR LF
        document->lineStarts.push_back(end + 1);
        if (lf <= end)
            lf = next('\n', end + 1);
        if (cr <= end)
            cr = next('\r', end + 1);
    }
}

size_t DocumentLineCount(const LspDocument& document) {
    return document.lineStarts.size();
}

size_t DocumentLineBegin(const LspDocument& document, size_t line) {
    return line < document.lineStarts.size() ? document.lineStarts[line] : document.text.size();
}

size_t DocumentLineEnd(const LspDocument& document, size_t line) {
    if (line + 1 >= document.lineStarts.size())
        return document.text.size();
    size_t end = document.lineStarts[line + 1] - 1; // the line end's last byte
    if (document.text[end] == '\n' && end > document.lineStarts[line] && document.text[end - 1] == '\r')
        --end;
    return end;
}

std::string DocumentLineText(const LspDocument& document, size_t line) {
    size_t begin = DocumentLineBegin(document, line);
    return document.text.substr(begin, DocumentLineEnd(document, line) - begin);
}

bool PositionInDocument(const LspDocument& document, const LspPosition& position) {
    return position.line >= 0 && static_cast<unsigned long long>(position.line) < document.lineStarts.size();
}

size_t OffsetOfPosition(const LspDocument& document, const LspPosition& position) {
    if (position.line < 0)
        return 0;
    if (!PositionInDocument(document, position))
        return document.text.size();
    size_t line = static_cast<size_t>(position.line);
    size_t at = DocumentLineBegin(document, line);
    size_t end = DocumentLineEnd(document, line);
    long long units = 0;
    while (at < end) {
        // A run of ASCII is one unit a byte, up to the position's column.
        size_t room = position.character <= units
                          ? 0
                          : static_cast<size_t>(std::min<long long>(position.character - units,
                                                                    static_cast<long long>(end - at)));
        size_t run = AsciiRunEnd(document.text.data(), at, at + room);
        units += static_cast<long long>(run - at);
        at = run;
        if (at >= end)
            break;
        size_t length = Utf8SequenceLength(document.text, at, end);
        long long width = length == 4 ? 2 : 1;
        if (units + width > position.character)
            break; // the position lies before this character or inside it
        units += width;
        at += length;
    }
    return at;
}

LspPosition PositionOfLineOffset(const LspDocument& document, size_t line, size_t offsetInLine) {
    size_t at = DocumentLineBegin(document, line);
    size_t lineEnd = DocumentLineEnd(document, line);
    size_t end = std::min(at + offsetInLine, lineEnd);
    LspPosition position;
    position.line = static_cast<long long>(std::min(line, DocumentLineCount(document) - 1));
    while (at < end) {
        size_t run = AsciiRunEnd(document.text.data(), at, end); // one unit a byte
        position.character += static_cast<long long>(run - at);
        if ((at = run) >= end)
            break;
        size_t length = Utf8SequenceLength(document.text, at, lineEnd);
        position.character += length == 4 ? 2 : 1;
        at += length;
    }
    return position;
}

void ApplyDocumentEdit(LspDocument* document, const LspRange& range, const std::string& replacement) {
    size_t begin = OffsetOfPosition(*document, range.start);
    size_t end = OffsetOfPosition(*document, range.end);
    if (end < begin)
        std::swap(begin, end);
    std::string text;
    text.reserve(document->text.size() - (end - begin) + replacement.size());
    text.append(document->text, 0, begin);
    text += replacement;
    text.append(document->text, end, std::string::npos);
    SetDocumentText(document, std::move(text));
}
