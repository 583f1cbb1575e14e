// qvcfg set: changes the named settings of a preset, and only their lines.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/preset_json.h"
#include "qvcfg/edit/preset_edit.h"

namespace {

// The text ends with an empty line because CommandSet appends the block from OptionsHelp straight
// after it. That block follows the option table, but the usage lines here are plain text and must
// be kept in step with it by hand.
const char kHelp[] =
    "usage: qvcfg set FILE [--dry-run] KEY=VALUE...\n"
    "       qvcfg set FILE [--dry-run] --from-json JSON|JSON-FILE|-\n"
    "\n"
    "Changes the named settings in FILE (created when missing) and nothing\n"
    "else. Rewritten: the value text of each named key on the line the module\n"
    "reads it from, between the '=' and the comment; a key the file lacks is\n"
    "added at the end of the first [ZOD IZE Settings] section ('key = value'\n"
    "aligned as the module writes it), or with a new section at the end.\n"
    "Not rewritten: every other byte - other keys, whether set or not (the\n"
    "host's defaults keep applying), comments, blank lines, the key's letter\n"
    "case, line ends (an LF file stays LF) and the frame rate's text.\n"
    "\n"
    "Every value must be wholly a number of its key's type and range (for a\n"
    "decimal, a finite one: a settings file holds no nan or inf). A decimal\n"
    "is written with ten digits after the point where they hold it, else in\n"
    "the shortest text that reads back exactly (25.00000000001, 1e-320); a\n"
    "list is given as the file\n"
    "writes it, {1,2,3}, without empty slots and with at most as many elements\n"
    "as the field holds (the elements the file sets beyond them stay). Before\n"
    "FILE is replaced, the module loads the new content: each named key must\n"
    "read back as given and every other setting as before. A set that changes\n"
    "nothing writes nothing. FILE is replaced in one step, under a lock that\n"
    "makes concurrent edits wait for each other.\n"
    "\n"
    "Refused, with exit code 2 and FILE untouched: unknown keys, bad values, a\n"
    "FILE that cannot be read whole, that starts with a byte-order mark, or\n"
    "that holds UTF-16 text or a zero byte.\n"
    "\n"
    "--from-json applies an object of the form 'qvcfg show FILE --json'\n"
    "prints (the argument itself when it starts with '{' or '[', else read from\n"
    "the file it names, or standard input for '-'): each member\n"
    "of \"settings\" sets its \"value\" (the first \"elements_set\" elements\n"
    "of a list), a member with \"set\": false or the value null removes the\n"
    "key; a bare value also sets it. All members are checked before anything\n"
    "is written: all of them are applied, or none.\n"
    "\n"
    "--dry-run prints the unified diff that set would apply and writes\n"
    "nothing; exit code 0, or 1 when nothing would change.\n"
    "\n";

} // namespace

// Gathers the changes from either KEY=VALUE operands or one JSON object into a single PresetEdit,
// then leaves the file work to RunEditCommand. Each check before that returns 2, so a wrong
// argument ends the command before the edit starts.
int CommandSet(const CommandLine& line) {
    // Help is answered before parsing because ParseArguments skips --help without a word; 'qvcfg
    // set --help' would otherwise end in the complaint about a missing FILE.
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("set")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("set", line.arguments, &parsed))
        return 2;
    PresetEdit edit;
    edit.dryRun = parsed.Has("--dry-run");
    // Values returns one entry per use, so a repeated --from-json shows up as a size above 1,
    // which Has could not tell.
    std::vector<std::string> jsons = parsed.Values("--from-json");
    if (jsons.size() > 1)
        return Fail("--from-json takes one JSON text, file or '-' (see qvcfg set --help)");
    // Kept apart from the text itself, since '--from-json=' gives an empty string and still counts
    // as given.
    bool fromJson = !jsons.empty();
    std::string json = fromJson ? jsons[0] : std::string();
    if (!parsed.operands.empty())
        edit.file = parsed.operands[0];
    // The first operand is FILE and the rest are assignments: 'p.cfg a=1 b=2' leaves a=1 and b=2.
    // Without operands the offset must be 0, as begin() + 1 would lie past the end.
    std::vector<std::string> assignments(parsed.operands.begin() + (parsed.operands.empty() ? 0 : 1),
                                         parsed.operands.end());
    if (edit.file.empty() || (assignments.empty() && !fromJson))
        return Fail("set needs a FILE and at least one KEY=VALUE or --from-json (see qvcfg set --help)");
    if (fromJson && !assignments.empty())
        return Fail("set takes KEY=VALUE or --from-json, not both (see qvcfg set --help)");
    if (edit.file == "-")
        return Fail("set changes a file in place, so its FILE cannot be '-' (standard input)");
    std::string error;
    // unset passes true here: it needs an existing FILE, while set may create one.
    if (!CheckSettingsFile(edit.file, false, &error))
        return Fail(error);

    // Every change is checked before the file is read.
    if (fromJson) {
        if (!ChangesFromJson(json, &edit.changes, &error))
            return Fail(error);
    }
    // Does nothing after --from-json, because the two forms were found not to be mixed above. A
    // bad assignment drops the earlier ones too, as they only wait in edit.changes.
    for (const std::string& a : assignments) {
        PresetChange change;
        if (!ParseAssignment(a, &change, &error))
            return Fail(error);
        edit.changes.push_back(change);
    }
    std::string twice;
    // Runs once the list is complete, so one check covers both forms; 'a=1 a=2' is refused instead
    // of one value quietly winning.
    if (!EachKeyOnce(edit.changes, &twice))
        return Fail(twice);
    return RunEditCommand(line, edit);
}
