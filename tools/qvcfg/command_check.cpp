// qvcfg check: files and folders of presets, checked in parallel and
// reported in the order in which they were named.
#include "qvcfg/check_codes.h"
#include "qvcfg/check_inputs.h"
#include "qvcfg/check_report.h"
#include "qvcfg/check_settings_text.h"
#include "qvcfg/check_stream_rules.h"
#include "qvcfg/command_table.h"
#include "qvcfg/commands.h"
#include "qvcfg/setting_values.h"
#include "qvcfg/input_file.h"
#include "qvcfg/stream_rules.h"
#include "qvcfg/terminal.h"

#include "module/settings_callbacks.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const char kHelp[] =
    "usage: qvcfg check [OPTIONS] FILE|DIR...\n"
    "\n"
    "Lists, with line numbers, what the module will read differently from\n"
    "what the file probably means: settings outside [ZOD IZE Settings],\n"
    "unknown keys (with the nearest known one), keys or the section given\n"
    "twice, values that are not wholly a number of their type or lie outside\n"
    "its range, arrays with too many or too few elements, a byte-order mark,\n"
    "white space before a header's '[', blanks around a header's name, and\n"
    "lines longer than the module reads. A folder stands for the .cfg and\n"
    ".ini files below it; FILE '-' reads standard input.\n"
    "\n"
    "It also lists where the H.264 stream that an encoder makes from the\n"
    "values breaks the rules of the profile and level that they name, or a\n"
    "value range that the standard fixes (stream findings, kind \"stream\").\n"
    "\n";

const char kExitCodes[] =
    "Exit code 0 when clean, 1 when there are findings, 2 when a file could\n"
    "not be checked (the other files are still checked).\n"
    "\n";

// What the command line asked for. The lists are only names here; CommandCheck reads them later,
// after it has settled the colour.
struct CheckOptions {
    ReportOptions report;
    bool assumeZero = false;
    bool nullSeparated = false;
    std::vector<std::string> arguments;
    std::vector<std::string> lists;
    std::string color = "auto";
};

// Cuts the text at its commas and drops empty pieces, so "a,,b" gives a and b, and an empty text
// gives no codes.
std::vector<std::string> SplitCodes(const std::string& text) {
    std::vector<std::string> codes;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find returns npos, which min turns into the end of the text;
        // start then becomes size + 1 and ends the loop.
        size_t end = std::min(text.find(',', start), text.size());
        if (end > start)
            codes.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return codes;
}

// Reads the options the table has parsed; on a mistake reports it and
// returns false.
bool ParseOptions(const std::vector<std::string>& args, CheckOptions* options, int* exitCode) {
    *exitCode = 2;
    ParsedArguments parsed;
    if (!ParseArguments("check", args, &parsed))
        return false;
    options->arguments = parsed.operands;
    // Plain names of all known codes, needed only to suggest the nearest one when --ignore gets an
    // unknown code.
    std::vector<std::string> codes;
    for (size_t i = 0; i < kCheckCodeCount; ++i)
        codes.push_back(kCheckCodes[i].code);
    for (const GivenOption& given : parsed.options) {
        const std::string name = given.row->longName;
        const std::string& value = given.value;
        if (name == "--assume-zero") {
            options->assumeZero = true;
        } else if (name == "--null") {
            options->nullSeparated = true;
        } else if (name == "--quiet") {
            options->report.quiet = true;
        } else if (name == "--format") {
            // Whatever is neither json nor github falls back to text.
            options->report.format = value == "json"     ? ReportFormat::Json
                                     : value == "github" ? ReportFormat::Github
                                                         : ReportFormat::Text;
        } else if (name == "--ignore") {
            for (const std::string& code : SplitCodes(value)) {
                // One unknown code ends the whole run before a file is opened, so a misspelt
                // --ignore cannot pass unnoticed.
                if (!IsCheckCode(code.c_str())) {
                    std::string nearest = NearestName(code, codes);
                    Fail("unknown code '" + code + "' for --ignore" +
                         (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") + " (see qvcfg check --help)");
                    return false;
                }
                options->report.ignored.insert(code);
            }
        } else if (name == "--color" || name == "--colour") {
            options->color = value;
        } else if (name == "--files-from") {
            options->lists.push_back(value);
        }
    }
    return true;
}

// The message of a failed read without the file name it starts with.
std::string WithoutName(const std::string& error, const std::string& name) {
    // With the name "a.cfg", "a.cfg: cannot open" becomes "cannot open"; an error that does not
    // start with the name is returned whole. The finding carries the file in a field of its own.
    std::string prefix = name + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

CheckedFile CheckOneInput(const CheckInput& input, bool assumeZero) {
    CheckedFile checked{PresetDisplayName(input.path), {}};
    auto failure = [&](const char* code, const std::string& message) {
        checked.findings.push_back(CheckFinding{checked.file, 0, code, message, FindingKind::Error});
        return checked;
    };
    if (!input.error.empty())
        return failure("unreadable", input.error);
    // Standard input has no name to judge, so '-' skips the extension test.
    if (input.path != "-" && !HasSettingsExtension(input.path.c_str()))
        return failure("not-settings-file", "not a settings file (the name must end in .cfg or .ini)");
    std::string bytes, error;
    if (!ReadPresetFile(input.path, &bytes, &error))
        return failure("unreadable", WithoutName(error, checked.file));
    // Each set of rules over the file's bytes appends its findings here;
    // ReportCheckRun filters and prints them all alike.
    CheckSettingsText(checked.file, bytes, &checked.findings);
    CheckStreamRulesText(checked.file, bytes, assumeZero, &checked.findings);
    return checked;
}

// Checks every input on all cores; results keep the inputs' order.
std::vector<CheckedFile> CheckAll(const std::vector<CheckInput>& inputs, bool assumeZero) {
    // Sized in full before a thread starts: each worker writes only to the slot of the index it
    // drew, so no lock is needed and the vector never moves under them.
    std::vector<CheckedFile> results(inputs.size());
    // fetch_add hands out each index once, and a worker stops when it draws one past the end. Slow
    // files therefore hold up one worker, not a fixed share of the list.
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();)
            results[i] = CheckOneInput(inputs[i], assumeZero);
    };
    // hardware_concurrency may return 0, and inputs may be empty; the outer max keeps one worker
    // in both cases. With 8 cores and 3 files there are 3 workers: two new threads and the calling
    // one.
    size_t workers = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), inputs.size()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back(work);
    // The calling thread is the remaining worker. The joins below must come before the return,
    // because the threads use next, results and inputs by reference.
    work();
    for (std::thread& t : threads)
        t.join();
    return results;
}

