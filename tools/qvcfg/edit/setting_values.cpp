/*
 * Carries setting values between raw bytes in a settings record, a SettingElement and text. The
 * key table row passed along picks the conversion: its type name and element size decide the bytes
 * and which member of SettingElement counts. Going out, ReadElement takes an element from a record
 * and FileElementText picks its text by trying how candidates would load. Coming in,
 * ParseValueStrictly checks typed text element by element, and WriteElement is the separate step
 * that stores one.
 */
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/edit/input_file.h"
#include "qvcfg/text/wide_path.h"

#include "config/value_list.h"
#include "config/value_text.h"
#include "config/value_text_terminated.h"
#include "config/value_types.h"
#include "settings/settings_file_name.h"
#include "settings/settings_key_table_hosts.h"
#include "settings/settings_loaded_record.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

bool IsDoubleRow(const SettingsKeyRow& row) {
    return std::strcmp(row.typeName, "dbl") == 0;
}

size_t RowBytes(const SettingsKeyRow& row) {
    return SettingsElementSize(row) * static_cast<size_t>(row.elementCount);
}

// Neither index nor record size is checked: the caller keeps index below row.elementCount. The
// offset counts bytes, so with offset 16 and 4-byte elements, index 2 is read at byte 24.
SettingElement ReadElement(const unsigned char* record, const SettingsKeyRow& row, int index) {
    SettingElement e;
    const unsigned char* at = record + row.offset + SettingsElementSize(row) * static_cast<size_t>(index);
    if (IsDoubleRow(row)) {
        std::memcpy(&e.real, at, sizeof e.real);
    } else if (SettingsElementSize(row) == 1) {
        e.integer = *at;
    } else {
        // Copied with memcpy because the record is plain bytes and at may not be aligned; going
        // through int32_t keeps the sign when the value widens.
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        e.integer = v;
    }
    return e;
}

// Narrows without a check: 256 written to a one-byte row becomes 0. ParseElementStrictly enforces
// the range, so values from elsewhere need their own check.
void WriteElement(unsigned char* record, const SettingsKeyRow& row, int index, const SettingElement& value) {
    unsigned char* at = record + row.offset + SettingsElementSize(row) * static_cast<size_t>(index);
    if (IsDoubleRow(row)) {
        std::memcpy(at, &value.real, sizeof value.real);
    } else if (SettingsElementSize(row) == 1) {
        *at = static_cast<unsigned char>(value.integer);
    } else {
        auto v = static_cast<int32_t>(value.integer);
        std::memcpy(at, &v, sizeof v);
    }
}

