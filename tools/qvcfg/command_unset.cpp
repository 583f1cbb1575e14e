// qvcfg unset: removes settings from a preset, so the host's values apply.
#include "qvcfg/commands.h"
#include "qvcfg/preset_edit.h"

namespace {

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
    "nothing; exit code 0, or 1 when nothing would change.\n";

} // namespace

// FILE and the keys are told apart by position alone: the first argument other than --dry-run is
// FILE and each later one is a KEY. For "unset a.cfg --dry-run k1 k2", edit holds file a.cfg,
// dryRun set and two changes, in the order typed.
int CommandUnset(const CommandLine& line) {
    if (WantsHelp(line.arguments, kHelp))
        return 0;
    PresetEdit edit;
    edit.unsetMustBeSet = true;
    for (const std::string& a : line.arguments) {
        if (a == "--dry-run") {
            edit.dryRun = true;
        } else if (edit.file.empty()) {
            edit.file = a;
        } else {
            PresetChange change;
            change.unset = true;
            // Keys are resolved while the arguments are still being read, so a misspelt one ends
            // the command before CheckSettingsFile or RunPresetEdit sees FILE.
            change.row = FindSettingRow(a);
            if (!change.row)
                return Fail(UnknownKeyMessage(a));
            edit.changes.push_back(change);
        }
    }
    // Without a KEY there would be nothing to change, so this is refused as a usage error.
    if (edit.file.empty() || edit.changes.empty())
        return Fail("unset needs a FILE and at least one KEY (see qvcfg unset --help)");
    std::string error;
    if (!CheckSettingsFile(edit.file, true, &error))
        return Fail(error);
    return RunPresetEdit(line, edit);
}
