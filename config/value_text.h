// Text forms of typed values: formatting a value from memory into a key's
// value text, and parsing value texts back. Numbers are decimal with "." as
// the decimal point whatever the process locale; integers have no plus sign,
// no separators and no padding; a "dbl" has exactly ten decimals. An array is
// "{" elements separated by "," "}", e.g. {16,16,20}.
#pragma once

#include "config/config_document.h"
#include "config/value_types.h"

#include <cstddef>
#include <cstdint>

// Formats the value at storage by its type and sets it as the key's value
// text. A "str" holds a text address; null gives the empty text; a type name
// that matches no row gives the empty text too. Returns ConfigDocumentSet's
// result (1 when the text is longer than a line holds or memory fails).
int FormatScalarValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                      const char* type);

// Formats count elements starting at storage. A count of 0 or less, null
// storage or a type name that matches no row leaves the document unchanged
// (result 0). Null "str" elements are left out, with their comma.
int FormatArrayValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                     const char* type, int32_t count);

// The value text that FormatScalarValue (count < 0) or FormatArrayValue
// (count >= 0) would set. Returns its length; -1 when it is longer than a
// value text holds; -2 when an array call would leave the document unchanged
// (a count of 0 or less, null storage, or a type name that matches no row).
long FormatValueForKey(char* buffer, size_t capacity, const void* storage, const char* type, int32_t count);

// The text form of one value, terminated; returns its length, or -1 when it
// does not fit in capacity characters (terminator included).
long FormatValueText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row);

// Integer parses: leading white space, an optional sign, then decimal
// digits, or hexadecimal after "0x"/"0X" when the text itself begins with
// it. Digits end at the first other character; no digits give 0; values
// beyond the range saturate.
int32_t ParseIntegerText(const char* text);
int64_t ParseInteger64Text(const char* text);
int HexDigitValue(char c); // 0 to 15, or -1

// Decimal text to double: white space, sign, digits with an optional "." and
// fraction and an optional exponent (also "inf" and "nan", the forms a
// non-finite value is written in). The longest valid prefix counts; none
// gives 0.0. A comma is never part of a number.
double ParseDecimalText(const char* text);

// Parses a brace list into a new zero-filled block of *count elements of the
// type's element size (1 for an unknown name), or null with *count 0 when
// the text is no "{" followed by a non-"}" character or holds no element.
// Elements are separated by blanks and commas; the list ends at the first
// "}" or at the end of the text. For "str" each element points at a copy of
// its text inside the same block, so the texts live exactly as long as the
// block. Release the block with ConfigHeapFree. Null, with *count 0, also
// when memory fails.
void* ParseArrayValue(const char* text, int32_t* count, const char* type);

// Parses one value of the row from the start of text into element: an
// integer row keeps the low bits of ParseIntegerText (a name that matches no
// row, the low 8), "int64" ParseInteger64Text, "dbl" the decimal
// conversion; "str" stores the address of text itself.
void ParseValueElement(const char* text, const ValueTypeRow& row, void* element);

// Parses a brace list as ParseArrayValue does, straight into storage: stores
// the first capacity elements (at the row's element size; a "str" row stores
// nothing) and returns how many elements the text holds (0 for no list).
int32_t ParseArrayValueInto(const char* text, const ValueTypeRow& row, void* storage, int32_t capacity);

// A zero-filled block of newSize bytes holding the first bytes of old;
// releases old. On failure returns null and old is still the caller's.
void* GrowBuffer(void* old, uint32_t oldSize, uint32_t newSize);
