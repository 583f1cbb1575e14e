// Runs a program of the build and collects what it prints, for end-to-end
// tests of command-line tools.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;
    std::string out; // standard output, line ends as LF
    std::string err; // standard error, line ends as LF
};

// text with every CR LF turned into LF (a Windows program's output).
std::string WithoutCarriageReturns(const std::string& text);

#if !defined(_WIN32)
// How a test plays an ordinary user: the command prefix that runs a program
// as uid and gid 65534 (nobody) without supplementary groups, and whether
// this process may switch to that user at all (only root may; CI runs as
// root, so these cases always run there).
const std::vector<std::string>& AsNobody();
bool CanActAsNobody();
#endif

// Runs program with arguments in folder; output goes through files there.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder);
