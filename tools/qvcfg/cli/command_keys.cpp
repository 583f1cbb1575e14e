// qvcfg keys: the key table as a schema for scripts and editors.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/setting_values.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The number of settings is written out here, while the output follows SettingsKeyTable, so a
// change to the table must be repeated in this text.
const char kHelp[] =
    "usage: qvcfg keys [--json]\n"
    "\n"
    "Prints the 133 settings of [ZOD IZE Settings] in the order the module\n"
    "writes them: key, type (int, byte or dbl), element count (1 for a\n"
    "scalar), the range of values that the text form accepts, and the byte\n"
    "offset of the field in EncoderSettings. --json prints a JSON array of\n"
    "objects {\"key\", \"type\", \"elements\", \"min\", \"max\", \"offset\"}.\n"
    "\n";

// What the text form of each type accepts: one row per type name.
struct TypeRange {
    const char* typeName;
    const char* text; // the range as the table shows it
    const char* min;  // as JSON numbers
    const char* max;
};

// The type names must match those in SettingsKeyTable exactly, as RangeOf compares them as
// strings. A new type in that table needs a row here, or it is shown with the range of int.
const TypeRange kTypeRanges[] = {
    {"int", "-2147483648..2147483647", "-2147483648", "2147483647"},
    {"byte", "0..255", "0", "255"},
    {"dbl", "finite decimal", "-1.7976931348623157e308", "1.7976931348623157e308"},
};

const TypeRange& RangeOf(const SettingsKeyRow& row) {
    for (const TypeRange& range : kTypeRanges)
        if (std::strcmp(range.typeName, row.typeName) == 0)
            return range;
    return kTypeRanges[0]; // the table holds the three types only
}

} // namespace

int CommandKeys(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("keys")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("keys", line.arguments, &parsed))
        return 2;
    if (!parsed.operands.empty())
        return Fail("keys takes no FILE (see qvcfg keys --help)");
    // The JSON form returns on its own, so the code after it deals with the plain table only.
    bool json = parsed.Has("--json");
    if (json) {
        std::cout << "[\n";
        for (size_t i = 0; i < kSettingsKeyCount; ++i) {
            const SettingsKeyRow& row = SettingsKeyTable[i];
            const TypeRange& range = RangeOf(row);
            // Keys and type names are written without escaping, so the table must not hold a quote
            // or a backslash in them. The comma is left out after the last row, as JSON allows
            // none there.
            std::cout << "  {\"key\": \"" << row.key << "\", \"type\": \"" << row.typeName
                      << "\", \"elements\": " << row.elementCount << ", \"min\": " << range.min
                      << ", \"max\": " << range.max << ", \"offset\": " << row.offset << "}"
                      << (i + 1 < kSettingsKeyCount ? ",\n" : "\n");
        }
        std::cout << "]\n";
        return 0;
    }
    // A row takes 78 characters when the fields keep to their widths, so 160 leaves room, and
    // snprintf would cut a longer one. The range column is 23 wide because the text for int, the
    // longest, has 11 + 2 + 10 characters.
    char text[160];
    std::snprintf(text, sizeof text, "%-31s %-4s %8s  %-23s %6s\n", "key", "type", "elements", "range", "offset");
    std::cout << text;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        // The widths must stay the same as in the header line above. The casts give the variable
        // arguments the types that %d and %u expect, whatever integer types the row uses.
        std::snprintf(text, sizeof text, "%-31s %-4s %8d  %-23s %6u\n", row.key, row.typeName,
                      static_cast<int>(row.elementCount), RangeOf(row).text, static_cast<unsigned>(row.offset));
        std::cout << text;
    }
    return 0;
}
