#include "settings/settings_from_bytes.h"

#include "config/config_input_stream.h"
#include "settings/settings_loaded_record.h"
#include "settings/settings_pass.h"

int LoadSettingsFromBytes(const char* bytes, size_t size, EncoderSettings* settings) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes, size);
    // Without memory for the stream nothing is loaded, as for a file whose
    // stream could not be opened.
    int passResult = stream ? LoadSettingsFromStreamWhole(stream, settings) : kSettingsFileUnreadable;
    ConfigInputStreamClose(stream);
    return FinishSettingsLoad(passResult, settings);
}
