#include "module/settings_callbacks.h"

#include "config/ascii.h"
#include "settings/settings_pass.h"

#include <cstring>

bool HasSettingsExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot && (EqualIgnoringAsciiCase(dot, ".cfg") || EqualIgnoringAsciiCase(dot, ".ini"));
}

int ExtensionRefusal(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot ? CompareIgnoringAsciiCase(dot, ".ini") : 1;
}

extern "C" int QV_CONFIG_CALL LoadSettingsFile(EncoderSettings* settings, const char* path) {
    if (!settings || !path)
        return 1;
    if (!HasSettingsExtension(path))
        return ExtensionRefusal(path);
    // A missing or partial file is no error: the record keeps the caller's
    // values for whatever the file does not set. A file that exists but
    // cannot be read whole is one: a host that went on to change a value and
    // save would write the record's other values over the user's settings.
    if (TransferAllSettings("load", path, settings) == kSettingsFileUnreadable)
        return 1;
    NormalizeFrameRate(settings);
    return 0;
}

extern "C" int QV_CONFIG_CALL SaveSettingsFile(const EncoderSettings* settings, const char* path) {
    if (!settings || !path || !HasSettingsExtension(path))
        return 1;
    // The pass only reads the record when saving, and takes the save lock
    // around its read of the old file and the replacement. The frame rate is
    // saved as it is, not normalised.
    return TransferAllSettings("save", path, const_cast<EncoderSettings*>(settings)) == 0 ? 0 : 1;
}
