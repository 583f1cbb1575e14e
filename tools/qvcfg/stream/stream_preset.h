// The input of the stream rules from a settings file's bytes, loaded by the
// module's own load code (the settings pass and the frame-rate adjustment
// that the load callback makes), so that the rules judge exactly the values
// a host receives. Loading into a record of zeros gives the values; loading
// into one of 0xFF bytes as well tells which keys the file sets (a set key
// reads the same into both).
#pragma once

#include "qvcfg/stream/stream_rules.h"

#include <string>
#include <vector>

// The record (EncoderSettings' size, every byte first set to fill) as the
// module's load code leaves it after loading the bytes.
std::vector<unsigned char> LoadedRecordFromBytes(const std::string& bytes, unsigned char fill);

StreamPreset StreamPresetFromRecords(const unsigned char* zeros, const unsigned char* ones);
StreamPreset StreamPresetFromBytes(const std::string& bytes);
