/*
 * Loads a preset over two different fills, counts a row's elements by comparing the resulting
 * records, and formats elements as text.
 */
#include "qvcfg/preset_state.h"

#include "qvcfg/commands.h"

#include <cstring>

bool LoadPresetState(const ModuleClient& client, const std::string& path, PresetState* state, std::string* error) {
    return LoadThroughModule(client, path, 0x00, &state->zeros, error) &&
           LoadThroughModule(client, path, 0xFF, &state->ones, error);
}

int ElementsSet(const PresetState& state, const SettingsKeyRow& row) {
    size_t size = SettingsElementSize(row);
    int set = 0;
    for (int i = 0; i < row.elementCount; ++i) {
        size_t at = row.offset + size * static_cast<size_t>(i);
        // The last agreeing element decides the count, so a gap is included: if only elements 0
        // and 2 agree, the result is 3.
        if (std::memcmp(&state.zeros[at], &state.ones[at], size) == 0)
            set = i + 1;
    }
    return set;
}

std::string FormatElements(const unsigned char* record, const SettingsKeyRow& row, int count) {
    // A single-element row ignores count and gets no braces.
    if (row.elementCount == 1)
        return FormatElementText(row, ReadElement(record, row, 0));
    std::string out = "{";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + FormatElementText(row, ReadElement(record, row, i));
    return out + "}";
}
