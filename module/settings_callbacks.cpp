#include "module/settings_callbacks.h"

#include "config/ascii.h"
#include "settings/settings_pass.h"

#include <cstring>

int CheckSettingsExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return 1;
    if (EqualIgnoringAsciiCase(dot, ".cfg"))
        return 0;
    return CompareIgnoringAsciiCase(dot, ".ini");
}

extern "C" int QV_CONFIG_CALL LoadSettingsFile(EncoderSettings* settings, const char* path) {
    if (!settings || !path)
        return 1;
    int extension = CheckSettingsExtension(path);
    if (extension != 0)
        return extension;
    // A missing or partial file is no error: the record keeps the caller's
    // values for whatever the file does not set.
    TransferAllSettings("load", path, settings);
    NormalizeFrameRate(settings);
    return 0;
}

extern "C" int QV_CONFIG_CALL SaveSettingsFile(const EncoderSettings* settings, const char* path) {
    if (!settings || !path || CheckSettingsExtension(path) != 0)
        return 1;
    // The pass only reads the record when saving. The frame rate is saved as
    // it is, not normalised.
    return TransferAllSettings("save", path, const_cast<EncoderSettings*>(settings)) == 0 ? 0 : 1;
}
