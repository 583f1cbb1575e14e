// Suppression comments: "# qvcfg: ignore=CODE[,CODE]" on a line leaves
// findings with those codes on that line out; on a line of its own before
// the file's first section header it leaves them out for the whole file.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct Suppressions {
    std::set<std::string> file;                    // codes left out everywhere in the file
    std::map<int, std::set<std::string>> lines;    // 1-based line -> codes left out there
    std::vector<CheckFinding> problems;            // a code that no rule has ("bad-suppression")
};

Suppressions FindSuppressions(const std::string& file, const std::string& bytes);

// Whether a finding is left out by the file's comments (errors never are).
bool IsSuppressed(const Suppressions& suppressions, const CheckFinding& finding);

// Leaves out the suppressed findings and adds the comments' own problems,
// keeping line order.
void ApplySuppressions(const std::string& file, const std::string& bytes, std::vector<CheckFinding>* findings);
