/*
 * Parses one JSON document into a tree of JsonValue, and writes strings, file names and setting
 * elements as JSON text. Parsing is recursive descent over a single JsonReader, whose offset,
 * value count and first error are shared by the nested calls. A false result unwinds through them
 * to ParseJson, which turns the stored error into the caller's message. Numbers stay in the tree
 * as their literal text, so that JsonToElement can pass the digits to the row's own parser without
 * a detour through double.
 */
#include "qvcfg/edit/json_text.h"
#include "qvcfg/text/byte_runs.h"
#include "qvcfg/text/utf8_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

// A linear search in document order, so the first of several equal names wins. Null also comes
// back for a value that is no object, as its members list is empty.
const JsonValue* JsonValue::Member(const std::string& name) const {
    for (const auto& m : members)
        if (m.first == name)
            return &m.second;
    return nullptr;
}

// ReadValue keeps repeated names instead of refusing them, so a caller that cares must ask here.
// The result points into object and lasts only as long as its members stay unchanged.
const std::string* DuplicateMember(const JsonValue& object) {
    std::unordered_set<std::string> seen;
    for (const auto& member : object.members)
        if (!seen.insert(member.first).second)
            return &member.first;
    return nullptr;
}

namespace {

// Nesting deeper than the limits allow is refused rather than followed, so
// that a hostile input cannot exhaust the stack.
struct JsonReader {
    const std::string& text;
    const JsonReadLimits& limits;
    // Offset of the next unread byte. It never passes text.size(), which the compare calls rely
    // on, since they throw for a start beyond the end.
    size_t at = 0;
    std::string error;
    size_t values = 0;

