/*
 * Turns settings bytes into the value and set flag of each stream field that has a key row, by
 * loading them over two fills and comparing the records.
 */
#include "qvcfg/stream/stream_preset.h"
#include "qvcfg/edit/setting_values.h"

#include "settings/settings_from_bytes.h"
#include "settings/settings_key_table_hosts.h"

#include <cstring>
#include <vector>

std::vector<unsigned char> LoadedRecordFromBytes(const std::string& bytes, unsigned char fill) {
    std::vector<unsigned char> record(sizeof(EncoderSettings), fill);
    LoadSettingsFromBytes(bytes.data(), bytes.size(), reinterpret_cast<EncoderSettings*>(record.data()));
    return record;
}

StreamPreset StreamPresetFromRecords(const unsigned char* zeros, const unsigned char* ones) {
    StreamPreset preset;
    for (int f = 0; f < kStreamFieldCount; ++f) {
        const SettingsKeyRow* row = FindSettingRow(StreamFieldKey(static_cast<StreamField>(f)));
        // A field without a key row is skipped, so its entries stay as StreamPreset initialises
        // them.
        if (!row)
            continue;
        SettingElement e = ReadElement(zeros, *row, 0);
        preset.value[f] = IsDoubleRow(*row) ? e.real : static_cast<double>(e.integer);
        // Comparing bytes serves integers and doubles alike, and tells a written 0 from an unset
        // field: the first is 00 in both records, the second 00 against FF.
        preset.set[f] = std::memcmp(zeros + row->offset, ones + row->offset, SettingsElementSize(*row)) == 0;
    }
    return preset;
}

StreamPreset StreamPresetFromBytes(const std::string& bytes) {
    std::vector<unsigned char> zeros = LoadedRecordFromBytes(bytes, 0x00);
    std::vector<unsigned char> ones = LoadedRecordFromBytes(bytes, 0xFF);
    return StreamPresetFromRecords(zeros.data(), ones.data());
}
