// The one place where check's findings are filtered and printed: every
// source of findings hands its records here, in the run's file order.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <set>
#include <string>
#include <vector>

enum class ReportFormat { Text, Json, Github, Sarif };

struct ReportOptions {
    ReportFormat format = ReportFormat::Text;
    std::set<std::string> ignored; // codes to leave out
    bool quiet = false;            // nothing on standard output
    bool color = false;            // text format only
    int fixed = -1;                // check --fix: findings mended (the summary says so)
};

// Prints what the run found and returns its exit code: 0 clean, 1 when
// findings remain after --ignore, 2 when any file could not be checked.
// Findings go to standard output in the chosen format (text "file:line:
// code: message", JSON Lines, or workflow annotations), then, for text and
// github, a summary "N findings in M of K files" when there is anything to
// report or the run was not over exactly one file (a single file that
// could not be read has its error line only). Files that could not be checked
// are also reported on standard error, one line each.
int ReportCheckRun(const std::vector<CheckedFile>& files, const ReportOptions& options);
