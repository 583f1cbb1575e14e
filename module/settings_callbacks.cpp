#include "module/settings_callbacks.h"

#include "settings/settings_file_name.h"
#include "settings/settings_loaded_record.h"
#include "settings/settings_pass.h"

extern "C" int QV_CONFIG_CALL LoadSettingsFile(EncoderSettings* settings, const char* path) {
    if (!settings || !path)
        return 1;
    if (!HasSettingsExtension(path))
        return ExtensionRefusal(path);
    // A missing or partial file is no error: the record keeps the caller's
    // values for whatever the file does not set.
    return FinishSettingsLoad(TransferAllSettings("load", path, settings), settings);
}

extern "C" int QV_CONFIG_CALL SaveSettingsFile(const EncoderSettings* settings, const char* path) {
    if (!settings || !path || !HasSettingsExtension(path))
        return 1;
    // The pass only reads the record when saving, and takes the save lock
    // around its read of the old file and the replacement. The frame rate is
    // saved as it is, not normalised.
    return TransferAllSettings("save", path, const_cast<EncoderSettings*>(settings)) == 0 ? 0 : 1;
}