std::string FormatElementText(const SettingsKeyRow& row, const SettingElement& e) {
    // The module's own formatter, on the element as the record holds it, so
    // that qvcfg prints every value in the very text a save writes.
    const ValueTypeRow& type = FindValueType(row.typeName);
    unsigned char storage[sizeof(double)] = {};
    if (IsDoubleRow(row))
        std::memcpy(storage, &e.real, sizeof e.real);
    else
        StoreInteger(storage, type, e.integer);
    char text[400]; // the longest double in ten decimals is about 320 characters
    long length = FormatValueText(text, sizeof text, storage, type);
    return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

SettingElement LoadedAs(const SettingsKeyRow& row, int index, const SettingElement& e) {
    if (!IsDoubleRow(row))
        return e;
    // NormalizeFrameRate works on a whole EncoderSettings, so the element is placed alone in a
    // zeroed record, normalized there and read back from the same place.
    std::vector<unsigned char> record(sizeof(EncoderSettings), 0);
    WriteElement(record.data(), row, index, e);
    NormalizeFrameRate(reinterpret_cast<EncoderSettings*>(record.data()));
    return ReadElement(record.data(), row, index);
}

namespace {

bool SameElement(const SettingsKeyRow& row, const SettingElement& a, const SettingElement& b) {
    if (!IsDoubleRow(row))
        return a.integer == b.integer;
    // Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN matches an identical NaN.
    return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

// Whether a load of text gives the element, as the record holds it.
bool TextLoadsAs(const SettingsKeyRow& row, int index, const std::string& text, const SettingElement& e) {
    SettingElement read;
    read.real = ParseDecimalText(text.c_str());
    return SameElement(row, LoadedAs(row, index, read), LoadedAs(row, index, e));
}

} // namespace

bool FileElementText(const SettingsKeyRow& row, int index, const SettingElement& e, std::string* text) {
    *text = FormatElementText(row, e);
    // Integers must leave before TextLoadsAs, which fills only the real member; infinities and NaN
    // leave here too, with the formatter's text.
    if (!IsDoubleRow(row) || !std::isfinite(e.real) || TextLoadsAs(row, index, *text, e))
        return true;
    char shortest[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters, so r.ec needs no check.
    auto r = std::to_chars(shortest, shortest + sizeof shortest, e.real);
    std::string exact(shortest, r.ptr);
    if (!TextLoadsAs(row, index, exact, e))
        return false; // a load turns every text of it into another value
    *text = exact;
    return true;
}

std::string FileElementText(const SettingsKeyRow& row, int index, const SettingElement& e) {
    std::string text;
    FileElementText(row, index, e, &text);
    return text;
}

// With element true, a list row gets the form of a single element, which ParseValueStrictly puts
// into its message about a bad one.
std::string ExpectedForm(const SettingsKeyRow& row, bool element) {
    std::string one = IsDoubleRow(row)                       ? "a decimal number such as 29.97"
                      : std::strcmp(row.typeName, "byte") == 0 ? "an integer from 0 to 255"
                                                              : "an integer from -2147483648 to 2147483647";
    if (row.elementCount == 1 || element)
        return one;
    return "a list of up to " + std::to_string(row.elementCount) + " elements such as {1,2,3}, each " + one;
}

// On failure out stays untouched; on success only the member for the row's type is assigned.
bool ParseElementStrictly(const std::string& text, const SettingsKeyRow& row, SettingElement* out) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text.empty())
        return false;
    if (IsDoubleRow(row)) {
        // Decimal only: digits, an optional "." and fraction, an optional
        // exponent; from_chars would also take "inf" and "nan".
        const char* p = begin + ((*begin == '+' || *begin == '-') ? 1 : 0);
        // Looks past one sign only, so "+-5" is refused here. The "+" is skipped again below
        // because from_chars takes no leading plus.
        if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
            return false;
        double v = 0;
        auto r = std::from_chars(*begin == '+' ? begin + 1 : begin, end, v, std::chars_format::general);
        // Reaching end is what refuses "29,97" and "0x10": parsing stops at the comma or the x. A
        // value too large, such as 1e999, comes back as an error code.
        if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
            return false;
        out->real = v;
        return true;
    }
    long long v = 0;
    std::from_chars_result r;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        r = std::from_chars(begin + 2, end, v, 16); // as the module reads it: no sign before "0x"
    else
        r = std::from_chars(*begin == '+' && text.size() > 1 && std::isdigit(static_cast<unsigned char>(begin[1]))
                                ? begin + 1
                                : begin,
                            end, v, 10);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    bool isByte = std::strcmp(row.typeName, "byte") == 0;
    long long low = isByte ? 0 : -2147483648LL;
    long long high = isByte ? 255 : 2147483647LL;
    // Compared as long long, before any narrowing, so 2147483648 is refused rather than wrapped.
    // Hex gets no exception: 0xFFFFFFFF is 4294967295, not -1, and is refused too.
    if (v < low || v > high)
        return false;
    out->integer = v;
    return true;
}

std::vector<std::string> ListTokens(const std::string& list) {
    // The module's own list reader, so that qvcfg splits a list exactly as a
    // load does (at blanks and commas only).
    std::vector<std::string> tokens;
    ListCursor cursor{list.data(), list.data() + list.size()};
    ListToken token;
    while (NextListToken(&cursor, &token))
        tokens.emplace_back(token.text, token.length);
    return tokens;
}

// Elements are added to out as they pass, so after a failure it may hold those before the bad one;
// use it only when the result is true.
bool ParseValueStrictly(const std::string& text, const SettingsKeyRow& row, std::vector<SettingElement>* out,
                        std::string* problem) {
    out->clear();
    auto refuse = [&](const std::string& why) {
        *problem = why + ", expected " + ExpectedForm(row, false);
        return false;
    };
    if (row.elementCount == 1) {
        SettingElement e;
        if (!ParseElementStrictly(text, row, &e))
            return refuse("'" + text + "' is not a number of the key's type and range");
        out->push_back(e);
        return true;
    }
    // Nothing is trimmed: a blank before "{" or after "}" refuses the list. The length test comes
    // first because front and back need a non-empty string.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return refuse("'" + text + "' is not a list in braces");
    for (const std::string& token : ListTokens(text.substr(1, text.size() - 2))) {
        SettingElement e;
        if (!ParseElementStrictly(token, row, &e))
            return refuse("element '" + token + "' is not " + ExpectedForm(row, true));
        out->push_back(e);
    }
    if (out->empty())
        return refuse("the list is empty");
    // Counted after parsing, so a bad element is reported ahead of an excess one. Fewer elements
    // are accepted: for a row of four, {1,2} passes with two in out.
    if (out->size() > static_cast<size_t>(row.elementCount))
        return refuse("the list has " + std::to_string(out->size()) + " elements");
    return true;
}

const SettingsKeyRow* FindSettingRow(const std::string& key) {
    int row = FindSettingsKey(key.c_str());
    return row < 0 ? nullptr : &SettingsKeyTable[row];
}

// The extension is tested first, from the name alone; with a good name and mustExist false, the
// disk is not looked at.
bool CheckSettingsFile(const std::string& path, bool mustExist, std::string* error) {
    if (!HasSettingsExtension(path.c_str())) {
        std::error_code ec;
        bool folder = std::filesystem::is_directory(FileSystemPath(path), ec);
        *error = path + (folder ? ": is a folder, not a settings file"
                                : ": not a settings file (the name must end in .cfg or .ini)");
        return false;
    }
    // Read whole rather than merely opened: a FIFO is refused without
    // waiting for a writer, and the reason is the real one.
    std::string bytes;
    return !mustExist || ReadPresetFile(path, &bytes, error);
}
