// qvcfg show: every persisted setting as the module loads it from a file.
#include "qvcfg/commands.h"
#include "qvcfg/setting_values.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The count of 133 is typed into this text, while the loops below follow the table; a change in
// the table's size has to be repeated here by hand.
const char kHelp[] =
    "usage: qvcfg show FILE [--json]\n"
    "\n"
    "Loads FILE through the module into a zeroed record and prints all 133\n"
    "settings in key-table order as 'key = value', in the file's text forms.\n"
    "Settings that FILE does not set (the module leaves them as they were, so\n"
    "a host keeps its own value) are marked '# not set by the file'.\n"
    "--json prints one JSON object instead, keys in table order.\n";

// How many leading elements of the row the file set: the module gives a set
// element the same value whatever the record held before, so loading into
// a record of zeros and one of 0xFF bytes tells them apart.
int ElementsSet(const std::vector<unsigned char>& zeros, const std::vector<unsigned char>& ones,
                const SettingsKeyRow& row) {
    size_t size = SettingsElementSize(row);
    // Ends up one past the last element that is equal in both records. If a file sets two elements
    // of a four-element array, elements 2 and 3 hold 0x00 bytes in one record and 0xFF in the
    // other, so the result is 2.
    int set = 0;
    for (int i = 0; i < row.elementCount; ++i) {
        // Elements lie back to back from the row's offset: at offset 40 with 4-byte elements,
        // element 2 starts at byte 48.
        size_t at = row.offset + size * static_cast<size_t>(i);
        if (std::memcmp(&zeros[at], &ones[at], size) == 0)
            set = i + 1;
    }
    return set;
}

} // namespace

int CommandShow(const CommandLine& line) {
    if (WantsHelp(line.arguments, kHelp))
        return 0;
    std::string file;
    bool json = false;
    // --json may stand before or after the file name; a second name is refused.
    for (const std::string& a : line.arguments) {
        if (a == "--json")
            json = true;
        else if (file.empty())
            file = a;
        else
            return Fail("show takes one FILE (see qvcfg show --help)");
    }
    if (file.empty())
        return Fail("show needs a FILE (see qvcfg show --help)");
    std::string error;
    if (!CheckSettingsFile(file, true, &error))
        return Fail(error);
    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return 2;
    std::vector<unsigned char> zeros, ones;
    // The same file is loaded twice over opposite fills. The values shown come from zeros; ones
    // serves only the comparison in ElementsSet.
    bool loaded = LoadThroughModule(client, file, 0x00, &zeros, &error) &&
                  LoadThroughModule(client, file, 0xFF, &ones, &error);
    CloseModule(&client);
    if (!loaded)
        return Fail(error);

    // JSON output carries no mark for settings the file leaves out; they appear with the value of
    // their zeroed bytes.
    if (json) {
        std::cout << "{\n";
        for (size_t i = 0; i < kSettingsKeyCount; ++i) {
            const SettingsKeyRow& row = SettingsKeyTable[i];
            // JSON allows no comma after the last member, so the final row ends with a bare line
            // break.
            std::cout << "  \"" << row.key << "\": " << FormatSettingJson(zeros.data(), row)
                      << (i + 1 < kSettingsKeyCount ? ",\n" : "\n");
        }
        std::cout << "}\n";
        return 0;
    }
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        char key[64];
        std::snprintf(key, sizeof key, "%-31s", row.key);
        std::cout << key << " = " << FormatSetting(zeros.data(), row);
        // 0 means that no element came from the file, a smaller number than elementCount that an
        // array was given in part; a fully set row gets no remark.
        int set = ElementsSet(zeros, ones, row);
        if (set == 0)
            std::cout << "  # not set by the file";
        else if (set < row.elementCount)
            std::cout << "  # only " << set << " of " << row.elementCount << " elements set by the file";
        std::cout << "\n";
    }
    return 0;
}
