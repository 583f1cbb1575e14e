// What the editor shows about a key: its type, element count and range, and
// for the settings that the stream rules read, the syntax element or unit
// that qvcfg takes the setting to hold (as README states it). Other keys get
// no meaning: the module attaches none to any value.
#pragma once

#include "settings/settings_key_table.h"

#include <string>

// "int, 1 element: an integer from -2147483648 to 2147483647".
std::string KeyDetail(const SettingsKeyRow& row);

// What the stream rules read the key as, or "" for a key they do not read.
const char* KeyStreamReading(const SettingsKeyRow& row);
