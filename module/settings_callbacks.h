// The load and save callbacks handed out for identifiers 0x2001 and 0x2002.
#pragma once

#include "qv_config_avc_mfx.h"

extern "C" {
int QV_CONFIG_CALL LoadSettingsFile(EncoderSettings* settings, const char* path);
int QV_CONFIG_CALL SaveSettingsFile(const EncoderSettings* settings, const char* path);
}

// Replaces a frame rate near 23.976, 29.97 or 59.94 by the exact rate
// (24, 30 or 60 divided by 1.001).
void NormalizeFrameRate(EncoderSettings* settings);

// The result of checking a path's extension: 0 for ".cfg" or ".ini" in any
// letter case; otherwise nonzero (1 when there is no "." at all, else the
// case-insensitive comparison of the extension with ".ini").
int CheckSettingsExtension(const char* path);
