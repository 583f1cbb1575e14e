// What the hosts in this tree (qvcfg, the tests, the benchmarks) ask of the
// key table besides the module's own lookup: the row of a terminated key,
// and the bytes of one element of a row. The module finds keys where they
// lie in the file's bytes and moves values by their type rows; it does not
// ship these.
#pragma once

#include "settings/settings_key_table.h"

#include <cstddef>

// The row number of a terminated key, as FindSettingsKey of its length
// finds it, or -1.
int FindSettingsKey(const char* key);

// Bytes of one element of a row's type.
size_t SettingsElementSize(const SettingsKeyRow& row);
