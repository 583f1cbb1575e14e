/*
 * Builds a StreamPreset field by field: each field's key finds its row, the value is read from the
 * first buffer, and the set flag is whether both buffers hold the same bytes there.
 */
#include "qvcfg/stream_preset.h"
#include "qvcfg/setting_values.h"

#include <cstring>

StreamPreset StreamPresetFromRecords(const unsigned char* zeros, const unsigned char* ones) {
    StreamPreset preset;
    for (int f = 0; f < kStreamFieldCount; ++f) {
        const SettingsKeyRow* row = FindSettingRow(StreamFieldKey(static_cast<StreamField>(f)));
        // A key without a row leaves its field as StreamPreset starts out.
        if (!row)
            continue;
        SettingElement e = ReadElement(zeros, *row, 0);
        preset.value[f] = IsDoubleRow(*row) ? e.real : static_cast<double>(e.integer);
        preset.set[f] = std::memcmp(zeros + row->offset, ones + row->offset, SettingsElementSize(*row)) == 0;
    }
    return preset;
}
