// Values of the persisted settings as qvcfg shows and takes them: the text
// forms of the settings file, JSON, and a strict reading of values typed by
// a person (a whole number of the key's type and range, nothing else).
#pragma once

#include "settings/settings_key_table.h"

#include <string>
#include <vector>

// One element of a setting: an integer ("int", "byte") or a double ("dbl").
struct SettingElement {
    long long integer = 0;
    double real = 0.0;
};

bool IsDoubleRow(const SettingsKeyRow& row);
size_t RowBytes(const SettingsKeyRow& row);

SettingElement ReadElement(const unsigned char* record, const SettingsKeyRow& row, int index);
void WriteElement(unsigned char* record, const SettingsKeyRow& row, int index, const SettingElement& value);

// One element as the module writes it into a file: 40, 29.9700000000.
std::string FormatElementText(const SettingsKeyRow& row, const SettingElement& e);

// The element as a load leaves it in the record: a frame rate of 29.97 to
// 29.98 becomes the exact 30000/1001 (and so on), everything else as it is.
SettingElement LoadedAs(const SettingsKeyRow& row, int index, const SettingElement& e);

// One element (the index-th of its row) as set writes it and qvcfg shows it:
// a "dbl" in the module's form with ten decimals where a load reads that
// back as the element, else in the shortest text that reads back exactly
// (25.00000000001, 1e-320); integers as the module writes them. False
// (text: the ten-decimal form) when no text loads as the element, which a
// load always turns into another value (a frame rate of 29.975).
bool FileElementText(const SettingsKeyRow& row, int index, const SettingElement& e, std::string* text);
std::string FileElementText(const SettingsKeyRow& row, int index, const SettingElement& e);

// What a value of the row must look like, for messages.
std::string ExpectedForm(const SettingsKeyRow& row, bool element);

// Reads one element wholly (no trailing text, within the type's range).
bool ParseElementStrictly(const std::string& text, const SettingsKeyRow& row, SettingElement* out);

// The elements of a brace list's inside, split as the module splits them:
// at blanks and commas, a run of them counting as one.
std::vector<std::string> ListTokens(const std::string& list);

// Reads a whole value: a scalar, or for an array "{a,b,...}" with at most the
// field's element count. False with a message naming what was expected.
bool ParseValueStrictly(const std::string& text, const SettingsKeyRow& row, std::vector<SettingElement>* out,
                        std::string* problem);

// The row of a key (case-insensitive, as the module matches), or null.
const SettingsKeyRow* FindSettingRow(const std::string& key);

// The known key nearest to key when it is near enough to be a slip (an edit
// distance of at most one per four characters, at most three), else "".
std::string NearestKnownKey(const std::string& key);

// The nearest of names to a typed command, option or code when it is near
// enough to be a slip (one edit for up to seven characters, else one per
// four, at most three; letter case ignored), or "".
std::string NearestName(const std::string& typed, const std::vector<std::string>& names);

// "unknown key 'K'", with "(did you mean 'X'?)" when a known key is near or
// a common slip explains it: '-' or '.' for '_', or (given the line's text
// before its "=", beforeEquals) a blank inside the key.
std::string UnknownKeyMessage(const std::string& key);
std::string UnknownKeyMessage(const std::string& key, const std::string& beforeEquals);

// Checks a settings file path: the extension (.cfg or .ini, any case) and,
// when mustExist, that it is a file. False with a one-line reason.
bool CheckSettingsFile(const std::string& path, bool mustExist, std::string* error);
