// The record as a load hands it back, after the settings pass: the load
// callback finishes its load here, and qvcfg, which judges and edits values
// as a load leaves them, uses the same rules.
#pragma once

#include "qv_config_avc_mfx.h"

// Replaces a frame rate near 23.976, 29.97 or 59.94 by the exact rate
// (24, 30 or 60 divided by 1.001).
void NormalizeFrameRate(EncoderSettings* settings);

// Finishes a load whose pass returned passResult (TransferAllSettings'
// load): a file that could not be read whole fails and leaves the record as
// the pass left it, untouched; any other gives 0 with the frame rate made
// exact (a missing or partial file is no error). Returns the load callback's
// result.
int FinishSettingsLoad(int passResult, EncoderSettings* settings);
