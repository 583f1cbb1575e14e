// Setting formatted values as a key's value text in a document.
#include "document/value_document.h"

namespace {
constexpr size_t kValueTextCapacity = kConfigTextCapacity;
}

int FormatScalarValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                      const char* type) {
    char text[kValueTextCapacity];
    if (FormatScalarText(text, sizeof text, storage, FindValueType(type)) != ValueTextWritten)
        return 1; // longer than a value text holds: the document keeps the old text
    return ConfigDocumentSet(document, section, key, text);
}

int FormatArrayValue(ConfigDocument* document, const char* section, const char* key, const void* storage,
                     const char* type, int32_t count) {
    char text[kValueTextCapacity];
    ValueTextResult result = FormatArrayText(text, sizeof text, storage, FindValueType(type), count);
    if (result == ValueTextNone)
        return 0; // nothing to write: the document is unchanged
    if (result == ValueTextTooLong)
        return 1; // longer than a value text holds: the document keeps the old text
    return ConfigDocumentSet(document, section, key, text);
}