// Built at run time from the option and code tables, so a new row in either shows up in the help
// without a change here.
std::string HelpText() {
    std::string help = kHelp + OptionsHelp("check") + "\n" + kExitCodes;
    help += kStreamReadingHelp;
    help += "\nCodes:\n";
    for (size_t i = 0; i < kCheckCodeCount; ++i) {
        std::string code = kCheckCodes[i].code;
        // Pads the code to 21 characters so that the summaries line up: a code of 10 gets 11
        // spaces. One of 21 or more still gets a single space, and the test keeps the unsigned
        // subtraction from wrapping.
        help += "  " + code + std::string(code.size() < 21 ? 21 - code.size() : 1, ' ') + kCheckCodes[i].summary +
                "\n";
    }
    return help;
}

} // namespace

int CommandCheck(const CommandLine& line) {
    // The temporary help string lives until the end of this full expression, so the pointer is
    // valid throughout the call.
    if (WantsHelp(line.arguments, HelpText().c_str()))
        return 0;
    CheckOptions options;
    int exitCode = 0;
    if (!ParseOptions(line.arguments, &options, &exitCode))
        return exitCode;
    // Colour is for the text format alone; there "always" wins even when output is redirected, and
    // "auto" asks the terminal.
    options.report.color = options.report.format == ReportFormat::Text &&
                           (options.color == "always" || (options.color == "auto" && StandardOutputTakesColor()));

    // Starts with the operands; the same vector is then handed to ReadFileList for each list.
    std::vector<std::string> named = options.arguments;
    for (const std::string& list : options.lists) {
        std::string error;
        if (!ReadFileList(list, options.nullSeparated, &named, &error))
            return Fail(error);
    }
    // Counted after the lists are read, over files and lists together, since both would drain the
    // same stream: "--files-from - -" makes two uses and is refused.
    size_t stdinUses = std::count(named.begin(), named.end(), "-") +
                       std::count(options.lists.begin(), options.lists.end(), "-");
    if (stdinUses > 1)
        return Fail("standard input ('-') can be read only once");
    // An empty list is a run over no files (a hook with nothing to check).
    if (named.empty() && options.lists.empty())
        return Fail("check needs a FILE or DIR (see qvcfg check --help)");

    // An input that could not be resolved travels on with its error text, which CheckOneInput
    // reports as unreadable.
    std::vector<CheckInput> inputs;
    for (const std::string& argument : named)
        AddCheckInput(argument, &inputs);
    return ReportCheckRun(CheckAll(inputs, options.assumeZero), options.report);
}
