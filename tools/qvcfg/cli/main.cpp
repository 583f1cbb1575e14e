// qvcfg: shows, checks, changes and compares encoder settings files through
// the configuration module, exactly as the module reads and writes them.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/text/text_escape.h"

#include "qvcfg/text/wide_path.h"

#include "version/qv_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <shellapi.h>
#include <windows.h>
#endif

namespace {

// qvcfg --help, from the table of commands and options.
std::string Usage() {
    return "usage: qvcfg [--module PATH] COMMAND [ARGS...]\n\n" + CommandsHelp() +
           "\nFILE '-' reads standard input (show, get, check, diff); '--' ends the\n"
           "options of every command.\n\n" +
           OptionsHelp("") + "\nExit codes: 0 done, 1 findings (check) or differences (diff), 2 error.\n";
}

struct CommandHandler {
    const char* name;
    int (*run)(const CommandLine&);
};

// Each command of the table and the function that runs it.
const CommandHandler kHandlers[] = {
    {"show", CommandShow}, {"set", CommandSet},   {"check", CommandCheck}, {"diff", CommandDiff},
    {"keys", CommandKeys}, {"info", CommandInfo}, {"get", CommandGet},     {"unset", CommandUnset},
    {"fmt", CommandFmt},
    {"lsp", CommandLsp},
};

const CommandHandler* FindCommand(const std::string& name) {
    for (const CommandHandler& handler : kHandlers)
        if (name == handler.name && FindCommandRow(name))
            return &handler;
    return nullptr;
}

int UnknownCommand(const std::string& name) {
    std::vector<std::string> names;
    for (size_t i = 0; i < kCommandCount; ++i)
        names.push_back(kCommandTable[i].name);
    std::string nearest = NearestName(name, names);
    return Fail("unknown command '" + name + "'" + (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") +
                " (see qvcfg --help)");
}

int UnknownGlobalOption(const std::string& option) {
    std::vector<std::string> names;
    for (size_t i = 0; i < kOptionCount; ++i)
        if (!*kOptionTable[i].command && !kOptionTable[i].hidden)
            names.push_back(kOptionTable[i].longName);
    std::string nearest = NearestName(option.substr(0, option.find('=')), names);
    return Fail("unknown option '" + option + "'" + (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") +
                " (see qvcfg --help)");
}

int Generate(const std::string& what) {
    if (what == "complete-bash")
        std::cout << BashCompletion();
    else if (what == "man")
        std::cout << ManualPage();
    else
        return Fail("--generate takes complete-bash or man");
    return 0;
}

int PrintVersion(const CommandLine& line) {
    std::cout << "qvcfg " QV_MODULE_VERSION_TEXT "\n";
    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return 2;
    char version[QV_INFO_MAX_BYTES + 1] = {}; // the items carry no terminator
    bool known = client.info(QV_INFO_VERSION, version) == 0;
    std::cout << "module " << (known ? version : "<version not available>") << " (" << client.path << ")\n";
    CloseModule(&client);
    return 0;
}

// Output that could not be written is a failure, whatever the command did:
// a full disk or a closed pipe must not look like success.
int FinishOutput(int exitCode) {
    errno = 0;
    std::cout.flush();
    bool failed = !std::cout.good();
    failed = std::fflush(stdout) != 0 || std::ferror(stdout) || failed;
    int code = errno;
    if (failed) {
        Fail(std::string("cannot write all output to standard output") +
             (code ? ": " + std::string(std::strerror(code)) : ""));
        return 2;
    }
    return exitCode;
}

} // namespace

static int Run(const std::vector<std::string>& argv) {
    CommandLine line;
    const CommandHandler* command = nullptr;
    bool version = false;
    const size_t argc = argv.size();
    for (size_t i = 1; i < argc; ++i) {
        const std::string& a = argv[i];
        if (a == "--module") {
            if (i + 1 >= argc)
                return Fail("--module needs a path");
            line.modulePath = argv[++i];
        } else if (a.compare(0, 9, "--module=") == 0) {
            line.modulePath = a.substr(9);
            if (line.modulePath.empty())
                return Fail("--module needs a path");
        } else if (command) {
            line.arguments.push_back(a);
        } else if (a == "--help" || a == "-h") {
            std::cout << Usage();
            return 0;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--generate" || a.compare(0, 11, "--generate=") == 0) {
            if (a == "--generate" && i + 1 >= argc)
                return Fail("--generate takes complete-bash or man");
            return Generate(a == "--generate" ? argv[++i] : a.substr(11));
        } else if (IsOption(a)) {
            return UnknownGlobalOption(a);
        } else if (!(command = FindCommand(a))) {
            return UnknownCommand(a);
        }
    }
    if (version)
        return PrintVersion(line);
    if (!command)
        return Fail("no command given (see qvcfg --help)");
    return command->run(line);
}

// The command line as UTF-8. On Windows the C library's argv is in the ANSI
// code page, which loses every character it lacks (日本.cfg arrives as
// ??.cfg), so the wide command line is read instead; and a console shows
// the UTF-8 that qvcfg prints.
static std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i)
            arguments.push_back(Utf8(wide[i]));
        LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

int main(int argc, char** argv) {
#if defined(_WIN32)
    UINT consolePage = GetConsoleOutputCP();
    if (consolePage)
        SetConsoleOutputCP(CP_UTF8);
    int code = FinishOutput(Run(Arguments(argc, argv)));
    if (consolePage)
        SetConsoleOutputCP(consolePage);
    return code;
#else
    return FinishOutput(Run(Arguments(argc, argv)));
#endif
}