    // Keeps only the first message, and returns false so that callers can fail in one statement.
    // The offset is where reading stopped, which for a bad escape is just past its letter.
    bool Fail(const std::string& what) {
        if (error.empty())
            error = what + " at offset " + std::to_string(at);
        return false;
    }
    void Blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    // Moves on only after a full match, and does not look at what follows. In "truex" the word
    // matches, and the x is then refused by the caller, as text after the value or as a missing
    // comma.
    bool Literal(const char* word) {
        size_t n = std::strlen(word);
        if (text.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }
    // Four hexadecimal digits at at, read into code.
    bool HexQuad(unsigned* code) {
        if (at + 4 > text.size())
            return false;
        // strchr also finds the terminating zero of its string, so a NUL byte in the text would
        // pass as a digit without the second test.
        for (size_t i = 0; i < 4; ++i)
            if (!std::strchr("0123456789abcdefABCDEF", text[at + i]) || text[at + i] == '\0')
                return false;
        std::from_chars(text.data() + at, text.data() + at + 4, *code, 16);
        at += 4;
        return true;
    }
    // Room for the next value of a list: four at first, as most objects of
    // a message hold a few members, then twice as many.
    template <class List>
    static void Grow(List* list) {
        if (list->size() == list->capacity())
            list->reserve(list->empty() ? 4 : 2 * list->size());
    }
    bool ReadString(std::string* out) {
        ++at; // the opening quote
        while (at < text.size()) {
            // A run of plain characters at once: a protocol message carries
            // whole documents as strings.
            size_t run = JsonStringRunEnd(text.data(), at, text.size());
            out->append(text, at, run - at);
            at = run;
            if (at >= text.size())
                break;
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
            static const char kLetters[] = "\"\\/bfnrt";
            static const char kDecoded[] = "\"\\/\b\f\n\r\t";
            // The two arrays run in parallel: for \n the letter n is at index 5 of kLetters, and
            // index 5 of kDecoded is the newline. A NUL is kept from strchr, which would match the
            // terminator.
            const char* plain = e ? std::strchr(kLetters, e) : nullptr;
            if (plain) {
                *out += kDecoded[plain - kLetters];
            } else if (e == 'u') {
                // Any code point, as JSON writers such as Python's json.dumps
                // escape them (a pair of surrogates for one past U+FFFF),
                // stored as UTF-8.
                unsigned code = 0;
                if (!HexQuad(&code))
                    return Fail("bad \\u escape in a string");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (text.compare(at, 2, "\\u") != 0 || (at += 2, !HexQuad(&low)) || low < 0xDC00 ||
                        low > 0xDFFF)
                        return Fail("unpaired surrogate in a \\u escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return Fail("unpaired surrogate in a \\u escape");
                }
                AppendUtf8(out, code);
            } else {
                return Fail("bad escape in a string");
            }
        }
        return Fail("unterminated string");
    }
    // Checks the form and copies the literal; no value is computed here, so no digits are lost and
    // nothing can overflow. ReadValue has already made sure that a byte exists at the offset.
    bool ReadNumber(std::string* out) {
        size_t start = at;
        if (text[at] == '-')
            ++at;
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
    bool ReadValue(JsonValue* out, int depth) {
        // The outermost value has depth 0, so the default limit of 16 accepts 17 levels, counting
        // a scalar inside the innermost list as one.
        if (depth > limits.maxDepth)
            return Fail("nested too deeply");
        // Containers count as well as what they hold, but member names do not: [1,2] makes three
        // values. Counting comes before any parsing, so the limit stops a long list while it is
        // still growing.
        if (++values > limits.maxValues)
            return Fail("more than " + std::to_string(limits.maxValues) + " values");
        Blanks();
        if (at >= text.size())
            return Fail("unexpected end");
        char c = text[at];
        if (c == '{' || c == '[') {
            bool object = c == '{';
            out->type = object ? JsonValue::Object : JsonValue::Array;
            ++at;
            Blanks();
            // An empty container is accepted only here, before the loop. After a comma the loop
            // demands another entry, so "[1,]" fails as a bad number and "{\"a\":1,}" for want of
            // a member name.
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
                if (object) {
                    Grow(&out->members);
                    out->members.emplace_back(std::move(name), std::move(item));
                } else {
                    Grow(&out->items);
                    out->items.push_back(std::move(item));
                }
                Blanks();
                if (at < text.size() && text[at] == ',') {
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
            // The offset is now just past the word. Both words end in e, and the letter before it
            // decides: u in "true", s in "false".
            out->boolean = text[at - 1] == 'e' && text[at - 2] == 'u';
            return true;
        }
        if (Literal("null")) {
            out->type = JsonValue::Null;
            return true;
        }
        // Whatever starts no other kind of value is tried as a number, so a stray letter is
        // reported as "bad number".
        out->type = JsonValue::Number;
        return ReadNumber(&out->text);
    }
};

} // namespace

bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
    return ParseJson(text, out, error, JsonReadLimits());
}

// On failure out may hold the part of the tree read so far, so it is of use only after true. On
// success error is left untouched.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error, const JsonReadLimits& limits) {
    JsonReader reader{text, limits, 0, std::string(), 0};
    *out = JsonValue();
    bool ok = reader.ReadValue(out, 0);
    reader.Blanks();
    // Only a complete value gets this check. "1 2" stops at offset 2 of 3 and is refused, while
    // trailing blanks have been skipped already.
    if (ok && reader.at != text.size())
        ok = reader.Fail("text after the value");
    if (!ok)
        *error = "not valid JSON: " + reader.error;
    return ok;
}

std::string JsonQuote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t at = 0; at < text.size();) {
        // Printable ASCII at once: most of a document is.
        size_t run = JsonPlainAsciiRunEnd(text.data(), at, text.size());
        out.append(text, at, run - at);
        if ((at = run) >= text.size())
            break;
        unsigned char c = static_cast<unsigned char>(text[at]);
        // The characters JSON has a short escape for, and their letters.
        static const char kEscaped[] = "\"\\\b\f\n\r\t";
        static const char kLetters[] = "\"\\bfnrt";
        const char* named = c ? std::strchr(kEscaped, c) : nullptr;
        if (named) {
            out += '\\';
            out += kLetters[named - kEscaped];
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++at;
        } else if (size_t n = Utf8SequenceLength(text, at)) {
            out.append(text, at, n);
            at += n;
        } else {
            out += "\\ufffd"; // never invalid UTF-8 in the output
            ++at;
        }
    }
    out += '"';
    return out;
}

std::string JsonFileName(const std::string& name) {
    if (IsUtf8(name))
        return JsonQuote(name);
    return "{\"bytes\": \"" + Base64(name) + "\"}";
}

std::string JsonElement(const SettingsKeyRow& row, const SettingElement& e) {
    if (!IsDoubleRow(row))
        return std::to_string(e.integer);
    if (std::isnan(e.real))
        return "\"nan\"";
    if (std::isinf(e.real))
        return e.real < 0 ? "\"-inf\"" : "\"inf\"";
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, e.real); // shortest text that reads back exactly
    std::string out(text, r.ptr);
    // to_chars writes 25 as "25", which becomes "25.0", while "1e-05" already has its exponent and
    // stays. The names for nan and infinity must be handled above, or they would get a fraction
    // too.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0"; // a double stays a number with a fraction
    return out;
}

// Strings are accepted only for a double row, and only in the three spellings that JsonElement
// writes. On such a row "inf" is therefore valid, but "25.0" in quotes is not.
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
    return ParseElementStrictly(value.text, row, out);
}
