// qvcfg show: every persisted setting as the module loads it from a file.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/preset_json.h"
#include "qvcfg/edit/preset_state.h"

#include <cstdio>
#include <iostream>

namespace {

// The count of 133 is plain text, whereas CommandShow prints whatever rows SettingsKeyTable has; a
// change to that table needs a change here.
const char kHelp[] =
    "usage: qvcfg show FILE [--json]\n"
    "\n"
    "Loads FILE through the module into a zeroed record and prints all 133\n"
    "settings in key-table order as 'key = value', in the file's text forms.\n"
    "Settings that FILE does not set (the module leaves them as they were, so\n"
    "a host keeps its own value) are marked '# not set by the file'.\n"
    "--json prints one JSON object instead: the file's name and, for each\n"
    "key in table order, its value, whether the file sets it and, for a list,\n"
    "how many of its elements; 'qvcfg set FILE --from-json' takes the same\n"
    "form:\n"
    "  {\"file\": \"p.cfg\", \"settings\": {\n"
    "    \"profile_id\": {\"value\": 77, \"set\": true},\n"
    "    \"max_frame_size\": {\"value\": [1000, 2000, 0, 0], \"set\": true, \"elements_set\": 2},\n"
    "    ...}}\n"
    "An integer is a JSON number without a fraction; a decimal always has a\n"
    "fraction or an exponent (25.0, 1e-05), and the values JSON has no number\n"
    "for are the strings \"inf\", \"-inf\" and \"nan\".\n"
    "FILE '-' reads standard input.\n"
    "\n";

} // namespace

int CommandShow(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("show")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("show", line.arguments, &parsed))
        return 2;
    bool json = parsed.Has("--json");
    if (parsed.operands.size() > 1)
        return Fail("show takes one FILE (see qvcfg show --help)");
    if (parsed.operands.empty())
        return Fail("show needs a FILE (see qvcfg show --help)");
    const std::string& file = parsed.operands[0];
    std::string error;
    ModulePreset preset;
    // Reading and loading are separate steps: this one hands its error back to be reported here,
    // while LoadCommandPresets has already reported its own, so that failure returns 2 without a
    // second message.
    if (!OpenPreset(file, &preset, &error))
        return Fail(error);
    PresetState state;
    // The count of 1 lets the two single objects stand for arrays of one element.
    if (!LoadCommandPresets(line, &preset, &state, 1))
        return 2;

    if (json) {
        std::cout << PresetJson(preset.name, state);
        return 0;
    }
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        char key[64];
        // Pads the key to 31 columns so that the '=' signs line up. A longer key only pushes its
        // own '=' to the right, up to the 63 characters the buffer holds.
        std::snprintf(key, sizeof key, "%-31s", row.key);
        // Prints the full elementCount even when the file sets fewer; the marks below tell which
        // values did not come from the file.
        std::cout << key << " = " << FormatElements(state.zeros.data(), row, row.elementCount);
        // Three cases: 0 marks the whole setting as not set, a count below elementCount marks a
        // partly set list, and a full count adds no mark. A list of four with two given ends in '#
        // only 2 of 4 elements set by the file'.
        int set = ElementsSet(state, row);
        if (set == 0)
            std::cout << "  # not set by the file";
        else if (set < row.elementCount)
            std::cout << "  # only " << set << " of " << row.elementCount << " elements set by the file";
        std::cout << "\n";
    }
    return 0;
}
