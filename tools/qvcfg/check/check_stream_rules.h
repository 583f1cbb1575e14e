// check's second source of findings: the stream rules (stream_rules.h) over
// the values that the module loads from a file's bytes, each finding placed
// on the line of the setting it is about.
#pragma once

#include "qvcfg/check/check_finding.h"

#include <string>
#include <vector>

// Appends the stream findings of one file's bytes, after the others and in
// the rules' order; assumeZero judges unset settings as zeros (--assume-zero).
// A finding of the standard's rules is of kind Stream, a consistency check
// of the settings (qp-min-above-max) of kind Finding.
void CheckStreamRulesText(const std::string& file, const std::string& bytes, bool assumeZero,
                          std::vector<CheckFinding>* findings);
