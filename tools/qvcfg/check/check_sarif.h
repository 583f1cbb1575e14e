// check --format=sarif: the run as one SARIF 2.1.0 log, as code-scanning
// services take it. The tool's rules are check's codes with their
// descriptions; each finding is a result of its rule, at the file (a
// relative URI reference, percent-encoded byte by byte) and, where it has
// them, its line and column. Files that could not be checked are results
// of level "error", and the invocation is then not successful.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <set>
#include <string>
#include <vector>

std::string SarifLog(const std::vector<CheckedFile>& files, const std::set<std::string>& ignored);
