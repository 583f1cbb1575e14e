// qvcfg unset: removes settings from a preset, so the host's values apply.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/preset_edit.h"

namespace {

// The closing empty line separates this text from the options that CommandUnset appends.
const char kHelp[] =
    "usage: qvcfg unset FILE [--dry-run] KEY...\n"
    "\n"
    "Removes the lines that set each KEY from the [ZOD IZE Settings] sections\n"
    "of FILE (every copy of it), so that the module leaves the setting as the\n"
    "host has it. Every other byte of FILE stays as it is. Before FILE is\n"
    "replaced, the module loads the new content and must find each KEY unset\n"
    "and every other setting as before.\n"
    "\n"
    "Exit code 0 when done; 1, with FILE untouched, when FILE does not set one\n"
    "of the keys; 2 on an error (unknown key, FILE missing or unreadable, or\n"
    "refused as set refuses it).\n"
    "--dry-run prints the unified diff that unset would apply and writes\n"
    "nothing; exit code 0, or 1 when nothing would change.\n"
    "\n";

} // namespace

// Builds one removal per KEY and hands them all to RunEditCommand together, so an unknown key
// anywhere in the list stops the command before the file is edited.
int CommandUnset(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("unset")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("unset", line.arguments, &parsed))
        return 2;
    PresetEdit edit;
    // Asks for the behaviour the help promises: exit code 1, with FILE untouched, when one of the
    // keys is not set in it.
    edit.unsetMustBeSet = true;
    edit.dryRun = parsed.Has("--dry-run");
    // One test covers both a missing FILE and a missing KEY, and makes operands[0] below valid.
    if (parsed.operands.size() < 2)
        return Fail("unset needs a FILE and at least one KEY (see qvcfg unset --help)");
    edit.file = parsed.operands[0];
    for (size_t i = 1; i < parsed.operands.size(); ++i) {
        const std::string& key = parsed.operands[i];
        PresetChange change;
        change.unset = true;
        // A removal carries only the row and the unset mark, no value. The row is null for an
        // unknown key and must be checked before the change is stored.
        change.row = FindSettingRow(key);
        if (!change.row)
            return Fail(UnknownKeyMessage(key));
        edit.changes.push_back(change);
    }
    std::string twice;
    // Naming a key twice is refused, as in set.
    if (!EachKeyOnce(edit.changes, &twice))
        return Fail(twice);
    if (edit.file == "-")
        return Fail("unset changes a file in place, so its FILE cannot be '-' (standard input)");
    std::string error;
    if (!CheckSettingsFile(edit.file, true, &error))
        return Fail(error);
    return RunEditCommand(line, edit);
}
