// qvcfg check: files and folders of presets, checked in parallel and
// reported in the order in which they were named.
#include "qvcfg/check/check_bytes.h"
#include "qvcfg/check/check_codes.h"
#include "qvcfg/check/check_fixes.h"
#include "qvcfg/check/check_inputs.h"
#include "qvcfg/check/check_project.h"
#include "qvcfg/check/check_report.h"
#include "qvcfg/check/check_settings_text.h"
#include "qvcfg/check/check_stream_rules.h"
#include "qvcfg/check/check_suppressions.h"
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/edit/input_file.h"
#include "qvcfg/stream/stream_rules.h"
#include "qvcfg/cli/terminal.h"
#include "qvcfg/text/text_escape.h"
#include "qvcfg/text/wide_path.h"

#include "settings/settings_file_name.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// The help is kept in two texts because HelpText puts the option list from the command table
// between them. Words about options in general go here, and exit codes and fixes go in kExitCodes.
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
    "A comment '# qvcfg: ignore=CODE,...' leaves those findings out on its line,\n"
    "and on a line of its own above the first section for the whole file. The\n"
    "nearest .qvcfg file upward from a checked file ([check] with ignore = and\n"
    "exclude =) sets defaults; --ignore and --exclude replace them. Hidden\n"
    "folders below a named folder are not entered.\n"
    "\n"
    "--fix mends: a byte-order mark (removed), a later copy of a key (removed),\n"
    "a key written with '-', '.' or blanks for '_' (renamed to the key it spells),\n"
    "a known key above the first section (moved into [ZOD IZE Settings]) and, for\n"
    "level findings, level_id (set to the lowest level the preset fits). Each\n"
    "edit goes through the same verified, locked edit as qvcfg set.\n"
    "\n"
    "Exit code 0 when clean, 1 when there are findings, 2 when a file could\n"
    "not be checked (the other files are still checked). With --diff: 1 when\n"
    "there is something to fix, else 0.\n"
    "\n";

// What ParseOptions makes of the command line. CommandCheck reads it, FixAll takes assumeZero and
// diff from it, and the report part goes to ReportCheckRun, after the colour choice and the number
// of fixes have been filled in.
struct CheckOptions {
    ReportOptions report;
    bool assumeZero = false;
    bool nullSeparated = false;
    bool fix = false;
    bool diff = false;
    bool noConfig = false;
    bool hasIgnore = false; // --ignore given: the project file's list does not apply
    // Set by --exclude. The project file's exclude list is then not used at all, rather than added
    // to.
    bool hasExclude = false;
    std::vector<std::string> exclude;
    std::vector<std::string> arguments;
    // The values of --files-from, in the order given. They are read only in CommandCheck, and "-"
    // among them counts as a use of standard input.
    std::vector<std::string> lists;
    // "always" and "auto" can turn colour on, and "auto" asks the terminal first. Other values
    // leave it off, and so does a format other than text.
    std::string color = "auto";
};

