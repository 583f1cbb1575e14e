// The typed values of a document's keys: formatting a value into a key's
// value text, and parsing a list into a block of its own (what TransferKey
// uses; the module's load and save use value_text.h directly).
#pragma once

#include "document/config_document.h"
#include "config/value_text.h"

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

// The value text that FormatScalarValue (count null) or FormatArrayValue
// sets, into text (kConfigTextCapacity characters): ValueTextWritten, or
// ValueTextNone when an array has nothing to write, or ValueTextTooLong.
ValueTextResult FormatValueText(char* text, const void* storage, const char* type, const int32_t* count);

// Parses a brace list into a new zero-filled block of *count elements of the
// type's element size (1 for an unknown name), or null with *count 0 when
// the text is no "{" followed by a non-"}" character or holds no element.
// Elements are separated by blanks and commas; the list ends at the first
// "}" or at the end of the text. For "str" each element points at a copy of
// its text inside the same block, so the texts live exactly as long as the
// block. Release the block with ConfigHeapFree. Null, with *count 0, also
// when memory fails.
void* ParseArrayValue(const char* text, int32_t* count, const char* type);

// A zero-filled block of newSize bytes holding the first bytes of old;
// releases old. On failure returns null and old is still the caller's.
void* GrowBuffer(void* old, uint32_t oldSize, uint32_t newSize);
