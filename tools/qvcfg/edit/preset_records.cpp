// The parts of a preset's records that need no module: what the loaded
// records say, and what bytes the module cannot load at all. The language
// server links these without the module client.
#include "qvcfg/edit/preset_state.h"
#include "settings/settings_key_table_hosts.h"

#include <cstring>

std::string UnloadableReason(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        return "is UTF-16 text, which the module cannot read; save it as 8-bit text first";
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        return "holds a zero byte (at offset " + std::to_string(zero) + "), which a settings file cannot carry";
    return "";
}

int ElementsSet(const PresetState& state, const SettingsKeyRow& row) {
    size_t size = SettingsElementSize(row);
    int set = 0;
    for (int i = 0; i < row.elementCount; ++i) {
        size_t at = row.offset + size * static_cast<size_t>(i);
        if (std::memcmp(&state.zeros[at], &state.ones[at], size) == 0)
            set = i + 1;
    }
    return set;
}

std::string FormatElements(const unsigned char* record, const SettingsKeyRow& row, int count) {
    if (row.elementCount == 1)
        return FileElementText(row, 0, ReadElement(record, row, 0));
    std::string out = "{";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + FileElementText(row, i, ReadElement(record, row, i));
    return out + "}";
}
