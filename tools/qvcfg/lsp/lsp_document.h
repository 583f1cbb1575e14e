// An editor's buffer as the language server holds it: the text in UTF-8,
// as the client sends it, and where its lines start. Positions are the
// protocol's: a line, and a column counted in UTF-16 code units (a
// character outside the Basic Multilingual Plane counts two). Lines end at
// CR LF, LF or CR, as the module reads them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct LspPosition {
    long long line = 0;
    long long character = 0;
};

struct LspRange {
    LspPosition start;
    LspPosition end;
};

struct LspDocument {
    std::string uri;
    long long version = 0;
    std::string text;
    std::vector<size_t> lineStarts; // byte offset of each line; the first is 0
};

// The length of the UTF-8 sequence at text[at] (not past end), or 1 for a
// byte that starts no valid sequence.
size_t Utf8SequenceLength(const std::string& text, size_t at, size_t end);

// Sets the whole text and works out where the lines start.
void SetDocumentText(LspDocument* document, std::string text);

// The number of lines: a text ending in a line end has an empty last line.
size_t DocumentLineCount(const LspDocument& document);

// The bytes of one line without its line end (empty past the last line).
std::string DocumentLineText(const LspDocument& document, size_t line);
// Byte offset of the start and of the end (before the line end) of a line.
size_t DocumentLineBegin(const LspDocument& document, size_t line);
size_t DocumentLineEnd(const LspDocument& document, size_t line);

// The byte offset of a position. A column past the line's end means the
// line's end (the protocol's rule), a line past the last means the end of
// the text, a negative line or column the start of the line or text; a
// column inside a surrogate pair or a UTF-8 sequence means that
// character's start. A byte that is not valid UTF-8 counts as one unit.
size_t OffsetOfPosition(const LspDocument& document, const LspPosition& position);

// Whether the position names a line the document has.
bool PositionInDocument(const LspDocument& document, const LspPosition& position);

// The position of a byte offset on a line (offset within the line's text).
LspPosition PositionOfLineOffset(const LspDocument& document, size_t line, size_t offsetInLine);

// Replaces the text in range (start and end in either order) with
// replacement, as an incremental change does.
void ApplyDocumentEdit(LspDocument* document, const LspRange& range, const std::string& replacement);
