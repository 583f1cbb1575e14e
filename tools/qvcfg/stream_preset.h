// The input of the stream rules from what the module loads: a record loaded
// into zeros gives the values, and one loaded into 0xFF bytes tells which
// keys the file sets (a set key reads the same into both).
#pragma once

#include "qvcfg/stream_rules.h"

StreamPreset StreamPresetFromRecords(const unsigned char* zeros, const unsigned char* ones);
