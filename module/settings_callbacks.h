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

// Whether the path ends in ".cfg" or ".ini", in any letter case (the
// extension is the text from the last ".").
bool HasSettingsExtension(const char* path);

// The load callback's result for a path without a settings extension: 1 when
// there is no "." at all, else the case-insensitive comparison of the
// extension with ".ini" (never 0 for such a path).
int ExtensionRefusal(const char* path);
