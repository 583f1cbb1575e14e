/* The public header compiles as C, with the layout the module expects. */
#include "qv_config_avc_mfx.h"

#include <stddef.h>

/* The check is "at least", so a record with more bytes after the minimum still passes, while a
   shorter one stops the build. */
_Static_assert(sizeof(EncoderSettings) >= QV_ENCODER_SETTINGS_MIN_SIZE, "the record holds byte 6727");
_Static_assert(offsetof(EncoderSettings, frame_rate) == 32, "frame_rate at 32");
_Static_assert(offsetof(EncoderSettings, inter_y_8x8_scaling_list) == 6664, "the last list at 6664");

int qv_header_c_check(QvGetApiFn getApi, EncoderSettings* settings) {
    QvLoadSettingsFileFn load = (QvLoadSettingsFileFn)getApi(QV_FUNCTION_LOAD_SETTINGS);
    QvSaveSettingsFileFn save = (QvSaveSettingsFileFn)getApi(QV_FUNCTION_SAVE_SETTINGS);
    QvGetModuleInfoFn info = (QvGetModuleInfoFn)getApi(QV_FUNCTION_MODULE_INFO);
    char text[QV_INFO_MAX_BYTES + 1] = {0};
    /* Bitwise or makes all three calls run whatever the others return, in an order C leaves open;
       the result is 0 only when each of them returned 0. */
    return info(QV_INFO_VERSION, text) | load(settings, "a.cfg") | save(settings, "a.cfg");
}
