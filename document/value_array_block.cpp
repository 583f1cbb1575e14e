// Parsing a brace list into a block of its own (the document path).
#include "config/config_heap.h"
#include "document/value_document.h"
#include "config/value_list.h"
#include "config/value_text_terminated.h"

#include <cstring>

namespace {

// Appends the texts of the count tokens of the "str" list body behind the
// block's addresses, and points each element at its copy.
void* KeepTexts(void* block, int32_t count, const ListCursor& body) {
    // Addresses come first, texts behind them: with 8-byte addresses, "ab" and "c" take 16 + 3 + 2
    // = 21 bytes, and the copy of "c" starts at byte 19.
    size_t addressBytes = static_cast<size_t>(count) * sizeof(char*);
    size_t textBytes = 0;
    ListCursor cursor = body;
    ListToken token;
    while (NextListToken(&cursor, &token))
        textBytes += token.length + 1;
    void* grown = GrowBuffer(block, static_cast<uint32_t>(addressBytes),
                             static_cast<uint32_t>(addressBytes + textBytes));
    // The old block is still the caller's here, and ParseArrayValue frees it.
    if (!grown)
        return nullptr;
    auto** addresses = static_cast<char**>(grown);
    char* text = static_cast<char*>(grown) + addressBytes;
    // The second walk starts from the same saved body, so it meets the tokens that were measured.
    cursor = body;
    for (int32_t i = 0; i < count && NextListToken(&cursor, &token); ++i) {
        std::memcpy(text, token.text, token.length);
        text[token.length] = '\0';
        addresses[i] = text;
        text += token.length + 1;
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
    // Released only once the new block is filled, so a failed allocation leaves old usable; after
    // success, pointers into old are dead.
    ConfigHeapFree(old);
    return block;
}

void* ParseArrayValue(const char* text, int32_t* count, const char* type) {
    *count = 0;
    const ValueTypeRow& row = FindValueType(type);
    ListCursor body;
    if (!ListBody(text, &body))
        return nullptr;
    unsigned char* block = nullptr;
    int32_t n = 0;
    ListCursor cursor = body;
    ListToken token;
    while (NextListToken(&cursor, &token)) {
        // One element more each time, with no spare room.
        void* grown = GrowBuffer(block, static_cast<uint32_t>(n * row.width),
                                 static_cast<uint32_t>((n + 1) * row.width));
        if (!grown) {
            ConfigHeapFree(block);
            return nullptr;
        }
        block = static_cast<unsigned char*>(grown);
        ParseListToken(token, row, block + static_cast<size_t>(n) * row.width);
        ++n;
    }
    // The block is still null here, so there is nothing to free.
    if (n == 0)
        return nullptr;
    // Texts are added only after the last element, because each growth moves the block and would
    // leave addresses into it dangling.
    if (row.kind == ValueText) {
        void* kept = KeepTexts(block, n, body);
        if (!kept) {
            ConfigHeapFree(block);
            return nullptr;
        }
        block = static_cast<unsigned char*>(kept);
    }
    *count = n;
    return block;
}
