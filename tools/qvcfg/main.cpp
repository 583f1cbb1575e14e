// qvcfg: shows, checks, changes and compares encoder settings files through
// the configuration module, exactly as the module reads and writes them.
#include "qvcfg/commands.h"

#include "qvcfg/wide_path.h"

#include "module/module_version.h"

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

const char kUsage[] =
    "usage: qvcfg [--module PATH] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  show FILE [--json]       print every setting the module loads from FILE\n"
    "  set FILE KEY=VALUE...    change settings in FILE (created when missing)\n"
    "  unset FILE KEY...        remove settings from FILE (the host's values apply)\n"
    "  get FILE KEY             print one setting as the module loads it\n"
    "  check FILE|DIR...        list what the module reads differently than written\n"
    "  diff A B                 list the settings whose loaded values differ\n"
    "  keys [--json]            list the 133 settings: type, elements, range, offset\n"
    "  info                     print the module's information items\n"
    "\n"
    "FILE '-' reads standard input (show, check, diff).\n"
    "\n"
    "Options:\n"
    "  --module PATH            the module to load (default: the one beside qvcfg)\n"
    "  --version                qvcfg's version and the module's\n"
    "  --help                   this text; COMMAND --help explains a command\n"
    "\n"
    "Exit codes: 0 done, 1 findings (check) or differences (diff), 2 error.\n";

struct CommandRow {
    const char* name;
    int (*run)(const CommandLine&);
};

// One row per command; a new command is one more row.
const CommandRow kCommands[] = {
    {"show", CommandShow}, {"set", CommandSet},   {"check", CommandCheck}, {"diff", CommandDiff},
    {"keys", CommandKeys}, {"info", CommandInfo}, {"get", CommandGet},     {"unset", CommandUnset},
};

const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : kCommands)
        if (name == row.name)
            return &row;
    return nullptr;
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

int Fail(const std::string& message) {
    std::cerr << "qvcfg: " << message << "\n";
    return 2;
}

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

static int Run(const std::vector<std::string>& argv) {
    CommandLine line;
    const CommandRow* command = nullptr;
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
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            version = true;
        } else if (IsOption(a)) {
            return Fail("unknown option '" + a + "' (see qvcfg --help)");
        } else if (!(command = FindCommand(a))) {
            return Fail("unknown command '" + a + "' (see qvcfg --help)");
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
