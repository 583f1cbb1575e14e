// Every rule of check over one file's bytes: the settings file's rules and
// the stream rules, then the file's suppression comments and the codes left
// out (--ignore or the project file). qvcfg check runs it on each file it
// reads; the language server on each buffer.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <set>
#include <string>
#include <vector>

// Appends the findings that remain to findings, in line order per source;
// name is the file as findings name it. An error finding (the file could
// not be checked) is never left out.
void CheckPresetBytes(const std::string& name, const std::string& bytes, bool assumeZero,
                      const std::set<std::string>& ignored, std::vector<CheckFinding>* findings);
