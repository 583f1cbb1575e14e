// Setting formatted values as a key's value text in a document.
#include "document/value_document.h"

ValueTextResult FormatValueText(char* text, const void* storage, const char* type, const int32_t* count) {
    if (!count)
        return FormatScalarText(text, kConfigTextCapacity, storage, FindValueType(type));
    return FormatArrayText(text, kConfigTextCapacity, storage, FindValueType(type), *count);
}

namespace {

int SetFormatted(ConfigDocument* document, const char* section, const char* key, const void* storage,
                 const char* type, const int32_t* count) {
    char text[kConfigTextCapacity];
    ValueTextResult result = FormatValueText(text, storage, type, count);
    if (!count && result != ValueTextWritten)
        return 1; // longer than a value text holds: the document keeps the old text
    if (result == ValueTextNone)
        return 0; // nothing to write: the document is unchanged
    if (result == ValueTextTooLong)
        return 1; // longer than a value text holds: the document keeps the old text
    return ConfigDocumentSet(document, section, key, text);
}

} // namespace

int FormatScalarValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                      const char* type) {
    return SetFormatted(document, section, key, storage, type, nullptr);
}

int FormatArrayValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                     const char* type, int32_t count) {
    return SetFormatted(document, section, key, storage, type, &count);
}
