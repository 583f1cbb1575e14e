// qvcfg set: changes settings in a file through the module's load and save.
#include "qvcfg/commands.h"
#include "qvcfg/setting_values.h"

#include <fstream>
#include <iostream>

namespace {

const char kHelp[] =
    "usage: qvcfg set FILE KEY=VALUE...\n"
    "\n"
    "Loads FILE through the module (a missing FILE starts from a zeroed\n"
    "record), changes the named settings and saves FILE through the module,\n"
    "which keeps its comments, other sections and unknown keys. Every value\n"
    "must be wholly a number of its key's type and range; an array is given\n"
    "as the file writes it, {1,2,3}, with at most as many elements as the\n"
    "field holds (the elements not given keep their values). Anything else is\n"
    "refused, with exit code 2, and FILE is not touched. Like any host, set\n"
    "saves the frame rate as the module loaded it: 29.97 becomes the exact\n"
    "30000/1001 rate, written 29.9700299700.\n";

// One KEY=VALUE after checking. The row points to the key's table entry, and elements holds just
// the values given, which may be fewer than the field has.
struct Change {
    const SettingsKeyRow* row;
    std::vector<SettingElement> elements;
};

} // namespace

int CommandSet(const CommandLine& line) {
    if (WantsHelp(line.arguments, kHelp))
        return 0;
    if (line.arguments.size() < 2)
        return Fail("set needs a FILE and at least one KEY=VALUE (see qvcfg set --help)");
    const std::string& file = line.arguments[0];
    std::string error;
    if (!CheckSettingsFile(file, false, &error))
        return Fail(error);

    // Every change is checked before anything is loaded or saved.
    std::vector<Change> changes;
    for (size_t i = 1; i < line.arguments.size(); ++i) {
        const std::string& a = line.arguments[i];
        // Splits at the first '=', so later ones belong to the value; "=5" has no key and is
        // refused.
        size_t equals = a.find('=');
        if (equals == std::string::npos || equals == 0)
            return Fail("'" + a + "' is not KEY=VALUE");
        std::string key = a.substr(0, equals);
        Change change{FindSettingRow(key), {}};
        // The row must be known to exist before ParseValueStrictly dereferences it for the type
        // and range.
        if (!change.row)
            return Fail("unknown key '" + key + "' (did you mean '" + NearestKnownKey(key) + "'?)");
        std::string problem;
        if (!ParseValueStrictly(a.substr(equals + 1), *change.row, &change.elements, &problem))
            return Fail(std::string(change.row->key) + ": " + problem);
        // Kept in command-line order. A key given twice is applied twice: {1,2,3} and then {9}
        // leaves 9,2,3.
        changes.push_back(change);
    }

    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return 2;
    // Stays all zero when FILE does not exist yet; otherwise the load below fills it anew.
    std::vector<unsigned char> record = FilledRecord(0);
    // The stream is a temporary that closes at the end of this statement, so it no longer holds
    // the file when the module opens it.
    bool exists = std::ifstream(file, std::ios::binary).good();
    if (exists && !LoadThroughModule(client, file, 0, &record, &error)) {
        CloseModule(&client);
        return Fail(error);
    }
    // Must follow the load, which would overwrite the changes. Writing runs from element 0 over
    // the given elements only, so the rest of an array keeps its loaded values.
    for (const Change& change : changes)
        for (size_t i = 0; i < change.elements.size(); ++i)
            WriteElement(record.data(), *change.row, static_cast<int>(i), change.elements[i]);
    int saved = client.save(reinterpret_cast<const EncoderSettings*>(record.data()), file.c_str());
    // The result is already in saved, so the module can be closed once for success and failure
    // alike.
    CloseModule(&client);
    if (saved != 0)
        return Fail(file + ": could not be saved; the file is unchanged");
    return 0;
}
