// The hosts' questions to the key table, answered by the module's lookup and
// the value type rows.
#include "settings/settings_key_table_hosts.h"

#include "config/value_types.h"
#include "settings/settings_key_types.h"

#include <cstdint>
#include <cstring>

int FindSettingsKey(const char* key) {
    return FindSettingsKey(key, std::strlen(key));
}

size_t SettingsElementSize(const SettingsKeyRow& row) {
    // A row of the table by the types the load and the save looked up once:
    // hosts ask for the size of every element they read or compare.
    auto at = reinterpret_cast<uintptr_t>(&row), table = reinterpret_cast<uintptr_t>(SettingsKeyTable);
    if (at >= table && at < table + sizeof SettingsKeyTable)
        return SettingsKeyTypes()[(at - table) / sizeof(SettingsKeyRow)]->width;
    return FindValueType(row.typeName).width;
}
