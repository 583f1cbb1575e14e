/*
 * Bounds a brace list's body without copying it, leaving a cursor for NextListToken to split into
 * elements.
 */
#include "config/value_list.h"

#include <cstring>

bool ListBody(const char* text, size_t length, ListCursor* body) {
    if (length < 2 || text[0] != '{' || text[1] == '}')
        return false;
    body->at = text + 1;
    const void* close = std::memchr(body->at, '}', length - 1);
    body->end = close ? static_cast<const char*>(close) : text + length;
    return true;
}
