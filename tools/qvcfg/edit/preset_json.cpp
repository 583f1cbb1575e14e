/*
 * Converts between a preset's settings and JSON, in both directions. PresetJson prints every key
 * with its value and whether the file sets it; ChangesFromJson turns such a document, or a plain
 * object of keys and values, into the changes of an edit. Each member passes through
 * ChangeFromMember, which decides between unsetting the key and setting its leading elements, and
 * leaves the elements to ElementsFromJson. Reading stops at the first error, and the caller's list
 * may then already hold the changes before it.
 */
#include "qvcfg/edit/preset_json.h"

#include "qvcfg/edit/input_file.h"
#include "qvcfg/edit/json_text.h"

// Values come from the zero-filled record, so an element the file does not set prints as its zero
// bytes read. Only "set" and "elements_set" tell it from a real zero: a list of four with two set
// prints four values, "set": true and "elements_set": 2.
std::string PresetJson(const std::string& file, const PresetState& state) {
    std::string out = "{\n  \"file\": " + JsonFileName(file) + ",\n  \"settings\": {\n";
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKeyRow& row = SettingsKeyTable[i];
        std::string value;
        if (row.elementCount == 1) {
            value = JsonElement(row, ReadElement(state.zeros.data(), row, 0));
        } else {
            value = "[";
            for (int e = 0; e < row.elementCount; ++e)
                value += (e ? ", " : "") + JsonElement(row, ReadElement(state.zeros.data(), row, e));
            value += "]";
        }
        int set = ElementsSet(state, row);
        out += "    " + JsonQuote(row.key) + ": {\"value\": " + value + ", \"set\": " + (set ? "true" : "false");
        if (row.elementCount > 1)
            out += ", \"elements_set\": " + std::to_string(set);
        out += i + 1 < kSettingsKeyCount ? "},\n" : "}\n";
    }
    return out + "  }\n}\n";
}

namespace {

// Appends to change->elements without clearing it, so the change must arrive with none. A list may
// be shorter than the row, which sets its leading elements only, but not empty.
bool ElementsFromJson(const JsonValue& value, const SettingsKeyRow& row, PresetChange* change,
                      std::string* error) {
    std::string key = row.key;
    if (row.elementCount == 1) {
        SettingElement e;
        if (!JsonToElement(value, row, &e)) {
            *error = key + ": expected " + ExpectedForm(row, false);
            return false;
        }
        change->elements.push_back(e);
        return true;
    }
    if (value.type != JsonValue::Array || value.items.empty() ||
        value.items.size() > static_cast<size_t>(row.elementCount)) {
        *error = key + ": expected an array of 1 to " + std::to_string(row.elementCount) + " elements, each " +
                 ExpectedForm(row, true);
        return false;
    }
    for (size_t i = 0; i < value.items.size(); ++i) {
        SettingElement e;
        if (!JsonToElement(value.items[i], row, &e)) {
            *error = key + ": element " + std::to_string(i) + " is not " + ExpectedForm(row, true);
            return false;
        }
        change->elements.push_back(e);
    }
    return true;
}

// A member takes three forms: null unsets the key, an object is read as PresetJson prints it, and
// anything else is the value itself.
bool ChangeFromMember(const std::string& key, const JsonValue& member, PresetChange* change, std::string* error) {
    change->row = FindSettingRow(key);
    if (!change->row) {
        *error = UnknownKeyMessage(key);
        return false;
    }
    const SettingsKeyRow& row = *change->row;
    if (member.type == JsonValue::Null) {
        change->unset = true;
        return true;
    }
    if (member.type != JsonValue::Object)
        return ElementsFromJson(member, row, change, error) && ElementsReadBack(*change, error);

    if (const std::string* twice = DuplicateMember(member)) {
        *error = key + ": '" + *twice + "' given twice";
        return false;
    }
    const JsonValue* value = member.Member("value");
    const JsonValue* set = member.Member("set");
    const JsonValue* count = member.Member("elements_set");
    for (const auto& m : member.members) {
        if (m.first != "value" && m.first != "set" && m.first != "elements_set") {
            *error = key + ": unknown member '" + m.first + "' (expected value, set, elements_set)";
            return false;
        }
    }
    if (set && set->type != JsonValue::Boolean) {
        *error = key + ": \"set\" must be true or false";
        return false;
    }
    // -1 stands for "not given", which must stay distinct from 0, since a count of 0 unsets the
    // key.
    long long elements = -1;
    if (count) {
        SettingElement n;
        // A made-up row lets the count go through the same integer parsing as a setting's value;
        // the range is checked afterwards, once n has been filled.
        static const SettingsKeyRow kCount{"elements_set", "int", 1, 0};
        if (row.elementCount == 1 || !JsonToElement(*count, kCount, &n) || n.integer < 0 ||
            n.integer > row.elementCount) {
            *error = key + ": \"elements_set\" must be a count from 0 to the list's length";
            return false;
        }
        elements = n.integer;
    }
    // Unsetting wins over a value beside it, and that value is not examined: {"value": 5, "set":
    // false} removes the key. This is what lets PresetJson's entries for unset keys, which carry a
    // value too, come back as unset.
    if ((set && !set->boolean) || elements == 0 || (value && value->type == JsonValue::Null)) {
        change->unset = true;
        return true;
    }
    if (!value) {
        *error = key + ": a member that sets the key needs a \"value\"";
        return false;
    }
    if (!ElementsFromJson(*value, row, change, error))
        return false;
    // The size is cast to signed so that -1 compares as smaller than any list; in an unsigned
    // comparison it would become a huge number and fail here.
    if (elements > static_cast<long long>(change->elements.size())) {
        *error = key + ": \"elements_set\" is larger than the list";
        return false;
    }
    // With "elements_set": 2 and four values, the first two are kept, so the padding PresetJson
    // prints is not written as settings.
    if (elements > 0)
        change->elements.resize(static_cast<size_t>(elements));
    // Runs after the cut, so only the elements that remain have to survive the file's text form.
    return ElementsReadBack(*change, error);
}

} // namespace

