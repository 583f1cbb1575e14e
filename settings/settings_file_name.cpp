/*
 * Judges a path by the text from its last dot, ignoring ASCII case.
 */
#include "settings/settings_file_name.h"

#include "config/ascii.h"

#include <cstring>

bool HasSettingsExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot && (EqualIgnoringAsciiCase(dot, ".cfg") || EqualIgnoringAsciiCase(dot, ".ini"));
}

int ExtensionRefusal(const char* path) {
    const char* dot = std::strrchr(path, '.');
    // A path ending in ".ini" gives 0, but one ending in ".cfg" does not.
    return dot ? CompareIgnoringAsciiCase(dot, ".ini") : 1;
}
