// qvcfg fmt: rewrites presets in the module's own aligned form, line by
// line, through the same verified, locked edit as qvcfg set.
#include "qvcfg/check/check_inputs.h"
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/input_file.h"
#include "qvcfg/edit/preset_edit.h"
#include "qvcfg/edit/preset_format.h"
#include "qvcfg/cli/terminal.h"
#include "qvcfg/text/text_escape.h"
#include "qvcfg/edit/unified_diff.h"

#include <algorithm>

#include <iostream>

namespace {

const char kHelp[] =
    "usage: qvcfg fmt [--check] [--diff] FILE|DIR...\n"
    "\n"
    "Rewrites each line that the module would rewrite without losing any of\n"
    "its text in the aligned form the module writes ('key' padded to 31\n"
    "characters, ' = ', the value, ' #comment'), so that a host's later save\n"
    "of an unchanged record changes as little as the format allows. Every\n"
    "value's text, every comment, every line the module keeps as it is and\n"
    "every line end stay; the lines are laid out as the module writes them\n"
    "(empty lines go, one comes before each section header).\n"
    "Before a file is replaced, the module loads the new content: every\n"
    "setting must load as before. A folder stands for the .cfg and .ini files\n"
    "below it; FILE '-' formats standard input to standard output.\n"
    "\n";

// Kept apart from kHelp so that CommandFmt can put the option list from the command table between
// the two.
const char kExitCodes[] =
    "Exit code 0 when every file is (or now is) formatted, 1 with --check or\n"
    "--diff when one is not, 2 on an error (the other files are still done).\n";

// Standard input: the formatted text on standard output.
int FormatStandardInput(bool check, bool diff) {
    // Standard input has no file to replace, so this path does not use RunEditCommand and no
    // module is opened for it.
    std::string bytes, error;
    if (!ReadPresetFile("-", &bytes, &error))
        return Fail(error);
    // FormatPresetLines changes the lines in place, so the old ones are kept for the diff.
    std::vector<PresetLine> before = SplitPresetLines(bytes);
    std::vector<PresetLine> lines = before;
    bool changed = FormatPresetLines(&lines) > 0;
    // With both options the diff is printed and the short note is not. Without either, the text is
    // written even when nothing changed, because whatever reads the output needs the whole file.
    if (diff && changed)
        std::cout << UnifiedDiff(before, lines, kStandardInputName, kStandardInputName);
    else if (!check && !diff)
        WriteExactBytes(JoinPresetLines(lines));
    else if (check && changed)
        std::cerr << "qvcfg: " << kStandardInputName << ": not formatted\n";
    return (check || diff) && changed ? 1 : 0;
}

} // namespace

int CommandFmt(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("fmt") + "\n" + kExitCodes).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("fmt", line.arguments, &parsed))
        return 2;
    bool check = parsed.Has("--check"), diff = parsed.Has("--diff");
    const std::vector<std::string>& named = parsed.operands;
    if (named.empty())
        return Fail("fmt needs a FILE or DIR (see qvcfg fmt --help)");
    std::vector<CheckInput> inputs;
    for (const std::string& argument : named)
        AddCheckInput(argument, &inputs);
    // Keeps the worst result so far: 0, 1, 2 in rising order. A failed input therefore does not
    // stop the loop, and a later success does not hide it.
    int exitCode = 0;
    for (const CheckInput& input : inputs) {
        int result = 0;
        std::string error;
        if (!input.error.empty()) {
            result = Fail(EscapeControls(input.path) + ": " + input.error);
        } else if (input.path == "-") {
            result = FormatStandardInput(check, diff);
        } else if (!CheckSettingsFile(input.path, true, &error)) {
            result = Fail(error);
        } else {
            PresetEdit edit;
            edit.file = input.path;
            // Both options only look, so neither may replace the file.
            edit.dryRun = check || diff;
            edit.printDiff = diff;
            // Formats the lines the edit passes in, not a copy read earlier, so the result fits
            // what the file holds at that time. The second argument is left untouched.
            edit.rewriteLines = [](std::vector<PresetLine>* lines, LineRewrite*) { FormatPresetLines(lines); };
            // A dry run exits 0 when it would change the file, 1 when not.
            result = RunEditCommand(line, edit);
            // The two codes are swapped to fit the meaning in fmt: a file that would change comes
            // back as 0 and ends as 1, "not formatted". An error stays 2.
            if (edit.dryRun && result != 2) {
                result = result == 0 ? 1 : 0;
                // With --diff the printed diff already names the file, so the note is for --check
                // alone.
                if (result == 1 && check && !diff)
                    std::cerr << "qvcfg: " << EscapeControls(input.path) << ": not formatted\n";
            }
        }
        exitCode = std::max(exitCode, result);
    }
    return exitCode;
}
