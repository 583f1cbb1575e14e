#include "config/value_list.h"

#include <cstring>

namespace {

bool IsListSeparator(char c) {
    return c == ' ' || c == ',';
}

} // namespace

bool ListBody(const char* text, ListCursor* body) {
    if (text[0] != '{' || text[1] == '}' || text[1] == '\0')
        return false;
    body->at = text + 1;
    const char* end = body->at;
    while (*end != '}' && *end != '\0')
        ++end;
    body->end = end;
    return true;
}

bool NextListToken(ListCursor* cursor, ListToken* token) {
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
