// qvcfg diff: the settings whose loaded values differ between two files.
#include "qvcfg/commands.h"
#include "qvcfg/setting_values.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const char kHelp[] =
    "usage: qvcfg diff A B\n"
    "\n"
    "Loads A and B through the module, each into a zeroed record, and prints\n"
    "one line per setting whose values differ: 'key  A-value | B-value'.\n"
    "Exit code 0 when the files load the same, 1 when they differ.\n";

} // namespace

// Compares what the module makes of the two files, not their text, so differences in comments or
// layout do not count.
int CommandDiff(const CommandLine& line) {
    if (WantsHelp(line.arguments, kHelp))
        return 0;
    if (line.arguments.size() != 2)
        return Fail("diff takes two files (see qvcfg diff --help)");
    std::string error;
    for (const std::string& file : line.arguments)
        if (!CheckSettingsFile(file, true, &error))
            return Fail(error);
    ModuleClient client;
    // OpenCommandModule has already printed the reason, so only the exit code is left to give.
    if (!OpenCommandModule(line, &client))
        return 2;
    std::vector<unsigned char> a, b;
    // Both records start from zero, so a setting missing from one file equals an explicit zero in
    // the other. If A fails, B is not loaded and error still speaks of A.
    bool loaded = LoadThroughModule(client, line.arguments[0], 0, &a, &error) &&
                  LoadThroughModule(client, line.arguments[1], 0, &b, &error);
    // Closed before the result is tested, so both outcomes release the module; the records are
    // this command's own memory and outlive it.
    CloseModule(&client);
    if (!loaded)
        return Fail(error);
    int differences = 0;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        if (std::memcmp(&a[row.offset], &b[row.offset], RowBytes(row)) == 0)
            continue;
        char key[64];
        std::snprintf(key, sizeof key, "%-31s", row.key);
        std::cout << key << " " << FormatSetting(a.data(), row) << " | " << FormatSetting(b.data(), row) << "\n";
        ++differences;
    }
    return differences ? 1 : 0;
}