// Empty pieces are dropped: "a,,b" gives "a" and "b", because the second comma is found where the
// piece starts. After the last piece start becomes size + 1, which ends the loop, and a comma at
// the very end adds nothing.
std::vector<std::string> SplitCodes(const std::string& text) {
    std::vector<std::string> codes;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find returns npos, which min turns into the end of the text.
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
    // The exit code is set to 2 before anything can fail, so both early returns carry it. On
    // success the caller does not look at it.
    ParsedArguments parsed;
    if (!ParseArguments("check", args, &parsed))
        return false;
    options->arguments = parsed.operands;
    std::vector<std::string> codes;
    // The known codes as strings, only needed to suggest the nearest one for a mistyped code.
    for (size_t i = 0; i < kCheckCodeCount; ++i)
        codes.push_back(kCheckCodes[i].code);
    // The options are taken in the order given: a repeated --format or --color lets the last one
    // win, while --exclude, --ignore and --files-from add up.
    for (const GivenOption& given : parsed.options) {
        const std::string name = given.row->longName;
        const std::string& value = given.value;
        if (name == "--assume-zero") {
            options->assumeZero = true;
        } else if (name == "--null") {
            options->nullSeparated = true;
        } else if (name == "--fix") {
            options->fix = true;
        } else if (name == "--diff") {
            options->diff = true;
        } else if (name == "--no-config") {
            options->noConfig = true;
        } else if (name == "--exclude") {
            options->hasExclude = true;
            options->exclude.push_back(value);
        } else if (name == "--quiet") {
            options->report.quiet = true;
        } else if (name == "--format") {
            // A value other than json, github or sarif means the text format, so a new format
            // needs a branch here or it silently prints text.
            options->report.format = value == "json"     ? ReportFormat::Json
                                     : value == "github" ? ReportFormat::Github
                                     : value == "sarif"  ? ReportFormat::Sarif
                                                         : ReportFormat::Text;
        } else if (name == "--ignore") {
            // The flag is set apart from the codes because an --ignore that names none, such as a
            // lone comma, must still switch off the project file's list.
            options->hasIgnore = true;
            for (const std::string& code : SplitCodes(value)) {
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
    // For the name "a.cfg", "a.cfg: cannot open" becomes "cannot open". A message that does not
    // start this way, or is shorter than the prefix, is returned unchanged. CheckOneInput needs
    // this because the finding already holds the file name.
    std::string prefix = name + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

// The result holds either one Error finding from the steps before the check, or what
// CheckPresetBytes finds. A failure is thus a finding like the others, which lets the remaining
// files go on and still shows up in the report. CheckAll calls this from several threads at once,
// so it must not write to shared state.
CheckedFile CheckOneInput(const CheckInput& input, bool assumeZero, const std::set<std::string>& ignored) {
    CheckedFile checked{PresetDisplayName(input.path), {}};
    auto failure = [&](const char* code, const std::string& message) {
        checked.findings.push_back(CheckFinding{checked.file, 0, code, message, FindingKind::Error});
        return checked;
    };
    if (!input.error.empty())
        return failure("unreadable", input.error);
    // Standard input has no extension to test, so it is let through.
    if (input.path != "-" && !HasSettingsExtension(input.path.c_str()))
        return failure("not-settings-file", "not a settings file (the name must end in .cfg or .ini)");
    std::string bytes, error;
    if (!ReadPresetFile(input.path, &bytes, &error))
        return failure("unreadable", WithoutName(error, checked.file));
    CheckPresetBytes(checked.file, bytes, assumeZero, ignored, &checked.findings);
    return checked;
}

// Checks every input on all cores; results keep the inputs' order.
std::vector<CheckedFile> CheckAll(const std::vector<CheckInput>& inputs, bool assumeZero,
                                  const std::vector<const std::set<std::string>*>& ignored) {
    // The results get their full size before a thread starts. Each thread writes only the elements
    // whose index it drew, so the vector needs no lock, but it must not grow while they run.
    std::vector<CheckedFile> results(inputs.size());
    // The next input to hand out. fetch_add gives each index to one thread only, and a thread
    // stops when the index it draws is past the end, so a slow file does not hold up the others.
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();)
            results[i] = CheckOneInput(inputs[i], assumeZero, *ignored[i]);
    };
    // hardware_concurrency may return 0 when it does not know, hence the lower bound of 1. With 8
    // cores and 3 files there are 3 workers: two new threads and the calling one, which is why the
    // loop below starts at 1.
    size_t workers = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), inputs.size()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    // The threads use the locals of this function by reference, so they must have ended before it
    // returns.
    for (std::thread& t : threads)
        t.join();
    return results;
}

// Whether lines, as split from a file, are those of bytes (their texts and
// line ends in order make up bytes exactly).
bool LinesHoldBytes(const std::vector<PresetLine>& lines, const std::string& bytes) {
    // How far bytes has been matched. It moves on only after an equal compare, so it cannot pass
    // the end of bytes, which compare would answer with an exception.
    size_t at = 0;
    for (const PresetLine& line : lines) {
        for (const std::string* part : {&line.text, &line.end}) {
            if (bytes.compare(at, part->size(), *part) != 0)
                return false;
            at += part->size();
        }
    }
    // Bytes left over after the last line mean that the file has grown, so they count as a
    // difference too.
    return at == bytes.size();
}

// Fixes each file that has something to fix, through the edit that set
// makes; with --diff prints the diffs instead. Fixed files are checked
// again, so that the report lists what remains. Returns 2 when an edit
// failed (reported), else 0; *fixed counts the mended findings and
// *changed the files that an edit changed or would change.
int FixAll(const CommandLine& line, const CheckOptions& options, const std::vector<CheckInput>& inputs,
           const std::vector<const std::set<std::string>*>& ignored, std::vector<CheckedFile>* results, int* fixed,
           int* changed) {
    // One failed edit sets this to 2 and the loop goes on with the next file.
    int exitCode = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const CheckedFile& checked = (*results)[i];
        // Standard input has no file to replace, a file without findings needs no work, and one
        // with an Error finding could not be read or checked in the first place.
        bool fixable = inputs[i].path != "-" && !checked.findings.empty() &&
                       std::none_of(checked.findings.begin(), checked.findings.end(),
                                    [](const CheckFinding& f) { return f.kind == FindingKind::Error; });
        if (!fixable)
            continue;
        // The fixes are made once, without the lock, so that files with
        // nothing to fix are left alone. The edit reads the file again under
        // the lock: when it holds the bytes read here it takes these fixes as
        // they are, and only bytes that another writer put there meanwhile
        // are fixed anew.
        std::string bytes, error;
        // The file was readable a moment ago. If it is not now, it is skipped and its earlier
        // findings stay in the report.
        if (!ReadPresetFile(inputs[i].path, &bytes, &error))
            continue;
        std::vector<PresetLine> fixedLines = SplitPresetLines(bytes);
        LineRewrite fixes;
        const int found = FixPresetLines(&fixedLines, *ignored[i], options.assumeZero, &fixes);
        if (found == 0)
            continue;
        PresetEdit edit;
        edit.file = inputs[i].path;
        edit.dryRun = options.diff;
        edit.rewriteTakesMark = true;
        // Filled in by the rewrite below, which runs inside RunEditCommand. It stays 0 if the edit
        // fails before it gets that far.
        int mended = 0;
        // The function holds the locals of this round by reference, so the edit must not be kept
        // beyond it.
        edit.rewriteLines = [&](std::vector<PresetLine>* edited, LineRewrite* rewrite) {
            if (LinesHoldBytes(*edited, bytes)) {
                *edited = fixedLines;
                *rewrite = fixes;
                mended = found;
            } else {
                mended = FixPresetLines(edited, *ignored[i], options.assumeZero, rewrite);
            }
        };
        int result = RunEditCommand(line, edit);
        // The failure has been reported by then, and the old findings stay in the results because
        // the file was not mended.
        if (result == 2) {
            exitCode = 2;
            continue;
        }
        // Result 0 means that the edit changed the file or, in a dry run, would change it. If
        // another writer has already mended the file, mended is 0 and it is not counted.
        if (result == 0 && mended > 0) {
            *fixed += mended;
            ++*changed;
        }
        // A dry run leaves the file as it was, so only a real fix makes the earlier findings out
        // of date.
        if (!options.diff)
            (*results)[i] = CheckOneInput(inputs[i], options.assumeZero, *ignored[i]);
    }
    return exitCode;
}

