// The value parsers over a terminated text: the text measured, then read by
// the module's own forms over a text and its length.
#include "config/value_text_terminated.h"

#include <cstring>

int32_t ParseIntegerText(const char* text) {
    return ParseIntegerText(text, std::strlen(text));
}

int64_t ParseInteger64Text(const char* text) {
    return ParseInteger64Text(text, std::strlen(text));
}

double ParseDecimalText(const char* text) {
    return ParseDecimalText(text, std::strlen(text));
}

void ParseValueElement(const char* text, const ValueTypeRow& row, void* element) {
    ParseValueElement(text, std::strlen(text), row, element);
}

void LoadScalarText(const char* text, const ValueTypeRow& row, void* storage) {
    LoadScalarText(text, std::strlen(text), row, storage);
}

int32_t ParseArrayValueInto(const char* text, const ValueTypeRow& row, void* storage, int32_t capacity) {
    return ParseArrayValueInto(text, std::strlen(text), row, storage, capacity);
}

bool ListBody(const char* text, ListCursor* body) {
    return ListBody(text, std::strlen(text), body);
}
