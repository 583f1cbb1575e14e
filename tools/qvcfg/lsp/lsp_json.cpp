/*
 * Converts between the protocol's JSON and the server's own structs. Ranges are written by nesting
 * two positions, and read back the same way. The readers treat null or a value of the wrong type
 * as a plain failure, so a caller can pass on the result of a member lookup unchecked. Text for
 * the client goes through a byte walk that keeps printable ASCII and valid UTF-8 and escapes the
 * rest.
 */
#include "qvcfg/lsp/lsp_json.h"

#include "qvcfg/lsp/lsp_document.h"
#include "qvcfg/text/text_escape.h"

#include <charconv>

std::string PositionJson(const LspPosition& p) {
    return "{\"line\":" + std::to_string(p.line) + ",\"character\":" + std::to_string(p.character) + "}";
}

std::string RangeJson(const LspRange& r) {
    return "{\"start\":" + PositionJson(r.start) + ",\"end\":" + PositionJson(r.end) + "}";
}

namespace {

bool ReadUinteger(const JsonValue* value, long long* out) {
    if (!value || value->type != JsonValue::Number)
        return false;
    const char* begin = value->text.data();
    const char* end = begin + value->text.size();
    auto r = std::from_chars(begin, end, *out);
    // Requiring the parse to reach the end rejects fractions and exponents: "1.5" parses as 1,
    // stops at the dot and fails.
    return r.ec == std::errc() && r.ptr == end && *out >= 0 && *out <= 2147483647LL;
}

} // namespace

bool ReadPosition(const JsonValue* value, LspPosition* out) {
    // A failed read can leave the line already set, so out counts only on true.
    return value && value->type == JsonValue::Object && ReadUinteger(value->Member("line"), &out->line) &&
           ReadUinteger(value->Member("character"), &out->character);
}

bool ReadRange(const JsonValue* value, LspRange* out) {
    return value && value->type == JsonValue::Object && ReadPosition(value->Member("start"), &out->start) &&
           ReadPosition(value->Member("end"), &out->end);
}

const std::string* StringMember(const JsonValue* object, const char* name) {
    if (!object || object->type != JsonValue::Object)
        return nullptr;
    const JsonValue* member = object->Member(name);
    return member && member->type == JsonValue::String ? &member->text : nullptr;
}

std::string TextForClient(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        // Utf8SequenceLength must give at least 1 here, or the walk would never advance.
        size_t length = c >= 0x80 ? Utf8SequenceLength(text, at, text.size()) : 1;
        if ((c >= 0x20 && c < 0x7F) || length > 1)
            out.append(text, at, length);
        else
            out += EscapeBytes(std::string(1, static_cast<char>(c)));
        at += length;
    }
    return out;
}
