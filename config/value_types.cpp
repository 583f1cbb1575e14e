/*
 * Maps a type name to its row by searching one constant table, and reads integers from memory as a
 * row's width and kind direct. The rows handed out are references into that table, so they stay
 * valid while the program runs.
 */
#include "config/value_types.h"

#include <cstring>

namespace {

// "short" behaves as "int16" and "byte" as "uint8" in every respect.
const ValueTypeRow kValueTypes[] = {
    {"byte", ValueUnsigned, 1},  {"short", ValueSigned, 2},  {"uint8", ValueUnsigned, 1},
    {"int8", ValueSigned, 1},    {"uint16", ValueUnsigned, 2}, {"int16", ValueSigned, 2},
    {"uint32", ValueUnsigned, 4}, {"int32", ValueSigned, 4},  {"int", ValueSigned, 4},
    {"int64", ValueInt64, 8},    {"dbl", ValueDouble, 8},    {"str", ValueText, sizeof(char*)},
    {"", ValueNone, 1},
};

constexpr size_t kRowCount = sizeof kValueTypes / sizeof kValueTypes[0];

} // namespace

const ValueTypeRow& FindValueType(const char* typeName) {
    // The bound leaves out the last row, which is the fallback below and must stay last.
    for (size_t i = 0; i + 1 < kRowCount; ++i)
        if (kValueTypes[i].name[0] == typeName[0] && std::strcmp(kValueTypes[i].name, typeName) == 0)
            return kValueTypes[i];
    return kValueTypes[kRowCount - 1];
}

int64_t LoadInteger(const void* storage, const ValueTypeRow& row) {
    bool isSigned = row.kind == ValueSigned || row.kind == ValueInt64;
    switch (row.width) {
    case 1: {
        uint8_t v;
        std::memcpy(&v, storage, 1);
        // The byte 0xFF reads as -1 for "int8" and as 255 for "uint8".
        return isSigned ? static_cast<int64_t>(static_cast<int8_t>(v)) : v;
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, storage, 2);
        return isSigned ? static_cast<int64_t>(static_cast<int16_t>(v)) : v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, storage, 4);
        return isSigned ? static_cast<int64_t>(static_cast<int32_t>(v)) : v;
    }
    // Any other width reads eight bytes, so storage must hold that many.
    default: {
        int64_t v;
        std::memcpy(&v, storage, 8);
        return v;
    }
    }
}
