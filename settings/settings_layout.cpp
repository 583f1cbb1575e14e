/*
 * Ties the general config layout to the settings' section and keys.
 */
#include "settings/settings_layout.h"

namespace {

// Needs no context, since the table is global.
int FindKey(const char* key, size_t length, void*) {
    return FindSettingsKey(key, length);
}

} // namespace

void SettingsLayoutStart(SettingsLayout* settings) {
    ConfigLayoutStart(&settings->layout, kSettingsSection, FindKey, nullptr, kSettingsKeyCount, settings->loadLine,
                      settings->saveLine);
}
