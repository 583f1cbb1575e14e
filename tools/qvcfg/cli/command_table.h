// qvcfg's commands and options, defined once. The parser of every command,
// the help texts, the bash completion and the manual page all come from
// these two tables (qvcfg --generate=complete-bash|man prints the last two,
// which tools/qvcfg/shell/ holds as generated and a test compares).
//
// A new option is one more row of kOptionTable (command_table.cpp): its
// command, names, value and one line of help. Then regenerate the shell
// files (see the README).
#pragma once

#include <string>
#include <vector>

// What completes an option's value or a command's operands.
enum class Completion {
    Nothing,
    Files,         // any file
    SettingsFiles, // .cfg and .ini files (any letter case) and folders
    Choices,       // the option's choices
    Codes,         // check's finding codes
    Keys,          // setting keys
    Assignments,   // setting keys followed by '='
};

struct OptionRow {
    const char* command;   // the command it belongs to; "" for qvcfg's own
    const char* longName;  // "--format"
    const char* shortName; // "-q", or ""
    const char* value;     // the value's name ("FORMAT"), or "" for a flag
    bool optionalValue;    // the value may be left out (--color means --color=always)
    const char* choices;   // the values it takes, blank-separated, or ""
    Completion completion; // what completes the value
    bool hidden;           // accepted but not shown (a second spelling)
    const char* help;      // help text; "\n" starts a continuation line
};

struct CommandRow {
    const char* name;
    const char* synopsis;     // after "qvcfg NAME"
    const char* summary;      // one line for qvcfg --help
    Completion firstOperand;  // what completes its first operand
    Completion laterOperands; // and the ones after it
    const char* manText;      // its entry in the manual page (plain text)
};

extern const OptionRow kOptionTable[];
extern const size_t kOptionCount;
extern const CommandRow kCommandTable[];
extern const size_t kCommandCount;

const CommandRow* FindCommandRow(const std::string& name);

// The words of a row's blank-separated list (choices, names).
std::vector<std::string> TableWords(const char* text);

// An option as given, with its value ("" for a flag).
struct GivenOption {
    const OptionRow* row;
    std::string value;
};

struct ParsedArguments {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;

    bool Has(const char* longName) const;
    // The values of every use of the option, in order.
    std::vector<std::string> Values(const char* longName) const;
};

// Parses a command's arguments by the table: "--NAME VALUE", "--NAME=VALUE",
// "-S", "-S VALUE"; "--" ends the options and "-" is an operand (standard
// input). An unknown option, or one without its value, is reported ("did
// you mean" when near one of the command's) and false returned.
bool ParseArguments(const std::string& command, const std::vector<std::string>& arguments, ParsedArguments* out);

// The "Options:" block of a command's help, or of qvcfg's own for "".
std::string OptionsHelp(const std::string& command);
// The command list of qvcfg --help.
std::string CommandsHelp();

// The generated bash completion script and manual page source.
std::string BashCompletion();
std::string ManualPage();
