// qvcfg: shows, checks, changes and compares encoder settings files through
// the configuration module, exactly as the module reads and writes them.
#include "qvcfg/commands.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const char kUsage[] =
    "usage: qvcfg [--module PATH] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  show FILE [--json]     print every setting the module loads from FILE\n"
    "  set FILE KEY=VALUE...  change settings in FILE (created when missing)\n"
    "  unset FILE KEY...      remove settings from FILE (the host's values apply)\n"
    "  get FILE KEY           print one setting as the module loads it\n"
    "  check FILE             list what the module reads differently than written\n"
    "  diff A B               list the settings whose loaded values differ\n"
    "  info                   print the module's information items\n"
    "\n"
    "Options:\n"
    "  --module PATH          the module to load (default: the one beside qvcfg)\n"
    "  --help                 this text; COMMAND --help explains a command\n"
    "\n"
    "Exit codes: 0 done, 1 findings (check) or differences (diff), 2 error.\n";

struct CommandRow {
    const char* name;
    int (*run)(const CommandLine&);
};

const CommandRow kCommands[] = {
    {"show", CommandShow}, {"set", CommandSet}, {"check", CommandCheck},
    {"diff", CommandDiff}, {"info", CommandInfo}, {"get", CommandGet}, {"unset", CommandUnset},
};

} // namespace

int Fail(const std::string& message) {
    std::cerr << "qvcfg: " << message << "\n";
    return 2;
}

bool WantsHelp(const std::vector<std::string>& args, const char* help) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << help;
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv) {
    CommandLine line;
    const CommandRow* command = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!command && a == "--module") {
            if (i + 1 >= argc)
                return Fail("--module needs a path");
            line.modulePath = argv[++i];
        } else if (!command && (a == "--help" || a == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!command) {
            for (const CommandRow& row : kCommands)
                if (a == row.name)
                    command = &row;
            if (!command)
                return Fail("unknown command '" + a + "' (see qvcfg --help)");
        } else {
            line.arguments.push_back(a);
        }
    }
    if (!command) {
        std::cerr << kUsage;
        return 2;
    }
    return command->run(line);
}
