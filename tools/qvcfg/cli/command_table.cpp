/*
 * Holds the options and commands as constant tables and derives argument parsing and help text
 * from them. A command passes its own name to ParseArguments, which looks only at that command's
 * rows, checks each value against the row's choices and fills a ParsedArguments that the command
 * then queries by long name. The parsed options point into kOptionTable, which lives as long as
 * the program. OptionsHelp and CommandsHelp walk the same tables, so the order of the rows is the
 * order of the help. A command must answer --help before it parses, since the parser passes over
 * it.
 */
#include "qvcfg/cli/command_table.h"

#include "qvcfg/check/check_codes.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/setting_values.h"

#include <cstring>

// ---- The tables ----------------------------------------------------------

// One row per option. The command's own parser, its help, the completion
// and the manual page all read this.
const OptionRow kOptionTable[] = {
    {"", "--module", "", "PATH", false, "", Completion::Files, false,
     "the module to load (default: the one beside qvcfg)"},
    {"", "--version", "", "", false, "", Completion::Nothing, false, "qvcfg's version and the module's"},
    {"", "--help", "-h", "", false, "", Completion::Nothing, false, "print the usage; COMMAND --help explains a command"},
    {"", "--generate", "", "WHAT", false, "complete-bash man", Completion::Choices, false,
     "print the bash completion script or the manual page's source"},

    {"check", "--files-from", "", "LIST", false, "", Completion::Files, false,
     "also check the paths in LIST, one a line ('-': standard input)"},
    {"check", "--null", "-z", "", false, "", Completion::Nothing, false,
     "the names in the LISTs end with a zero byte, not a line end\n(git diff -z, find -print0)"},
    {"check", "--format", "", "FORMAT", false, "text json github sarif", Completion::Choices, false,
     "text (file:line: code: message), json (one object a line),\ngithub (workflow annotations) or sarif (one SARIF 2.1.0 log)"},
    {"check", "--ignore", "", "CODE,...", false, "", Completion::Codes, false,
     "leave out findings with these codes"},
    {"check", "--exclude", "", "GLOB", false, "", Completion::Files, false,
     "leave out paths that match GLOB (a name: any file or folder\nof that name; with '/': the path; '**' spans folders)"},
    {"check", "--fix", "", "", false, "", Completion::Nothing, false,
     "mend the findings that have one right answer, then list the rest"},
    {"check", "--diff", "", "", false, "", Completion::Nothing, false,
     "print the unified diff that --fix would apply; write nothing"},
    {"check", "--no-config", "", "", false, "", Completion::Nothing, false, "use no .qvcfg project file"},
    {"check", "--assume-zero", "", "", false, "", Completion::Nothing, false,
     "judge settings that a file does not set as the 0 that\nthe module leaves in a zeroed record (stream findings)"},
    {"check", "--color", "", "WHEN", true, "auto always never", Completion::Choices, false,
     "auto (on a terminal), always (the default of --color alone)\nor never"},
    {"check", "--colour", "", "WHEN", true, "auto always never", Completion::Choices, true, "as --color"},
    {"check", "--quiet", "-q", "", false, "", Completion::Nothing, false, "print nothing; the exit code tells"},

    {"show", "--json", "", "", false, "", Completion::Nothing, false, "print one JSON object instead"},
    {"set", "--dry-run", "", "", false, "", Completion::Nothing, false,
     "print the unified diff that set would apply; write nothing"},
    {"set", "--from-json", "", "JSON", false, "", Completion::Files, false,
     "apply an object as show --json prints it: the text itself,\na file, or '-' for standard input"},
    {"unset", "--dry-run", "", "", false, "", Completion::Nothing, false,
     "print the unified diff that unset would apply; write nothing"},
    {"diff", "--json", "", "", false, "", Completion::Nothing, false, "print one JSON object instead"},
    {"keys", "--json", "", "", false, "", Completion::Nothing, false, "print a JSON array instead"},
    {"fmt", "--check", "", "", false, "", Completion::Nothing, false,
     "write nothing; exit code 1 when a file is not formatted\n(each such file is named on standard error)"},
    {"fmt", "--diff", "", "", false, "", Completion::Nothing, false,
     "print the unified diff that fmt would apply; write nothing"},
};
// The header declares the table without a bound, so other files cannot take its size and need this
// count.
const size_t kOptionCount = sizeof kOptionTable / sizeof kOptionTable[0];

