// The twelve value type names and what each selects: the width of a value in
// memory, its signedness, its text form and its parse rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum ValueKind {
    ValueUnsigned, // "%u" forms, ParseIntegerText
    ValueSigned,   // "%i" forms, ParseIntegerText
    ValueInt64,    // the value as a double with no decimals, ParseInteger64Text
    ValueDouble,   // ten decimals, decimal text to double
    ValueText,     // the text itself; in memory the address of the text
    ValueNone,     // a name that matches no row
};

struct ValueTypeRow {
    const char* name;
    ValueKind kind;
    size_t width; // bytes of one value or array element
};

// The row of a type name, compared exactly; the last row (ValueNone, width
// 1) for a name that matches none.
const ValueTypeRow& FindValueType(const char* typeName);

// Reads an integer of the row's width and signedness from memory, widened.
int64_t LoadInteger(const void* storage, const ValueTypeRow& row);
// Stores the low bits of value with the row's width (inline: a load stores
// every integer through it).
inline void StoreInteger(void* storage, const ValueTypeRow& row, int64_t value) {
    // Two's complement: the low bytes of the value, in the machine's order.
    uint64_t bits = static_cast<uint64_t>(value);
    uint8_t v8 = static_cast<uint8_t>(bits);
    uint16_t v16 = static_cast<uint16_t>(bits);
    uint32_t v32 = static_cast<uint32_t>(bits);
    switch (row.width) {
    case 1: std::memcpy(storage, &v8, 1); break;
    case 2: std::memcpy(storage, &v16, 2); break;
    case 4: std::memcpy(storage, &v32, 4); break;
    default: std::memcpy(storage, &bits, 8); break;
    }
}
