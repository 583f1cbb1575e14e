// Character rules of the settings file format. They are fixed ASCII rules and
// never consult the process locale.
#pragma once

#include <cstddef>

inline bool IsBlank(char c) {
    return c == ' ';
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

constexpr unsigned char FoldAsciiCase(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Compares two texts with the letters A to Z folded to a to z. The result is
// the difference of the first pair of folded bytes that differ (the end of a
// text counting as 0), or 0 when the texts are equal.
inline int CompareIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int d = FoldAsciiCase(*a) - FoldAsciiCase(*b);
        if (d != 0 || *a == '\0')
            return d;
    }
}

inline bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    return CompareIgnoringAsciiCase(a, b) == 0;
}

// The same for texts of given lengths.
inline bool EqualIgnoringAsciiCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    return true;
}
