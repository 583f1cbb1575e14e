// qvcfg get: one setting as the module reads it from a preset.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/preset_state.h"

#include <iostream>

namespace {

// The exit codes are part of the interface: a script tells an unset key (1) from a failure (2) by
// them, as an unset key prints nothing.
const char kHelp[] =
    "usage: qvcfg get FILE KEY\n"
    "\n"
    "Prints the value the module loads for KEY from FILE, in the file's text\n"
    "form, on one line: 40, 29.9700299700 (the exact rate a load makes of\n"
    "29.97), {1000,2000} (a list shows the elements FILE sets).\n"
    "Exit code 0 when FILE sets KEY, 1 (nothing printed) when it does not,\n"
    "so that the host's value applies; 2 on an error.\n"
    "FILE '-' reads standard input.\n"
    "\n";

} // namespace

int CommandGet(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("get")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("get", line.arguments, &parsed))
        return 2;
    if (parsed.operands.size() != 2)
        return Fail("get takes a FILE and a KEY (see qvcfg get --help)");
    const std::string& file = parsed.operands[0];
    const std::string& key = parsed.operands[1];
    // The key is looked up before the file is opened or the module loaded, so a mistyped key is
    // reported even when the file is missing.
    const SettingsKeyRow* row = FindSettingRow(key);
    if (!row)
        return Fail(UnknownKeyMessage(key));
    std::string error;
    ModulePreset preset;
    if (!OpenPreset(file, &preset, &error))
        return Fail(error);
    PresetState state;
    if (!LoadCommandPresets(line, &preset, &state, 1))
        return 2;
    // How many elements the file sets, counted from the front. With 0 the buffer holds no value
    // from the file, so nothing may be printed. Otherwise exactly this many are formatted: 2 set
    // elements of a longer list print as two.
    int set = ElementsSet(state, *row);
    if (set == 0)
        return 1;
    std::cout << FormatElements(state.zeros.data(), *row, set) << "\n";
    return 0;
}
