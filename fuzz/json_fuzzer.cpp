// Drives qvcfg's JSON reader and writer: any input is read or refused
// without a crash, a string it reads is written back as valid UTF-8 JSON
// that reads as the same text, and a file name is kept byte for byte.
#include "qvcfg/edit/json_text.h"
#include "qvcfg/text/utf8_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

// Base64 back to bytes, for the {"bytes": ...} form of a file name.
std::string FromBase64(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        group = group << 6 | static_cast<uint32_t>(kDigits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    std::string error;
    ParseJson(text, &value, &error);

    // The bytes as a name: valid UTF-8 JSON that gives the name back.
    std::string quoted = JsonFileName(text);
    Check(IsUtf8(quoted), "a file name's JSON is valid UTF-8");
    JsonValue back;
    Check(ParseJson(quoted, &back, &error), "a file name's JSON reads back");
    if (back.type == JsonValue::String)
        Check(back.text == text, "a UTF-8 name reads back as itself");
    else
        Check(back.type == JsonValue::Object && back.Member("bytes") &&
                  FromBase64(back.Member("bytes")->text) == text,
              "any other name keeps its bytes");
    // Any text quoted reads back as valid UTF-8, the same where it was.
    JsonValue string;
    Check(ParseJson(JsonQuote(text), &string, &error) && string.type == JsonValue::String, "a quoted text reads");
    Check(IsUtf8(string.text), "a quoted text reads back as UTF-8");
    if (IsUtf8(text))
        Check(string.text == text, "UTF-8 text survives quoting");
    return 0;
}
