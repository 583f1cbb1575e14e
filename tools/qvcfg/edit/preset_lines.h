// A preset as its lines, for edits that change only the lines they must.
//
// The file is split where the module splits it (CR LF, LF or CR) and every
// line keeps its own text and line end, so that joining the lines gives the
// file back byte for byte. Each line is classified by the module's own line
// view and placed by its layout of the file (config_layout.h); an edit touches only the key lines of the settings section that
// hold the keys it names, and adds lines in the form the module writes.
#pragma once

#include "settings/settings_key_table.h"

#include <string>
#include <vector>

struct PresetLine {
    std::string text; // without its line end
    std::string end;  // "\r\n", "\n", "\r", or "" for a last line without one
    int origin;       // the line's number in the file read (from 0); -1 when new or changed
};

std::vector<PresetLine> SplitPresetLines(const std::string& bytes);
std::string JoinPresetLines(const std::vector<PresetLine>& lines);

// What one line is to the module's reader.
struct PresetLineRole {
    bool kept = false;       // false: the reader drops it (an empty line)
    bool header = false;     // a section header
    bool inFirstSettings = false; // a header of, or a line inside, the first settings section
    std::string key;         // a key line's key
    std::string value;       // a key line's value text
    int loadRow = -1;        // the key table row a load reads from this line, or -1
    int keyRow = -1;         // the key table row whose key a line inside a
                             // settings section holds (a copy too), or -1
};
std::vector<PresetLineRole> ClassifyPresetLines(const std::vector<PresetLine>& lines);

// The line the module reads each row of the key table from (its first key
// line in a settings section): indexes into lines by table row, -1 for a
// key that no such line sets.
std::vector<int> PresetKeyLines(const std::vector<PresetLine>& lines, const std::vector<PresetLineRole>& roles);

// Adds a line at the end of the first settings section, after the last line
// the reader keeps there. False, changing nothing, when there is none.
bool AddSettingsLine(std::vector<PresetLine>* lines, const std::string& text);

// Whether a line in any [ZOD IZE Settings] section sets the row's key.
bool PresetSetsKey(const std::vector<PresetLine>& lines, const SettingsKeyRow& row);

// Gives the key the value text: on the line the module reads it from (the
// first in file order), only the value's text changes; a key the file lacks
// is added at the end of the first settings section, or with a new section
// at the end of the file.
void SetPresetValue(std::vector<PresetLine>* lines, const SettingsKeyRow& row, const std::string& value);

// Removes every line of the settings sections that holds the key, so that
// the host's value applies again. Returns how many lines went.
int RemovePresetKey(std::vector<PresetLine>* lines, const SettingsKeyRow& row);
