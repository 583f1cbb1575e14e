/*
 * Turns the key table's type names into type row pointers, indexed alike.
 */
#include "settings/settings_key_types.h"

#include "settings/settings_key_table.h"

#include <array>

const ValueTypeRow* const* SettingsKeyTypes() {
    // Built on the first call; concurrent callers wait.
    static const auto types = [] {
        std::array<const ValueTypeRow*, kSettingsKeyCount> t{};
        for (size_t r = 0; r < kSettingsKeyCount; ++r)
            t[r] = &FindValueType(SettingsKeyTable[r].typeName);
        return t;
    }();
    return types.data();
}