// A row here is only half of a command: main.cpp also needs an entry of the same name in
// kHandlers. With the row alone, the command is listed in the help but running it reports an
// unknown command.
const CommandRow kCommandTable[] = {
    {"show", "FILE [--json]", "print every setting the module loads from FILE", Completion::SettingsFiles,
     Completion::Nothing,
     "Prints all 133 settings as the module loads them, marking those the file does not set."},
    {"set", "FILE [--dry-run] KEY=VALUE...|--from-json JSON", "change settings in FILE (created when missing)",
     Completion::SettingsFiles, Completion::Assignments,
     "Changes the named settings and only their lines; a value must be wholly a number of the key's type and "
     "range, or the file is left untouched."},
    {"unset", "FILE [--dry-run] KEY...", "remove settings from FILE (the host's values apply)",
     Completion::SettingsFiles, Completion::Keys, "Removes settings from the file; the host's values apply."},
    {"get", "FILE KEY", "print one setting as the module loads it", Completion::SettingsFiles, Completion::Keys,
     "Prints one setting as the module loads it; exit 1 when the file does not set it."},
    {"check", "[OPTIONS] FILE|DIR...", "list what the module reads differently than written",
     Completion::SettingsFiles, Completion::SettingsFiles,
     "Lists what the module reads differently from what the file probably means. A folder stands for the .cfg "
     "and .ini files below it. Files are checked in parallel and reported in the order named, folders sorted, "
     "then a summary line \"N findings in M of K files\"."},
    {"diff", "A B [--json]", "list the settings whose loaded values differ", Completion::SettingsFiles,
     Completion::SettingsFiles, "Lists the settings whose loaded values differ."},
    {"keys", "[--json]", "list the 133 settings: type, elements, range, offset", Completion::Nothing,
     Completion::Nothing,
     "Lists the 133 settings: key, type, element count, the range of values the text form accepts, and the "
     "byte offset in the settings record."},
    {"info", "", "print the module's information items", Completion::Nothing, Completion::Nothing,
     "Prints the module's information items."},
    {"fmt", "[--check] [--diff] FILE|DIR...", "rewrite lines in the module's own aligned form",
     Completion::SettingsFiles, Completion::SettingsFiles,
     "Rewrites each line the module would rewrite without loss in the module's own aligned form, and lays the "
     "lines out as the module writes them (no empty lines but one before each section header); every value's "
     "text, comment and line end stays. --check exits 1 when a file is not formatted, --diff prints the "
     "unified diff; neither writes."},
    {"lsp", "", "run a language server for editors on standard input and output", Completion::Nothing,
     Completion::Nothing,
     "Runs a language server for the settings files on standard input and output (Language Server "
     "Protocol 3.17), for editors: the findings of check as diagnostics of each open buffer, completion of "
     "the section, the keys and the values of profile_id and level_id, hover, the fixes of check --fix as "
     "code actions and the layout of fmt as formatting, with the nearest .qvcfg applied as in check. It "
     "writes no file."},
};
const size_t kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];

// The match is exact, including letter case. The result points into the table and stays valid; an
// unknown name gives nullptr.
const CommandRow* FindCommandRow(const std::string& name) {
    for (const CommandRow& row : kCommandTable)
        if (name == row.name)
            return &row;
    return nullptr;
}

// ---- Parsing -------------------------------------------------------------

bool ParsedArguments::Has(const char* longName) const {
    for (const GivenOption& o : options)
        if (std::strcmp(o.row->longName, longName) == 0)
            return true;
    return false;
}

// Matches the long name of the row that was used, so an option given as -q is found under --quiet.
// A second spelling with its own row, such as --colour, is not found under --color; a caller must
// ask for both.
std::vector<std::string> ParsedArguments::Values(const char* longName) const {
    std::vector<std::string> values;
    for (const GivenOption& o : options)
        if (std::strcmp(o.row->longName, longName) == 0)
            values.push_back(o.value);
    return values;
}

std::vector<std::string> TableWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        // The terminator is handled like a blank so that the last word is stored by the same
        // branch before the return. Runs of blanks add no empty words, and an empty text gives an
        // empty list.
        if (*p == ' ' || *p == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                return words;
        } else {
            word += *p;
        }
    }
}

