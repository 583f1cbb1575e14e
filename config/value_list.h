// Reading the elements of a brace list, "{16,16,20}". A list is split into
// tokens at blanks and commas only: every other character, a tab included,
// belongs to a token, and a token that holds no number reads as 0. The load,
// the document path and qvcfg all read lists through this.
#pragma once

#include <cstddef>

struct ListCursor {
    const char* at;
    const char* end;
};

struct ListToken {
    const char* text;
    size_t length;
};

// The body of a brace list: from after its "{" to its first "}" or the end
// of the text. False when the text is no list (it does not begin with "{",
// or "}" or the end follows the "{").
bool ListBody(const char* text, size_t length, ListCursor* body);

inline bool IsListSeparator(char c) {
    return c == ' ' || c == ',';
}

// The next token of a body (any run of characters, from at to end, split at
// blanks and commas); false when none is left. Inline: a load reads every
// element of its arrays through it.
inline bool NextListToken(ListCursor* cursor, ListToken* token) {
    const char* p = cursor->at;
    while (p < cursor->end && IsListSeparator(*p))
        ++p;
    if (p == cursor->end) {
        cursor->at = p;
        return false;
    }
    const char* start = p;
    while (p < cursor->end && !IsListSeparator(*p))
        ++p;
    token->text = start;
    token->length = static_cast<size_t>(p - start);
    cursor->at = p;
    return true;
}
