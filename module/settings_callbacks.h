// The load and save callbacks handed out for identifiers 0x2001 and 0x2002.
#pragma once

#include "qv_config_avc_mfx.h"

extern "C" {
int QV_CONFIG_CALL LoadSettingsFile(EncoderSettings* settings, const char* path);
int QV_CONFIG_CALL SaveSettingsFile(const EncoderSettings* settings, const char* path);
}
