/*
 * Parses JSON into a tree of JsonValue, and turns setting elements into JSON text and back.
 * ParseJson runs a recursive-descent JsonReader, whose offset moves forward through the text and
 * whose first error ends the parse. Numbers stay in the tree as text, which JsonToElement hands to
 * ParseElementStrictly together with the key's row. In the other direction JsonElement writes nan
 * and the infinities as strings that JsonToElement knows.
 */
#include "qvcfg/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// A name that occurs twice gives its first value, since ReadValue keeps duplicates in order. The
// pointer goes into members and holds only while that vector is unchanged; null means no such
// member.
const JsonValue* JsonValue::Member(const std::string& name) const {
    for (const auto& m : members)
        if (m.first == name)
            return &m.second;
    return nullptr;
}

namespace {

// Nesting deeper than any document qvcfg reads is refused rather than
// followed, so that a hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 16;

struct JsonReader {
    const std::string& text;
    size_t at = 0;
    std::string error;

    bool Fail(const std::string& what) {
        if (error.empty())
            error = what + " at offset " + std::to_string(at);
        return false;
    }
    void Blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    // Moves on only after a full match. What follows the word is not looked at: in nullx the x is
    // left for the caller, which refuses it as text after the value or for want of a comma.
    bool Literal(const char* word) {
        size_t n = std::strlen(word);
        if (text.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }
    // Expects at on the opening quote and appends to out, which the callers pass empty. Bytes from
    // 0x80 up go through unchanged.
    bool ReadString(std::string* out) {
        ++at; // the opening quote
        while (at < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("control character in a string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (at >= text.size())
                break;
            char e = text[at++];
            // strchr also finds the terminating NUL, hence the test of e below. The position found
            // is the index into kDecoded: n is at 5, where the line feed stands.
            const char* plain = std::strchr("\"\\/bfnrt", e);
            if (plain && e != '\0') {
                static const char kDecoded[] = "\"\\/\b\f\n\r\t";
                *out += kDecoded[plain - "\"\\/bfnrt"];
            } else if (e == 'u' && at + 4 <= text.size()) {
                unsigned code = 0;
                auto r = std::from_chars(text.data() + at, text.data() + at + 4, code, 16);
                if (r.ptr != text.data() + at + 4 || code > 0x7F)
                    return Fail("only ASCII \\u escapes are taken");
                *out += static_cast<char>(code);
                at += 4;
            } else {
                return Fail("bad escape in a string");
            }
        }
        return Fail("unterminated string");
    }
    bool ReadNumber(std::string* out) {
        size_t start = at;
        if (text[at] == '-')
            ++at;
        // True when at least one digit was read, which is what refuses "-", "1." and "1e".
        auto digits = [&] {
            size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            return at > from;
        };
        if (!digits())
            return Fail("bad number");
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (!digits())
                return Fail("bad number");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (!digits())
                return Fail("bad number");
        }
        *out = text.substr(start, at - start);
        return true;
    }
    // Expects a fresh JsonValue, as it appends to members, items and text. depth is 0 for the
    // outermost value and grows by one per container. On false, out may be partly filled.
    bool ReadValue(JsonValue* out, int depth) {
        if (depth > kMaxDepth)
            return Fail("nested too deeply");
        Blanks();
        if (at >= text.size())
            return Fail("unexpected end");
        char c = text[at];
        if (c == '{' || c == '[') {
            bool object = c == '{';
            out->type = object ? JsonValue::Object : JsonValue::Array;
            ++at;
            Blanks();
            if (at < text.size() && text[at] == (object ? '}' : ']')) {
                ++at;
                return true;
            }
            for (;;) {
                JsonValue item;
                std::string name;
                if (object) {
                    Blanks();
                    if (at >= text.size() || text[at] != '"')
                        return Fail("expected a member name");
                    if (!ReadString(&name))
                        return false;
                    Blanks();
                    if (at >= text.size() || text[at] != ':')
                        return Fail("expected ':'");
                    ++at;
                }
                if (!ReadValue(&item, depth + 1))
                    return false;
                if (object)
                    out->members.emplace_back(name, std::move(item));
                else
                    out->items.push_back(std::move(item));
                Blanks();
                if (at < text.size() && text[at] == ',') {
                    // After a comma the loop wants another item, so a trailing comma is refused:
                    // [1,] ends in ReadNumber as a bad number, and {"a":1,} lacks a member name.
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == (object ? '}' : ']')) {
                    ++at;
                    return true;
                }
                return Fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
        if (c == '"') {
            out->type = JsonValue::String;
            return ReadString(&out->text);
        }
        if (Literal("true") || Literal("false")) {
            out->type = JsonValue::Boolean;
            // Looks back at the word just read: true ends in "ue", false in "se".
            out->boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
            return true;
        }
        if (Literal("null")) {
            out->type = JsonValue::Null;
            return true;
        }
        out->type = JsonValue::Number;
        return ReadNumber(&out->text);
    }
};

} // namespace

bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
    JsonReader reader{text, 0, std::string()};
    *out = JsonValue();
    bool ok = reader.ReadValue(out, 0);
    reader.Blanks();
    // Blanks has run by now, so white space at the end is allowed, while "{} x" fails at offset 3.
    if (ok && reader.at != text.size())
        ok = reader.Fail("text after the value");
    if (!ok)
        *error = "not valid JSON: " + reader.error;
    return ok;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonElement(const SettingsKeyRow& row, const SettingElement& e) {
    if (!IsDoubleRow(row))
        return std::to_string(e.integer);
    // JSON has no number for nan or the infinities. Without these two tests the text from to_chars
    // would also gain a fraction below, as in "inf.0".
    if (std::isnan(e.real))
        return "\"nan\"";
    if (std::isinf(e.real))
        return e.real < 0 ? "\"-inf\"" : "\"inf\"";
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, e.real); // shortest text that reads back exactly
    std::string out(text, r.ptr);
    // 3 becomes 3.0, while 0.5 and 1e+30 stay as they are.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0"; // a double stays a number with a fraction
    return out;
}

bool JsonToElement(const JsonValue& value, const SettingsKeyRow& row, SettingElement* out) {
    if (IsDoubleRow(row) && value.type == JsonValue::String) {
        if (value.text == "nan")
            out->real = std::nan("");
        else if (value.text == "inf" || value.text == "-inf")
            out->real = value.text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        else
            return false;
        return true;
    }
    if (value.type != JsonValue::Number)
        return false;
    // value.text still holds the digits of the document, so no detour through a double can round a
    // large integer before the row's type is known.
    return ParseElementStrictly(value.text, row, out);
}
