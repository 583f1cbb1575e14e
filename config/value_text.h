// Text forms of typed values: formatting a value from memory into a key's
// value text, and parsing value texts back. Numbers are decimal with "." as
// the decimal point whatever the process locale; integers have no plus sign,
// no separators and no padding; a "dbl" has exactly ten decimals. An array is
// "{" elements separated by "," "}", e.g. {16,16,20}.
#pragma once

#include "config/config_line.h"
#include "config/value_list.h"
#include "config/value_types.h"

#include <cstddef>
#include <cstdint>

// How formatting a key's value text went.
enum ValueTextResult {
    ValueTextWritten, // the buffer holds the terminated text
    ValueTextTooLong, // longer than the buffer holds
    ValueTextNone,    // nothing to write: an array of no element, no storage, or no type row
};

// The value text of a scalar key (what FormatScalarValue sets) and of an
// array key of count elements (what FormatArrayValue sets; null "str"
// elements are left out, with their comma).
ValueTextResult FormatScalarText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row);
ValueTextResult FormatArrayText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row,
                                int32_t count);

// The text form of one value, terminated; returns its length, or -1 when it
// does not fit in capacity characters (terminator included).
long FormatValueText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row);

// Integer parses: leading white space, an optional sign, then decimal
// digits, or hexadecimal after "0x"/"0X" when the text itself begins with
// it. Digits end at the first other character; no digits give 0; values
// beyond the range saturate.
// The text is length characters (the forms for a terminated text, which
// only the hosts use, are in value_text_terminated.h).
int32_t ParseIntegerText(const char* text, size_t length);
int64_t ParseInteger64Text(const char* text, size_t length);
int HexDigitValue(char c); // 0 to 15, or -1

// Decimal text to double: white space, sign, digits with an optional "." and
// fraction and an optional exponent (also "inf" and "nan", the forms a
// non-finite value is written in). The longest valid prefix counts; none
// gives 0.0. A comma is never part of a number.
double ParseDecimalText(const char* text, size_t length);

// Parses one value of the row from the start of text into element: an
// integer row keeps the low bits of ParseIntegerText (a name that matches no
// row, the low 8), "int64" ParseInteger64Text, "dbl" the decimal
// conversion; "str" stores the address of text itself.
void ParseValueElement(const char* text, size_t length, const ValueTypeRow& row, void* element);

// The usual element, up to nine decimal digits and nothing else, read where
// it stands: it cannot overflow, and the general reader would find the same
// value (it is decimal even with a leading 0, the token holding no "x").
inline bool ReadPlainDigits(const char* text, size_t length, int32_t* value) {
    if (length == 0 || length > 9)
        return false;
    int32_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (d > 9)
            return false;
        v = v * 10 + static_cast<int32_t>(d);
    }
    *value = v;
    return true;
}

// Stores the element when it is plain digits of a 32-bit integer row.
inline bool StorePlainDigits(const char* text, size_t length, const ValueTypeRow& row, void* storage) {
    int32_t digits;
    if ((row.kind != ValueUnsigned && row.kind != ValueSigned) || !ReadPlainDigits(text, length, &digits))
        return false;
    StoreInteger(storage, row, digits);
    return true;
}

// A scalar key's value text parsed into storage (nothing for "str" or a
// type name that matches no row). Inline: a load stores every scalar
// through it, most of them plain digits.
inline void LoadScalarText(const char* text, size_t length, const ValueTypeRow& row, void* storage) {
    // A scalar of a type name that matches no row is not parsed at all.
    if (row.kind == ValueNone)
        return;
    if (!StorePlainDigits(text, length, row, storage))
        ParseValueElement(text, length, row, storage);
}

// Parses one list element from its token as ParseValueElement does, but
// never reading past the token.
void ParseListToken(const ListToken& token, const ValueTypeRow& row, void* element);

// Parses a brace list straight into storage (see ParseArrayValue): stores
// the first capacity elements (at the row's element size; a "str" row stores
// nothing) and returns how many elements the text holds (0 for no list).
int32_t ParseArrayValueInto(const char* text, size_t length, const ValueTypeRow& row, void* storage,
                            int32_t capacity);
