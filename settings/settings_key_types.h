// The value type of each row of the key table, looked up once for every
// load and save of the process.
#pragma once

#include "config/value_types.h"

// Per table row, the row's value type (FindValueType of its type name).
const ValueTypeRow* const* SettingsKeyTypes();
