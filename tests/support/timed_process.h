// Runs a program of the build with a time limit, standard input from a
// file and standard output optionally to a given file (such as /dev/full),
// for tests of a tool that must never hang.
#pragma once

#include "support/process_runner.h"

#include <string>
#include <utility>
#include <vector>

struct TimedProcess {
    std::string program;
    std::vector<std::string> arguments;
    std::string folder;           // working folder; output files go there
    std::string inputPath;        // standard input; empty: an empty file
    std::string outputPath;       // standard output; empty: collected in ProcessResult::out
    std::vector<std::string> as;  // a command prefix, e.g. setpriv to run as another user
    std::vector<std::pair<std::string, std::string>> environment; // set for the program
    int timeoutSeconds = 20;
};

// exitCode is kTimedOut when the program had to be killed.
constexpr int kTimedOut = -2;
ProcessResult RunTimedProcess(const TimedProcess& process);
