// What a preset sets, as the module loads it: the file loaded into a record
// of zero bytes and into one of 0xFF bytes. The module gives a setting it
// reads the same value whatever the record held, so where the two records
// agree the file sets the element, and where they differ it leaves the
// host's value.
#pragma once

#include "qvcfg/client/module_client.h"
#include "qvcfg/edit/setting_values.h"

#include <string>
#include <vector>

struct PresetState {
    std::vector<unsigned char> zeros;
    std::vector<unsigned char> ones;
};

// Loads the file at path (as the module finds it) into both records.
bool LoadPresetState(const ModuleClient& client, const std::string& path, PresetState* state, std::string* error);

// Loads bytes read once into both records. The module loads only from a
// file, so both loads read one private temporary copy of the bytes, removed
// again at once: a host that saves the preset meanwhile cannot make the two
// records disagree (and a setting look unset). name names the preset in
// messages.
bool LoadPresetBytes(const ModuleClient& client, const std::string& name, const std::string& bytes,
                     PresetState* state, std::string* error);

// Why the module cannot load bytes at all (UTF-16 text, a zero byte), as a
// reason after "FILE: "; empty when it can.
std::string UnloadableReason(const std::string& bytes);

// How many leading elements of the row the file sets (0: not set).
int ElementsSet(const PresetState& state, const SettingsKeyRow& row);

// The first count elements in the text that set writes (FileElementText):
// 40, 29.9700299700, 25.00000000001, {1,2,3} (a list stays in braces
// however many elements it shows).
std::string FormatElements(const unsigned char* record, const SettingsKeyRow& row, int count);
