#include "config/value_list.h"

#include <cstring>

namespace {

bool IsListSeparator(char c) {
    return c == ' ' || c == ',';
}

} // namespace

bool ListBody(const char* text, size_t length, ListCursor* body) {
    if (length < 2 || text[0] != '{' || text[1] == '}')
        return false;
    body->at = text + 1;
    const void* close = std::memchr(body->at, '}', length - 1);
    body->end = close ? static_cast<const char*>(close) : text + length;
    return true;
}

bool ListBody(const char* text, ListCursor* body) {
    return ListBody(text, std::strlen(text), body);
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