std::string HelpText() {
    std::string help = kHelp + OptionsHelp("check") + "\n" + kExitCodes;
    help += kStreamReadingHelp;
    help += "\nCodes:\n";
    for (size_t i = 0; i < kCheckCodeCount; ++i) {
        // The summaries start 21 characters after the indent: a code of 10 letters is followed by
        // 11 blanks. A code of 21 or more gets a single blank, as the subtraction would otherwise
        // wrap around to a huge size_t.
        std::string code = kCheckCodes[i].code;
        help += "  " + code + std::string(code.size() < 21 ? 21 - code.size() : 1, ' ') + kCheckCodes[i].summary +
                "\n";
    }
    return help;
}

} // namespace

int CommandCheck(const CommandLine& line) {
    if (WantsHelp(line.arguments, HelpText().c_str()))
        return 0;
    CheckOptions options;
    int exitCode = 0;
    if (!ParseOptions(line.arguments, &options, &exitCode))
        return exitCode;
    options.report.color = options.report.format == ReportFormat::Text &&
                           (options.color == "always" || (options.color == "auto" && StandardOutputTakesColor()));

    // The operands come first and the lists follow in the order given, which fixes the order of
    // the report.
    std::vector<std::string> named = options.arguments;
    for (const std::string& list : options.lists) {
        std::string error;
        if (!ReadFileList(list, options.nullSeparated, &named, &error))
            return Fail(error);
    }
    // Counted after the lists are read, because a list can itself name "-". Both uses count: "-"
    // as a file together with --files-from - makes 2 and is refused.
    size_t stdinUses = std::count(named.begin(), named.end(), "-") +
                       std::count(options.lists.begin(), options.lists.end(), "-");
    if (stdinUses > 1)
        return Fail("standard input ('-') can be read only once");
    // An empty list is a run over no files (a hook with nothing to check).
    if (named.empty() && options.lists.empty())
        return Fail("check needs a FILE or DIR (see qvcfg check --help)");

    // The project files: a path's nearest .qvcfg upward gives its excludes
    // and ignored codes unless the command line gives them.
    ProjectFinder projects;
    // The first error in a project file. Once it is set, projectOf looks up nothing more, so the
    // message is kept until it is reported after the inputs are gathered.
    std::string projectError;
    auto projectOf = [&](const std::string& path) -> const ProjectSettings* {
        // Static, so that the pointer handed out stays valid after the call. It stands for a path
        // without project settings.
        static const ProjectSettings kNone;
        if (options.noConfig || !projectError.empty())
            return &kNone;
        const ProjectSettings* settings = nullptr;
        return projects.ForFile(path, &settings, &projectError) ? settings : &kNone;
    };
    std::error_code ec;
    // Patterns from --exclude are matched from the current folder, those of a project file from
    // that file's folder. With the error code, a current folder that cannot be found gives an
    // empty path instead of an exception.
    std::string here = PathText(std::filesystem::current_path(ec));
    PathFilter leftOut = [&](const std::string& path) {
        if (options.hasExclude)
            return ExcludedBy(options.exclude, here, path);
        const ProjectSettings* project = projectOf(path);
        return project->hasExclude && ExcludedBy(project->exclude, project->folder, path);
    };
    std::vector<CheckInput> inputs;
    for (const std::string& argument : named)
        AddCheckInput(argument, &inputs, leftOut);
    // One set per input, at the same index. These are pointers into options and into what projects
    // hands out, so both must stay in place until CheckAll and FixAll are done, and projects must
    // not move earlier settings when it finds more.
    std::vector<const std::set<std::string>*> ignored;
    for (const CheckInput& input : inputs) {
        const ProjectSettings* project = projectOf(input.path);
        // Without --ignore the set in options is empty, so a file whose project has no list either
        // has no codes left out from here.
        ignored.push_back(options.hasIgnore || !project->hasIgnore ? &options.report.ignored : &project->ignore);
    }
    if (!projectError.empty())
        return Fail(projectError);

    std::vector<CheckedFile> results = CheckAll(inputs, options.assumeZero, ignored);
    // --diff works without --fix, and with both it wins: FixAll makes dry runs only and the normal
    // report is not printed.
    if (options.fix || options.diff) {
        int fixed = 0, changed = 0;
        int fixExit = FixAll(line, options, inputs, ignored, &results, &fixed, &changed);
        if (options.diff) {
            // Files that could not be checked are named as in any run.
            for (const CheckedFile& file : results)
                for (const CheckFinding& f : file.findings)
                    if (f.kind == FindingKind::Error)
                        fixExit = Fail(EscapeControls(f.file) + ": " + EscapeBytes(f.message));
            // An error (2) comes before a pending change (1), so a script can tell a failed run
            // from one with something to fix.
            return fixExit ? fixExit : changed ? 1 : 0;
        }
        options.report.fixed = fixed;
        int reportExit = ReportCheckRun(results, options.report);
        // The larger code is the worse one: a failed edit (2) is not hidden by a report that ends
        // with 0 or 1.
        return std::max(fixExit, reportExit);
    }
    return ReportCheckRun(results, options.report);
}
