/*
 * Holds the steps that the commands share: reporting an error, answering a help request, opening
 * the module and loading presets through it. A command first reads its files into ModulePreset
 * with OpenPreset, then passes them to LoadCommandPresets, which opens the module, fills one
 * PresetState per preset and closes the module again. OpenPreset hands its error text back, while
 * OpenCommandModule and LoadCommandPresets print theirs through Fail, so their callers only return
 * 2.
 */
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/input_file.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/text/text_escape.h"
#include "qvcfg/text/wide_path.h"

#include <filesystem>
#include <iostream>
#include <system_error>

// Returns the exit code for errors, so that a command can report and leave with "return
// Fail(...)".
int Fail(const std::string& message) {
    // File names and keys come from the user: a control character in them
    // must neither reach the terminal nor start a line of its own.
    std::cerr << "qvcfg: " << EscapeControls(message) << "\n";
    return 2;
}

// The search ends at "--", so a file named "-h" can still be given after it.
bool WantsHelp(const std::vector<std::string>& args, const char* help) {
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h") {
            std::cout << help;
            return true;
        }
    }
    return false;
}

// On success the caller owns the open client and must pass it to CloseModule.
bool OpenCommandModule(const CommandLine& line, ModuleClient* client) {
    std::string error;
    if (line.modulePath.empty()) {
        std::string path = DefaultModulePath();
        if (OpenModule(path, client, &error))
            return true;
        // Without a folder to look in there is no path to name.
        std::string message = "cannot load the module" + (path.empty() ? "" : " " + path) + ": " + error;
        // Not there at all: say everywhere qvcfg looked.
        std::error_code ec;
        std::vector<std::string> candidates = DefaultModuleCandidates();
        // The places are listed only when the file is missing. If it exists but does not load, the
        // error alone tells more.
        if (!candidates.empty() && !std::filesystem::exists(FileSystemPath(path), ec)) {
            std::string tried;
            for (const std::string& candidate : candidates)
                tried += (tried.empty() ? "" : ", ") + candidate;
            message += " (looked for " + tried + "; name one with --module PATH)";
        }
        Fail(message);
        return false;
    }
    if (!OpenModule(line.modulePath, client, &error)) {
        Fail("cannot load the module " + line.modulePath + ": " + error);
        return false;
    }
    return true;
}

bool OpenPreset(const std::string& path, ModulePreset* preset, std::string* error) {
    preset->name = PresetDisplayName(path);
    if (path != "-" && !CheckSettingsFile(path, false, error))
        return false;
    return ReadPresetFile(path, &preset->bytes, error);
}

// Both arrays must hold count elements. Loading stops at the first failure, so the states may be
// used only when this returns true.
bool LoadCommandPresets(const CommandLine& line, const ModulePreset* presets, PresetState* states, int count) {
    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return false;
    std::string error;
    bool loaded = true;
    for (int i = 0; i < count && loaded; ++i)
        loaded = LoadPresetBytes(client, presets[i].name, presets[i].bytes, &states[i], &error);
    CloseModule(&client);
    if (!loaded)
        Fail(error);
    return loaded;
}

// A lone "-" means standard input, hence the test for more than one character.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

int UnknownOption(const std::string& command, const std::string& option) {
    return Fail("unknown option '" + option + "' for " + command + " (see qvcfg " + command + " --help)");
}
