// Records for the settings tests: the callbacks reached through the export,
// and records larger than the module's part, filled with a canary.
#pragma once

#include "qv_config_avc_mfx.h"

#include <cstddef>
#include <string>
#include <vector>

// The 16 runs of bytes that the key table covers, first and last byte.
struct ByteRun {
    size_t first;
    size_t last;
};
extern const ByteRun kPersistedRuns[16];
bool IsPersistedByte(size_t offset);

// A record of 8192 bytes filled with one byte value.
struct CanaryRecord {
    explicit CanaryRecord(unsigned char fill);
    EncoderSettings* Settings() { return reinterpret_cast<EncoderSettings*>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

QvLoadSettingsFileFn ExportedLoad();
QvSaveSettingsFileFn ExportedSave();

// A record with every persisted field set to a distinct value, the 8x8
// scaling lists with three-digit values included.
EncoderSettings FullySetRecord();
