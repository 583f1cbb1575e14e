// Drives the value parsers and ParseArrayValue, and checks that integer
// arrays survive formatting and parsing again, and that the short cuts of
// the scalar and list-element readers (plain digits read where they stand)
// store what the general element reader stores for the same text.
#include "document/config_document.h"
#include "config/config_heap.h"
#include "document/value_document.h"
#include "config/value_list.h"
#include "config/value_text.h"
#include "config/value_text_terminated.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

const char* const kTypes[] = {"byte",  "short", "uint8", "int8", "uint16", "int16", "uint32",
                              "int32", "int",   "int64", "dbl",  "str",    "other"};

bool ReadsBackExactly(const char* type) {
    std::string t = type;
    return t != "uint32" && t != "int64" && t != "dbl" && t != "str" && t != "other";
}

// The same bytes from the short-cut reader and from ParseValueElement on a
// copy of just the element's text.
void CheckElementReaders(const std::string& text, const ValueTypeRow& row) {
    if (row.kind == ValueText || row.kind == ValueNone)
        return;
    unsigned char viaScalar[8] = {}, viaGeneral[8] = {};
    LoadScalarText(text.c_str(), row, viaScalar);
    ParseValueElement(text.c_str(), row, viaGeneral);
    Check(std::memcmp(viaScalar, viaGeneral, row.width) == 0, "a scalar reads as the general reader reads it");

    ListCursor body;
    if (!ListBody(text.c_str(), &body))
        return;
    ListToken token;
    while (NextListToken(&body, &token)) {
        std::string alone(token.text, token.length);
        unsigned char viaToken[8] = {}, viaCopy[8] = {};
        ParseListToken(token, row, viaToken);
        ParseValueElement(alone.c_str(), row, viaCopy);
        Check(std::memcmp(viaToken, viaCopy, row.width) == 0, "a list element reads as its token alone reads");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* c = text.c_str(); // stops at the first zero, like every value text

    (void)ParseIntegerText(c);
    (void)ParseInteger64Text(c);
    (void)ParseDecimalText(c);

    CheckElementReaders(text.c_str(), FindValueType(type));

    int32_t count = -1;
    void* block = ParseArrayValue(c, &count, type);
    Check(count >= 0 && (block == nullptr) == (count == 0), "a block exactly when there are elements");
    const ValueTypeRow& row = FindValueType(type);
    if (block && row.kind == ValueText) {
        auto** elements = static_cast<const char**>(block);
        for (int32_t i = 0; i < count; ++i)
            Check(std::strlen(elements[i]) <= text.size(), "str elements are terminated copies");
    }

    if (block && ReadsBackExactly(type)) {
        ConfigDocument* doc = ConfigDocumentNew();
        if (FormatArrayValue(doc, "S", "k", block, type, count) == 0) {
            int32_t again = 0;
            void* reparsed = ParseArrayValue(ConfigDocumentFind(doc, "S", "k"), &again, type);
            Check(again == count, "the same number of elements");
            Check(std::memcmp(reparsed, block, static_cast<size_t>(count) * row.width) == 0, "the same elements");
            ConfigHeapFree(reparsed);
        }
        ConfigDocumentFree(doc);
    }
    ConfigHeapFree(block);
    return 0;
}
