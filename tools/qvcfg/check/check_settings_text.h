// The settings file's rules of check: what the module will read differently
// from what the file's author probably meant. Every line is classified by
// the module's own line reader, so the findings describe what a load sees.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <string>
#include <vector>

// Appends the findings of one file's bytes; file names it in the findings.
void CheckSettingsText(const std::string& file, const std::string& bytes, std::vector<CheckFinding>* findings);