bool ChangesFromJson(const std::string& argument, std::vector<PresetChange>* changes, std::string* error) {
    // The JSON text itself, or where to read it: "-" or a file's name.
    std::string text = argument;
    size_t first = argument.find_first_not_of(" \t\r\n");
    // An opening '[' counts as text too, so an array gets the message about needing an object
    // instead of being looked up as a file name.
    bool isText = first != std::string::npos && (argument[first] == '{' || argument[first] == '[');
    if (!isText && !ReadPresetFile(argument, &text, error))
        return false;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *error = (isText ? std::string("the JSON text") : PresetDisplayName(argument)) +
                 ": starts with a byte-order mark, which JSON must not; remove it first";
        return false;
    }
    JsonValue document;
    if (!ParseJson(text, &document, error))
        return false;
    if (document.type != JsonValue::Object) {
        *error = "--from-json needs a JSON object (see qvcfg set --help)";
        return false;
    }
    // Without a "settings" member the document itself is the object of keys. With one, "file" is
    // accepted beside it but its value is not used.
    const JsonValue* settings = document.Member("settings");
    if (settings) {
        // A member twice would leave one of them unread.
        if (const std::string* twice = DuplicateMember(document)) {
            *error = "--from-json: \"" + *twice + "\" given twice";
            return false;
        }
        for (const auto& m : document.members) {
            if (m.first != "settings" && m.first != "file") {
                *error = "unknown member '" + m.first + "' beside \"settings\" (expected file, settings)";
                return false;
            }
        }
        if (settings->type != JsonValue::Object) {
            *error = "\"settings\" must be an object";
            return false;
        }
    } else {
        settings = &document;
    }
    for (const auto& m : settings->members) {
        PresetChange change;
        if (!ChangeFromMember(m.first, m.second, &change, error))
            return false;
        changes->push_back(change);
    }
    // A key twice, under its own name or another letter case, as for KEY=VALUE.
    if (!EachKeyOnce(*changes, error))
        return false;
    // An empty object is an error, not an edit that changes nothing.
    if (changes->empty()) {
        *error = "--from-json: the object names no setting";
        return false;
    }
    return true;
}
