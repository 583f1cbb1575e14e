// The JSON that qvcfg prints and reads: a small reader for one document and
// the forms in which values are written.
//
// A "dbl" setting is always written as a number with a fraction or an
// exponent (25.0, 29.970029970029973, 1e-05), the shortest text that reads
// back to the same double; the values JSON has no number for are written as
// the strings "inf", "-inf" and "nan". An integer is a number without either.
#pragma once

#include "qvcfg/edit/setting_values.h"

#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum Type { Null, Boolean, Number, String, Array, Object } type = Null;
    bool boolean = false;
    std::string text; // a number's literal, or a string's decoded bytes
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    const JsonValue* Member(const std::string& name) const;
};

// The name of the first member of an object that another one repeats, or null.
const std::string* DuplicateMember(const JsonValue& object);

// What a reader takes beyond the documents qvcfg reads itself: a protocol
// peer's messages nest deeper, and their size is bounded by the values they
// hold as well as by their bytes.
struct JsonReadLimits {
    int maxDepth = 16;
    // Values in the whole text: each costs far more memory than its few
    // bytes of text, so a long array of small values is refused instead.
    size_t maxValues = static_cast<size_t>(-1);
};

// Reads one JSON value that makes up the whole text (white space around it
// allowed). False with a message that says where the text went wrong.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);
bool ParseJson(const std::string& text, JsonValue* out, std::string* error, const JsonReadLimits& limits);

// A JSON string with the standard escapes (\" \\ \b \f \n \r \t, \u00XX for
// the other control characters); UTF-8 is kept, and a byte that is not
// part of UTF-8 becomes U+FFFD, so that the output is always valid UTF-8.
std::string JsonQuote(const std::string& text);
// A file's name: a JSON string when the name is UTF-8, else an object that
// keeps its bytes, {"bytes": BASE64}, as no string could name the file.
std::string JsonFileName(const std::string& name);
std::string JsonElement(const SettingsKeyRow& row, const SettingElement& e);

// Reads one element of the row from a JSON number (or, for a "dbl", one of
// the strings above). False when it is not a value of the row's type and range.
bool JsonToElement(const JsonValue& value, const SettingsKeyRow& row, SettingElement* out);
