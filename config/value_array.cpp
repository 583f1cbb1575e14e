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

// One element from its token, parsed within the token's length (a token
// that begins with a tab is not read into the next one). A "str" element is
// the token itself.
void ParseListToken(const ListToken& token, const ValueTypeRow& row, void* element) {
    if (!StorePlainDigits(token.text, token.length, row, element))
        ParseValueElement(token.text, token.length, row, element);
}

namespace {

// Stores element n of a list when it is one of the first capacity.
template <typename Element>
inline void StoreListElement(unsigned char* storage, int32_t n, int32_t capacity, uint32_t v) {
    if (n < capacity) {
        auto element = static_cast<Element>(v);
        std::memcpy(storage + static_cast<size_t>(n) * sizeof element, &element, sizeof element);
    }
}

// Of a closed body on a row of 32-bit integers: the run of tokens from p
// that are one or two digits each followed by a ",", the usual list, stored
// as the reader below would store them (a token of one to nine digits
// followed by a separator). Returns where the run ends: the first token of
// another form, or a separator that is no "," after one of two digits. Reads
// stay within the body: each character read follows a digit, and the body
// ends at its "}".
template <typename Element>
const char* ReadShortNumbers(const char* p, unsigned char* storage, int32_t* n, int32_t capacity) {
    for (;;) {
        unsigned first = static_cast<unsigned char>(p[0]) - static_cast<unsigned>('0');
        if (first >= 10)
            return p;
        unsigned second = static_cast<unsigned char>(p[1]) - static_cast<unsigned>('0');
        uint32_t v;
        if (p[1] == ',') {
            v = first;
            p += 2;
        } else if (second < 10 && p[2] == ',') {
            v = first * 10 + second;
            p += 3;
        } else {
            return p;
        }
        StoreListElement<Element>(storage, *n, capacity, v);
        ++*n;
    }
}

// The one list reader: stores the first capacity elements at the row's
// element size and returns how many the list holds. Tokens are split as
// NextListToken splits them; on a row of 32-bit integers (Plain), a token
// of one to nine decimal digits is read while it is passed over and stored
// as ParseListToken would store it (Element: the row's integer of its
// width), any other token through ParseListToken. Closed: the body ends at
// the list's "}", the first one, which is neither a digit nor a separator,
// so the loops over digits and separators stop at it without comparing
// with the end. The usual list, digits each followed by one ",", goes from
// a token's "," straight to the digits of the next.
template <typename Element, bool Closed, bool Plain>
int32_t ReadTokens(const char* p, const char* end, const ValueTypeRow& row, unsigned char* storage,
                   int32_t capacity) {
    int32_t n = 0;
    for (;; ++n) {
        if (Closed && Plain)
            p = ReadShortNumbers<Element>(p, storage, &n, capacity);
        while ((Closed || p < end) && IsListSeparator(*p))
            ++p;
        if (p == end)
            return n;
        const char* token = p;
        if (Plain) {
            for (;;) {
                uint32_t v = 0;
                for (unsigned d; (Closed || p < end) && (d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) < 10;
                     ++p)
                    v = v * 10 + d;
                auto digits = static_cast<size_t>(p - token);
                if (digits - 1 >= 9 || (p != end && !IsListSeparator(*p)))
                    break;
                StoreListElement<Element>(storage, n, capacity, v);
                if (p == end || *p != ',' || (!Closed && p + 1 == end) ||
                    static_cast<unsigned>(static_cast<unsigned char>(p[1]) - '0') >= 10)
                    goto separator;
                ++n;
                token = ++p;
            }
        }
        while (p != end && !IsListSeparator(*p))
            ++p;
        if (n < capacity)
            ParseListToken(ListToken{token, static_cast<size_t>(p - token)}, row,
                           storage + static_cast<size_t>(n) * row.width);
    separator:;
    }
}

template <typename Element, bool Closed>
int32_t ReadTokensOfRow(const char* p, const char* end, const ValueTypeRow& row, unsigned char* storage,
                        int32_t capacity) {
    if (row.kind == ValueUnsigned || row.kind == ValueSigned)
        return ReadTokens<Element, Closed, true>(p, end, row, storage, capacity);
    return ReadTokens<Element, Closed, false>(p, end, row, storage, capacity);
}

template <typename Element>
int32_t ReadList(const char* text, size_t length, const ValueTypeRow& row, unsigned char* storage,
                 int32_t capacity) {
    ListCursor body;
    if (!ListBody(text, length, &body))
        return 0;
    if (body.end < text + length) // at the "}"
        return ReadTokensOfRow<Element, true>(body.at, body.end, row, storage, capacity);
    return ReadTokensOfRow<Element, false>(body.at, body.end, row, storage, capacity);
}

} // namespace

int32_t ParseArrayValueInto(const char* text, size_t length, const ValueTypeRow& row, void* storage,
                            int32_t capacity) {
    bool stores = row.kind != ValueText && row.kind != ValueNone;
    auto* bytes = static_cast<unsigned char*>(storage);
    if (!stores)
        capacity = 0;
    switch (row.width) {
    case 1: return ReadList<uint8_t>(text, length, row, bytes, capacity);
    case 2: return ReadList<uint16_t>(text, length, row, bytes, capacity);
    case 4: return ReadList<uint32_t>(text, length, row, bytes, capacity);
    default: return ReadList<uint64_t>(text, length, row, bytes, capacity);
    }
}
