// qvcfg info: the module's information items.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"

#include <cstdint>
#include <cstring>
#include <iostream>

namespace {

const char kHelp[] =
    "usage: qvcfg info\n"
    "\n"
    "Prints the module's path and its information items 1 to 5: the\n"
    "description, the integers of items 2 and 3, the version and the\n"
    "platform text.\n"
    "\n";

// Fetches one text item. A result other than 0 from the module becomes a placeholder, so one
// missing item does not stop the others from being printed.
std::string TextItem(const ModuleClient& client, uint32_t item) {
    // The extra byte stays 0 even when an item fills all QV_INFO_MAX_BYTES, so the conversion to a
    // string finds its end.
    char buffer[QV_INFO_MAX_BYTES + 1] = {}; // the items carry no terminator
    if (client.info(item, buffer) != 0)
        return "<not available>";
    return buffer;
}

// As TextItem, but for items that the module writes as a 32-bit integer. The variable must have
// exactly that size, since the module gets only its address.
std::string IntegerItem(const ModuleClient& client, uint32_t item) {
    int32_t value = 0;
    if (client.info(item, &value) != 0)
        return "<not available>";
    return std::to_string(value);
}

} // namespace

int CommandInfo(const CommandLine& line) {
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("info")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("info", line.arguments, &parsed))
        return 2;
    if (!parsed.operands.empty())
        return Fail("info takes no arguments (see qvcfg info --help)");
    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return 2;
    std::cout << "module       " << client.path << "\n"
              << "description  " << TextItem(client, QV_INFO_DESCRIPTION) << "\n"
              << "item 2       " << IntegerItem(client, QV_INFO_ZERO) << "\n"
              << "item 3       " << IntegerItem(client, QV_INFO_ONE) << "\n"
              << "version      " << TextItem(client, QV_INFO_VERSION) << "\n"
              << "platform     " << TextItem(client, QV_INFO_PLATFORM) << "\n";
    // The items are fetched while the output is being written, so the module may be closed only
    // after that. Items shown as not available do not change the exit code.
    CloseModule(&client);
    return 0;
}
