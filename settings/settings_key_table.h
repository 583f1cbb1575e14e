// The persisted fields of EncoderSettings: key, type name, element count
// and byte offset of each, in the order in which they are transferred (and
// so the order in which a new file lists them).
#pragma once

#include <cstddef>
#include <cstdint>

struct SettingsKeyRow {
    const char* key;      // exact text of the key in the file
    const char* typeName; // "int", "dbl" or "byte"
    int32_t elementCount; // 1 for a scalar
    uint32_t offset;      // byte offset in EncoderSettings
};

constexpr size_t kSettingsKeyCount = 133;
constexpr const char* kSettingsSection = "ZOD IZE Settings";

extern const SettingsKeyRow SettingsKeyTable[kSettingsKeyCount];

// The row number of a key of length characters, matched as the file's keys
// are (ignoring the case of A to Z), or -1 for a key that is not in the
// table. (A terminated key, and a row's element size, for the hosts:
// settings_key_table_hosts.h.)
int FindSettingsKey(const char* key, size_t length);
