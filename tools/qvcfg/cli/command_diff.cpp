// qvcfg diff: the settings that load differently from two presets.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/edit/preset_state.h"
#include "settings/settings_key_table_hosts.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Scripts rely on the line form, the null for an unset value and the exit codes given here, so a
// change to the output in CommandDiff must be made here too.
const char kHelp[] =
    "usage: qvcfg diff A B [--json]\n"
    "\n"
    "Loads A and B through the module and prints, under a header that names\n"
    "both files ('--- A' and '+++ B'), one line per setting that loads\n"
    "differently: 'key  A-value | B-value'. A setting a file does not set\n"
    "shows as 'not set' (the host's value applies), which differs from every\n"
    "value, 0 included. For a list only the elements that differ are shown,\n"
    "each with its index: 'max_frame_size[2]  3 | 9'.\n"
    "--json prints one object instead: {\"a\": A, \"b\": B, \"differences\":\n"
    "[{\"key\": ..., \"index\": ..., \"a\": ..., \"b\": ...}, ...]}, with null for\n"
    "'not set', \"index\" for list elements only, numbers as show --json\n"
    "writes them.\n"
    "Exit code 0 when the files load the same, 1 when they differ.\n"
    "Either file may be '-', standard input.\n"
    "\n";

// One side of a difference: an element, or nothing when the file leaves it.
struct Side {
    // When false, value is only what the state's buffer holds at that place and must not be shown.
    // Text and Json test this first.
    bool set;
    SettingElement value;
};

// elementsSet: how many of the row's elements the file sets (ElementsSet).
Side SideOf(const PresetState& state, const SettingsKeyRow& row, int index, int elementsSet) {
    // A file sets the elements of a list from the front, so a count is enough: with 2 set, indexes
    // 0 and 1 are set and index 2 is not.
    return {index < elementsSet, ReadElement(state.zeros.data(), row, index)};
}

// Decides whether an element is left out of the output. Being set is compared before the value, so
// a 0 that is written in one file differs from an element that the other leaves out, though both
// may hold the same bytes.
bool SameSide(const PresetState& a, const PresetState& b, const SettingsKeyRow& row, int index, int setInA,
              int setInB) {
    bool setA = index < setInA, setB = index < setInB;
    if (setA != setB)
        return false;
    size_t size = SettingsElementSize(row);
    // The byte position of the element: for 4-byte elements, index 2 lies 8 bytes after the row's
    // offset.
    size_t at = row.offset + size * static_cast<size_t>(index);
    // When neither file sets the element the two sides are the same, whatever the buffers hold.
    return !setA || std::memcmp(&a.zeros[at], &b.zeros[at], size) == 0;
}

std::string Text(const SettingsKeyRow& row, int index, const Side& side) {
    return side.set ? FileElementText(row, index, side.value) : "not set";
}

std::string Json(const SettingsKeyRow& row, const Side& side) {
    return side.set ? JsonElement(row, side.value) : "null";
}

} // namespace

int CommandDiff(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("diff")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("diff", line.arguments, &parsed))
        return 2;
    std::vector<std::string> files = parsed.operands;
    bool json = parsed.Has("--json");
    if (files.size() != 2)
        return Fail("diff takes two files (see qvcfg diff --help)");
    if (files[0] == "-" && files[1] == "-")
        return Fail("diff reads standard input for one file only");
    std::string error;
    ModulePreset presets[2];
    // The second file is opened only if the first one was, so error holds the message of the first
    // failure.
    bool opened = OpenPreset(files[0], &presets[0], &error) && OpenPreset(files[1], &presets[1], &error);
    if (!opened)
        return Fail(error);
    PresetState states[2];
    // The failure has already been printed, so only the exit code is left to give.
    if (!LoadCommandPresets(line, presets, states, 2))
        return 2;
    const PresetState& a = states[0];
    const PresetState& b = states[1];
    // Named as given, standard input as "<stdin>".
    files = {presets[0].name, presets[1].name};

    // Both forms are built in the same pass and only one is printed. The exit code depends on
    // text, so text must be filled with --json as well.
    std::string text, entries;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        // If A sets 2 elements of a list and B sets 3, the first two are compared by value and the
        // third shows as "not set" against B's value.
        int setInA = ElementsSet(a, row), setInB = ElementsSet(b, row);
        for (int i = 0; i < row.elementCount; ++i) {
            if (SameSide(a, b, row, i, setInA, setInB))
                continue;
            bool list = row.elementCount > 1;
            Side sa = SideOf(a, row, i, setInA), sb = SideOf(b, row, i, setInB);
            char key[96];
            std::string name = std::string(row.key) + (list ? "[" + std::to_string(i) + "]" : "");
            // Names are padded to 31 characters so that the values line up. A longer name pushes
            // its values to the right, and the buffer cuts it only after 95 characters.
            std::snprintf(key, sizeof key, "%-31s", name.c_str());
            text += std::string(key) + " " + Text(row, i, sa) + " | " + Text(row, i, sb) + "\n";
            // The separator goes before each entry, a line break for the first and a comma for the
            // later ones, so no comma is left at the end. The empty list is closed on the same
            // line as "[]".
            entries += std::string(entries.empty() ? "\n" : ",\n") + "    {\"key\": " + JsonQuote(row.key) +
                       (list ? ", \"index\": " + std::to_string(i) : "") + ", \"a\": " + Json(row, sa) +
                       ", \"b\": " + Json(row, sb) + "}";
        }
    }
    if (json)
        std::cout << "{\n  \"a\": " << JsonFileName(files[0]) << ",\n  \"b\": " << JsonFileName(files[1])
                  << ",\n  \"differences\": [" << entries << (entries.empty() ? "]\n}\n" : "\n  ]\n}\n");
    else if (!text.empty())
        std::cout << "--- " << files[0] << "\n+++ " << files[1] << "\n" << text;
    // In text form equal files print nothing at all, not even the header, and the exit code alone
    // gives the answer.
    return text.empty() ? 0 : 1;
}
