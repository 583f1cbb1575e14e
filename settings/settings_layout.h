// The layout of a settings file (config_layout.h) for the section
// "ZOD IZE Settings" and the keys of the table: what the load, the save and
// qvcfg all place the lines of a file by.
#pragma once

#include "config/config_layout.h"
#include "settings/settings_key_table.h"

struct SettingsLayout {
    long long loadLine[kSettingsKeyCount]; // per table row
    long long saveLine[kSettingsKeyCount];
    ConfigLayout layout;
};

// Starts the layout of a file, before its first line.
void SettingsLayoutStart(SettingsLayout* settings);

// ConfigLayoutAddLine for the settings' layout, with the table's key lookup
// called directly.
inline bool SettingsLayoutAddLine(SettingsLayout* settings, const ConfigTextLine& line, ConfigLineView* view,
                                  ConfigLayoutStep* step) {
    if (!ConfigClassifyTextLine(line, view))
        return false;
    *step = ConfigLayoutAddWith(&settings->layout, line.text, *view,
                                [](const char* key, size_t length) { return FindSettingsKey(key, length); });
    return true;
}
