// Parsing values: one element or scalar, and a brace list into storage.
#include "config/ascii.h"
#include "config/value_list.h"
#include "config/value_text.h"

#include <cstring>

// Parses one value from the start of text: a scalar's value text, or a list
// element's token (ParseListToken keeps the number inside its token).
void ParseValueElement(const char* token, size_t length, const ValueTypeRow& row, void* element) {
    switch (row.kind) {
    case ValueUnsigned:
    case ValueSigned:
    case ValueNone:
        StoreInteger(element, row, ParseIntegerText(token, length));
        break;
    case ValueInt64:
        StoreInteger(element, row, ParseInteger64Text(token, length));
        break;
    case ValueDouble: {
        double v = ParseDecimalText(token, length);
        std::memcpy(element, &v, sizeof v);
        break;
    }
    case ValueText:
        // For now the address of the token; replaced by the address of a
        // copy inside the block once all tokens are known.
        std::memcpy(element, &token, sizeof token);
        break;
    }
}

void ParseValueElement(const char* token, const ValueTypeRow& row, void* element) {
    ParseValueElement(token, std::strlen(token), row, element);
}

namespace {

// The usual element, up to nine decimal digits and nothing else, read where
// it stands: it cannot overflow, and the general reader would find the same
// value (it is decimal even with a leading 0, the token holding no "x").
bool ReadPlainDigits(const char* text, size_t length, int32_t* value) {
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
bool StorePlainDigits(const char* text, size_t length, const ValueTypeRow& row, void* storage) {
    int32_t digits;
    if ((row.kind != ValueUnsigned && row.kind != ValueSigned) || !ReadPlainDigits(text, length, &digits))
        return false;
    StoreInteger(storage, row, digits);
    return true;
}

} // namespace

void LoadScalarText(const char* text, size_t length, const ValueTypeRow& row, void* storage) {
    // A scalar of a type name that matches no row is not parsed at all.
    if (row.kind == ValueNone)
        return;
    if (!StorePlainDigits(text, length, row, storage))
        ParseValueElement(text, length, row, storage);
}

void LoadScalarText(const char* text, const ValueTypeRow& row, void* storage) {
    LoadScalarText(text, std::strlen(text), row, storage);
}

// One element from its token, parsed within the token's length (a token
// that begins with a tab is not read into the next one). A "str" element is
// the token itself.
void ParseListToken(const ListToken& token, const ValueTypeRow& row, void* element) {
    if (!StorePlainDigits(token.text, token.length, row, element))
        ParseValueElement(token.text, token.length, row, element);
}

namespace {

// The one list reader: stores the first capacity elements at the row's
// element size and returns how many the list holds.
int32_t ReadList(const char* text, size_t length, const ValueTypeRow& row, unsigned char* storage,
                 int32_t capacity) {
    ListCursor body;
    if (!ListBody(text, length, &body))
        return 0;
    int32_t n = 0;
    ListToken token;
    while (NextListToken(&body, &token)) {
        if (n < capacity)
            ParseListToken(token, row, storage + static_cast<size_t>(n) * row.width);
        ++n;
    }
    return n;
}

} // namespace

int32_t ParseArrayValueInto(const char* text, size_t length, const ValueTypeRow& row, void* storage,
                            int32_t capacity) {
    bool stores = row.kind != ValueText && row.kind != ValueNone;
    return ReadList(text, length, row, static_cast<unsigned char*>(storage), stores ? capacity : 0);
}

int32_t ParseArrayValueInto(const char* text, const ValueTypeRow& row, void* storage, int32_t capacity) {
    return ParseArrayValueInto(text, std::strlen(text), row, storage, capacity);
}

