// Edits of a preset that change only what was asked: set, unset and
// set --from-json all end here.
//
// Under the module's save lock, the file is read whole and refused when the
// format cannot carry what it holds; the named keys' lines are changed,
// removed or added (preset_lines.h) and everything else is kept byte for
// byte. Before the new content is put in place, the module loads it: each
// named key must read back as given and every other setting as before.
// Only then is the file replaced, in one step, or with --dry-run the change
// printed as a unified diff instead.
#pragma once

#include "qvcfg/client/module_client.h"
#include "qvcfg/edit/preset_lines.h"
#include "qvcfg/edit/setting_values.h"

#include <functional>
#include <string>
#include <vector>

struct PresetChange {
    const SettingsKeyRow* row = nullptr;
    bool unset = false;                  // remove the key's lines
    std::vector<SettingElement> elements; // the leading elements to set
};

// Reads "KEY=VALUE" as a person types it: a known key and a value wholly of
// its type and range, without empty list slots, that the file's text form
// holds exactly. False with a one-line reason.
bool ParseAssignment(const std::string& text, PresetChange* change, std::string* error);

// Whether every element survives the file's text form (a "dbl" is written
// with ten decimals); false with a reason naming the key.
bool ElementsReadBack(const PresetChange& change, std::string* error);

// Whether no key is named twice (set f k=1 k=2, unset f k k, a JSON object
// with a key twice); false with "KEY: given twice".
bool EachKeyOnce(const std::vector<PresetChange>& changes, std::string* error);

// Edits of whole lines (check --fix, fmt), made on the lines read under the
// lock before the key changes. A rewrite may add key changes of its own, and
// readings: what the module must load for a key once its lines are
// rewritten (a renamed key, a key moved into the section), checked like the
// value of a named key; every key without a change or a reading must load
// as before.
struct LineRewrite {
    std::vector<PresetChange> changes;
    std::vector<PresetChange> readings;
};
using LineRewriter = std::function<void(std::vector<PresetLine>* lines, LineRewrite* rewrite)>;

struct PresetEdit {
    std::string file;
    std::vector<PresetChange> changes;
    bool dryRun = false;
    bool printDiff = true;       // with dryRun: the diff goes to standard output
    bool unsetMustBeSet = false; // unset: a key the file does not set is an error (exit 1)
    LineRewriter rewriteLines;   // optional
    bool rewriteTakesMark = false; // the rewrite removes a byte-order mark, so a file with one is taken
};

// Why an edit failed, in one line that qvcfg reports after "qvcfg: ".
struct PresetEditFailure {
    bool raised = false;
    std::string message;
};

// Whether the edit's file can be reached at all: its folder exists and the
// module can be given its name; false with the reason. Asked before the
// module is opened, so that these reasons come first.
bool PresetEditReachable(const PresetEdit& edit, std::string* error);

// Runs the edit (of a file PresetEditReachable accepted) with the module
// client has open; returns the exit code (0 done, 1 nothing to change on a
// dry run or a key to unset that is not set, 2 an error). A failure (exit
// code 2, or 1 for a key to unset that is not set) comes back in *failure
// for the caller to report; nothing of it is printed here.
int RunPresetEdit(const ModuleClient& client, const PresetEdit& edit, PresetEditFailure* failure);
