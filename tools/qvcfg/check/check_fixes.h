// check --fix: the findings that have one right answer, mended on a
// preset's lines. Each fix is made only where what it means is certain:
//   bom              the byte-order mark removed;
//   duplicate-key    the later copy removed (the module never reads it);
//   unknown-key      a key written with '-', '.' or blanks instead of '_'
//                    renamed to the one key that it spells (not a nearest
//                    guess), unless the file already sets that key;
//   outside-section  a known key above the first section header moved to
//                    the end of the first [ZOD IZE Settings] section, unless
//                    the section already sets it (a key in another section
//                    may belong to another program and stays);
//   level limits     level_id set to the lowest level the preset fits, as
//                    the stream rules name it (not where none fits).
// A fix that would make the module read a key from a value that is not
// wholly of its type (a renamed or moved key with a bad number) is left out:
// the module would then read something else than the line says.
#pragma once

#include "qvcfg/check/check_finding.h"
#include "qvcfg/edit/preset_edit.h"
#include "qvcfg/edit/preset_lines.h"
#include "qvcfg/check/check_suppressions.h"
#include "qvcfg/stream/stream_rules.h"

#include <set>
#include <string>
#include <vector>

// What the fixes read off a preset's bytes: the rules' findings, the
// suppression comments and the stream rules' findings, each a function of
// the bytes alone. The bytes the fixes first read and the last others are
// kept, so that fixes of one buffer (an editor asks for the fix of each
// finding on a line, then for all) read the buffer once between them; each
// reading is made when it is first needed.
struct FixReading {
    std::string bytes;
    bool hasFindings = false, hasSuppressions = false, hasStream = false;
    std::vector<CheckFinding> findings; // the rules' findings, none left out
    Suppressions suppressions;
    bool streamAssumeZero = false;
    std::vector<StreamFinding> streamFindings;
};
struct FixReadings {
    bool hasFirst = false, hasLatest = false;
    FixReading first, latest;
};

// Applies the fixes to lines, leaving alone the findings with an ignored
// code or suppressed by a comment of the file; rewrite gets the level_id
// change and the readings that the moved and renamed keys must load as.
// Returns the number of findings mended. With onlyLine above 0, only the
// findings on that line (1-based) are mended, in one pass: the fix of one
// finding, as an editor offers it. The fixes of one buffer may share
// readings (the fix of each finding on its line, then of all); without, a
// fix keeps its own.
int FixPresetLines(std::vector<PresetLine>* lines, const std::set<std::string>& ignored, bool assumeZero,
                   LineRewrite* rewrite, int onlyLine = 0, FixReadings* readings = nullptr);
