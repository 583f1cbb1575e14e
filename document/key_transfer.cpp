/*
 * Moves one key's value between a document and typed storage, in the direction a mode string
 * names. A load finds the key's text and parses it into the storage; a save formats the storage
 * and sets the result as the key's text. A null count selects the scalar path in both directions.
 */
#include "document/key_transfer.h"

#include "config/config_heap.h"
#include "config/value_text_terminated.h"
#include "document/value_document.h"

#include <cstring>

namespace {

int LoadArray(ConfigDocument* document, const char* text, const char* type, void* storage, int32_t* count) {
    const ValueTypeRow& row = FindValueType(type);
    // Read before ParseArrayValue overwrites *count with the number of elements in the text: with
    // room for 4 and a text of 6, 4 are copied and *count ends as 6.
    int32_t capacity = *count;
    void* block = ParseArrayValue(text, count, type);
    if (!block)
        return 0;
    // A "str" array's elements point into the block: it must live as long as
    // the document, and is kept before any address reaches the storage.
    if (row.kind == ValueText && ConfigDocumentRetain(document, block) != 0)
        return 1;
    if (row.kind != ValueNone) {
        int32_t copied = *count < capacity ? *count : capacity;
        if (copied > 0)
            std::memcpy(storage, block, static_cast<size_t>(copied) * row.width);
    }
    // Elements of other kinds were copied by value, so their block can go; a "str" block stays
    // with the document.
    if (row.kind != ValueText)
        ConfigHeapFree(block);
    return 0;
}

} // namespace

int LoadValueText(ConfigDocument* document, const char* text, const char* type, void* storage, int32_t* count) {
    if (!count) {
        LoadScalarText(text, FindValueType(type), storage);
        return 0;
    }
    return LoadArray(document, text, type, storage, count);
}

int TransferKey(ConfigDocument* document, const char* mode, const char* section, const char* key,
                const char* type, void* storage, int32_t* count) {
    if (std::strcmp(mode, "load") == 0) {
        const char* text = ConfigDocumentFind(document, section, key);
        if (!text)
            return 1;
        return LoadValueText(document, text, type, storage, count);
    }
    if (std::strcmp(mode, "save") == 0) {
        return count ? FormatArrayValue(document, section, key, storage, type, *count)
                     : FormatScalarValue(document, section, key, storage, type);
    }
    return 1;
}
