// What a preset sets, as the module loads it: the file loaded into a record
// of zero bytes and into one of 0xFF bytes. The module gives a setting it
// reads the same value whatever the record held, so where the two records
// agree the file sets the element, and where they differ it leaves the
// host's value.
#pragma once

#include "qvcfg/module_client.h"
#include "qvcfg/setting_values.h"

#include <string>
#include <vector>

struct PresetState {
    std::vector<unsigned char> zeros;
    std::vector<unsigned char> ones;
};

bool LoadPresetState(const ModuleClient& client, const std::string& path, PresetState* state, std::string* error);

// How many leading elements of the row the file sets (0: not set).
int ElementsSet(const PresetState& state, const SettingsKeyRow& row);

// The first count elements in the file's text form: 40, 29.9700000000,
// {1,2,3} (a list stays in braces however many elements it shows).
std::string FormatElements(const unsigned char* record, const SettingsKeyRow& row, int count);
