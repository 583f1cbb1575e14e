// The commands of qvcfg. Each returns the process's exit code: 0 done (for
// check and diff: nothing found), 1 findings or differences, 2 an error,
// which has been reported in one line on standard error.
#pragma once

#include "qvcfg/client/module_client.h"
#include "qvcfg/edit/preset_copy.h"
#include "qvcfg/edit/preset_state.h"

#include <string>
#include <vector>

struct CommandLine {
    std::vector<std::string> arguments; // after the command name
    std::string modulePath;
};

int CommandShow(const CommandLine& line);
int CommandSet(const CommandLine& line);
int CommandCheck(const CommandLine& line);
int CommandDiff(const CommandLine& line);
int CommandInfo(const CommandLine& line);
int CommandGet(const CommandLine& line);
int CommandUnset(const CommandLine& line);
int CommandKeys(const CommandLine& line);
int CommandFmt(const CommandLine& line);
int CommandLsp(const CommandLine& line);

// ---- Shared by the commands --------------------------------------------------

// Reports an error on standard error ("qvcfg: ...") and returns 2.
int Fail(const std::string& message);

// Runs an edit of a preset (set, unset, check --fix, fmt) with the module
// named on the command line and reports its failure; the edit's exit code.
struct PresetEdit;
int RunEditCommand(const CommandLine& line, const PresetEdit& edit);

// Opens the module named on the command line (or the one beside qvcfg).
bool OpenCommandModule(const CommandLine& line, ModuleClient* client);

// A preset read whole, once (so that a folder, FIFO, device or unreadable
// file is refused first, and every load reads the same bytes): the named
// file, or for "-" standard input.
struct ModulePreset {
    std::string name;  // for messages: the path, or "<stdin>"
    std::string bytes; // the whole file
};
bool OpenPreset(const std::string& path, ModulePreset* preset, std::string* error);

// Loads each of count presets read by OpenPreset into its state, through the
// module named on the command line, as a host would; false when the module
// or a load fails, which has been reported then.
bool LoadCommandPresets(const CommandLine& line, const ModulePreset* presets, PresetState* states, int count);

// An argument that is an option: starts with "-" and is not "-" itself.
bool IsOption(const std::string& argument);
// Reports "unknown option 'X' for COMMAND" and returns 2.
int UnknownOption(const std::string& command, const std::string& option);

// Whether args asks for help; prints the text then.
bool WantsHelp(const std::vector<std::string>& args, const char* help);