namespace {

// "a, b or c"
std::string OneOf(const char* choices) {
    std::vector<std::string> words = TableWords(choices);
    std::string out;
    // The test for the first word comes before the test for the last, so a single choice gets no
    // separator. 'auto always never' becomes 'auto, always or never', and 'complete-bash man'
    // becomes 'complete-bash or man'.
    for (size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return out;
}

// Changes ASCII letters only, independent of the locale. It turns a value's name into message
// text: FORMAT gives "unknown format 'xml'".
std::string Lower(const char* text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsHelp(const std::string& a) {
    return a == "--help" || a == "-h";
}

} // namespace

// Goes through the arguments once, adding to out without clearing it, so the caller passes a fresh
// object. On false the error has been reported and out may be partly filled; it is not to be used
// then.
bool ParseArguments(const std::string& command, const std::vector<std::string>& arguments, ParsedArguments* out) {
    const std::string see = " (see qvcfg " + command + " --help)";
    bool optionsEnd = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Options and operands may be mixed in any order. After '--' even '-x.cfg' is an operand,
        // and so is a second '--', because this test comes before the one below.
        if (optionsEnd || !IsOption(a)) {
            out->operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (IsHelp(a))
            continue; // WantsHelp has answered it
        bool isLong = a.compare(0, 2, "--") == 0;
        // Only long options are split at '='. A short one such as '-q=1' keeps its whole text as
        // the name and is then unknown. Without '=' the position is npos and substr takes
        // everything.
        size_t equals = isLong ? a.find('=') : std::string::npos;
        std::string name = a.substr(0, equals);
        const OptionRow* row = nullptr;
        std::vector<std::string> names;
        // The loop goes on after a match because it also collects the names for the suggestion.
        // Hidden rows are matched but not collected, so they work without ever being proposed.
        for (const OptionRow& r : kOptionTable) {
            if (command != r.command)
                continue;
            if (name == r.longName || (*r.shortName && name == r.shortName))
                row = &r;
            if (!r.hidden)
                names.push_back(r.longName);
        }
        if (!row) {
            // Compares the name without its '=VALUE' part, which would otherwise make a near miss
            // look far off.
            std::string nearest = NearestName(name, names);
            Fail("unknown option '" + a + "' for " + command + (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") +
                 see);
            return false;
        }
        GivenOption given{row, ""};
        // An empty value name marks a flag. Even '--json=' is refused, since the presence of '='
        // counts and not the text after it.
        if (!*row->value) {
            if (equals != std::string::npos) {
                Fail(std::string(row->longName) + " takes no value" + see);
                return false;
            }
        } else if (equals != std::string::npos) {
            given.value = a.substr(equals + 1);
        } else if (row->optionalValue) {
            // An optional value is taken only from '=', never from the next argument, so in
            // '--color p.cfg' the file stays an operand. The default is the second of the row's
            // choices: 'auto always never' gives always, so reordering that list changes what
            // --color alone means.
            given.value = TableWords(row->choices).size() > 1 ? TableWords(row->choices)[1] : "";
        } else if (i + 1 < arguments.size()) {
            // Takes the next argument whatever it looks like, which lets '--files-from -' name
            // standard input. Advancing i keeps it from being read again as an operand.
            given.value = arguments[++i];
        } else {
            Fail(std::string(row->longName) + " needs " + (*row->choices ? OneOf(row->choices) : row->value) + see);
            return false;
        }
        // Covers the value from each of the three ways above, so an empty '--format=' is refused
        // here. Options without choices, such as --exclude, accept any text, even an empty one.
        if (*row->value && *row->choices) {
            bool known = false;
            for (const std::string& choice : TableWords(row->choices))
                known = known || choice == given.value;
            if (!known) {
                Fail("unknown " + Lower(row->value) + " '" + given.value + "': " +
                     OneOf(row->choices) + see);
                return false;
            }
        }
        out->options.push_back(given);
    }
    return true;
}

// ---- Help ----------------------------------------------------------------

namespace {

// The option as help shows it: "-q, --quiet", "--format=FORMAT", "--files-from LIST".
std::string Spelling(const OptionRow& row) {
    std::string out = *row.shortName ? std::string(row.shortName) + ", " : "";
    out += row.longName;
    if (!*row.value)
        return out;
    if (row.optionalValue)
        return out + "[=" + row.value + "]";
    // A value with fixed choices is shown with '=', a free one with a blank; the parser accepts
    // both forms for either.
    return out + (*row.choices ? "=" : " ") + row.value;
}

// Lines of help, each continuation indented to the column of the first.
std::string HelpLines(const std::string& left, const char* help, size_t column) {
    std::string out = "  " + left;
    // At least one blank must remain between the two columns; otherwise the help starts on its own
    // line. With column 25, '--files-from LIST' takes 2 + 17 places and gets 6 blanks, while a
    // left part of 23 characters or more moves the help down.
    out += left.size() + 2 < column ? std::string(column - 2 - left.size(), ' ') : "\n" + std::string(column, ' ');
    for (const char* p = help; *p; ++p)
        out += *p == '\n' ? "\n" + std::string(column, ' ') : std::string(1, *p);
    return out + "\n";
}

} // namespace

std::string OptionsHelp(const std::string& command) {
    std::string out = "Options:\n";
    for (const OptionRow& row : kOptionTable)
        if (command == row.command && !row.hidden)
            out += HelpLines(Spelling(row), row.help, 25);
    // The table has a --help row only for qvcfg itself, so a command's block gets the line added
    // here; for "" it would appear twice.
    if (!command.empty())
        out += HelpLines("-h, --help", "this text", 25);
    return out;
}

std::string CommandsHelp() {
    std::string out = "Commands:\n";
    for (const CommandRow& row : kCommandTable) {
        // The blank depends on the synopsis, so that commands without one, such as info, carry no
        // trailing blank into the column count.
        std::string left = std::string(row.name) + (*row.synopsis ? " " : "") + row.synopsis;
        out += HelpLines(left, row.summary, 27);
    }
    return out;
}
