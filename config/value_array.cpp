// Parsing a brace list into an array block.
#include "config/config_heap.h"
#include "config/value_text.h"

#include <cstring>

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == ',';
}

bool EndsList(char c) {
    return c == '}' || c == '\0';
}

bool EndsToken(char c) {
    return IsSeparator(c) || EndsList(c);
}

} // namespace

// A token ends at a separator or the end of the list, and none of those
// continues a number, so the token is parsed where it stands.
void ParseValueElement(const char* token, const ValueTypeRow& row, void* element) {
    switch (row.kind) {
    case ValueUnsigned:
    case ValueSigned:
    case ValueNone:
        StoreInteger(element, row, ParseIntegerText(token));
        break;
    case ValueInt64:
        StoreInteger(element, row, ParseInteger64Text(token));
        break;
    case ValueDouble: {
        double v = ParseDecimalText(token);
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

namespace {

size_t TokenLength(const char* token) {
    size_t n = 0;
    while (!EndsToken(token[n]))
        ++n;
    return n;
}

// Appends the texts of a "str" array behind its addresses, in the same
// block, and points each element at its copy.
void* KeepTexts(void* block, int32_t count) {
    auto** elements = static_cast<const char**>(block);
    size_t addressBytes = static_cast<size_t>(count) * sizeof(char*);
    size_t textBytes = 0;
    for (int32_t i = 0; i < count; ++i)
        textBytes += TokenLength(elements[i]) + 1;
    void* grown = GrowBuffer(block, static_cast<uint32_t>(addressBytes),
                             static_cast<uint32_t>(addressBytes + textBytes));
    if (!grown)
        return nullptr;
    auto** addresses = static_cast<char**>(grown);
    char* text = static_cast<char*>(grown) + addressBytes;
    for (int32_t i = 0; i < count; ++i) {
        size_t n = TokenLength(addresses[i]);
        std::memcpy(text, addresses[i], n);
        text[n] = '\0';
        addresses[i] = text;
        text += n + 1;
    }
    return grown;
}

} // namespace

void* GrowBuffer(void* old, uint32_t oldSize, uint32_t newSize) {
    void* block = ConfigHeapAllocZeroed(newSize);
    if (!block)
        return nullptr;
    if (old)
        std::memcpy(block, old, oldSize < newSize ? oldSize : newSize);
    ConfigHeapFree(old);
    return block;
}

int32_t ParseArrayValueInto(const char* text, const ValueTypeRow& row, void* storage, int32_t capacity) {
    if (text[0] != '{' || EndsList(text[1]))
        return 0;
    auto* out = static_cast<unsigned char*>(storage);
    int32_t n = 0;
    for (const char* p = text + 1;; p += TokenLength(p)) {
        while (IsSeparator(*p))
            ++p;
        if (EndsList(*p))
            break;
        if (n < capacity && row.kind != ValueText && row.kind != ValueNone)
            ParseValueElement(p, row, out + static_cast<size_t>(n) * row.width);
        ++n;
    }
    return n;
}

void* ParseArrayValue(const char* text, int32_t* count, const char* type) {
    *count = 0;
    const ValueTypeRow& row = FindValueType(type);
    if (text[0] != '{' || EndsList(text[1]))
        return nullptr;

    unsigned char* block = nullptr;
    int32_t n = 0;
    const char* p = text + 1;
    for (;;) {
        while (IsSeparator(*p))
            ++p;
        if (EndsList(*p))
            break;
        // One element more each time, with no spare room.
        void* grown = GrowBuffer(block, static_cast<uint32_t>(n * row.width),
                                 static_cast<uint32_t>((n + 1) * row.width));
        if (!grown) {
            ConfigHeapFree(block);
            return nullptr;
        }
        block = static_cast<unsigned char*>(grown);
        ParseValueElement(p, row, block + static_cast<size_t>(n) * row.width);
        ++n;
        p += TokenLength(p);
    }
    if (n == 0)
        return nullptr;
    if (row.kind == ValueText) {
        void* kept = KeepTexts(block, n);
        if (!kept) {
            ConfigHeapFree(block);
            return nullptr;
        }
        block = static_cast<unsigned char*>(kept);
    }
    *count = n;
    return block;
}
