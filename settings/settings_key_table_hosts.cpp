// The hosts' questions to the key table, answered by the module's lookup and
// the value type rows.
#include "settings/settings_key_table_hosts.h"

#include "config/value_types.h"

#include <cstring>

int FindSettingsKey(const char* key) {
    return FindSettingsKey(key, std::strlen(key));
}

size_t SettingsElementSize(const SettingsKeyRow& row) {
    return FindValueType(row.typeName).width;
}
