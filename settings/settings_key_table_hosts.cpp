// The hosts' questions to the key table, answered by the module's lookup and
// the value type rows.
#include "settings/settings_key_table_hosts.h"

#include "config/value_types.h"

#include <array>
#include <cstdint>
#include <cstring>

int FindSettingsKey(const char* key) {
    return FindSettingsKey(key, std::strlen(key));
}

size_t SettingsElementSize(const SettingsKeyRow& row) {
    // A row of the table is looked up by its type name once: hosts ask for
    // the size of every element they read or compare.
    static const std::array<size_t, kSettingsKeyCount> sizes = [] {
        std::array<size_t, kSettingsKeyCount> each{};
        for (size_t i = 0; i < kSettingsKeyCount; ++i)
            each[i] = FindValueType(SettingsKeyTable[i].typeName).width;
        return each;
    }();
    auto at = reinterpret_cast<uintptr_t>(&row), table = reinterpret_cast<uintptr_t>(SettingsKeyTable);
    if (at >= table && at < table + sizeof SettingsKeyTable)
        return sizes[(at - table) / sizeof(SettingsKeyRow)];
    return FindValueType(row.typeName).width;
}
