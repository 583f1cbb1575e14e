// The unified diff between a preset's lines as read and as an edit leaves
// them, as --dry-run prints it (three lines of context, as diff -u). Each
// line keeps its own line end (CR LF stays CR LF), so that patch and git
// apply turn the file into exactly the bytes the edit writes.
#pragma once

#include "qvcfg/edit/preset_lines.h"

#include <string>
#include <vector>

// after holds the lines of before that an edit kept, in order, with their
// origin; new or changed lines have origin -1. Empty when nothing changed.
// fromName of "/dev/null" stands for a file that does not exist yet.
std::string UnifiedDiff(const std::vector<PresetLine>& before, const std::vector<PresetLine>& after,
                        const std::string& fromName, const std::string& toName);
