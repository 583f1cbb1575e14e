// The new content of an edit (set, unset, check --fix, fmt), worked out from
// the bytes read and without touching a file: the lines changed, removed
// and added, and the check that the module loads from the new bytes what
// the edit means. qvcfg's edits write the result under the save lock; the
// language server sends it to the editor as text edits.
#pragma once

#include "qvcfg/edit/preset_edit.h"
#include "qvcfg/edit/preset_state.h"

#include <functional>
#include <string>
#include <vector>

// What the format cannot carry, or what set would damage (a byte-order
// mark, UTF-16 text, a zero byte): false with the reason after "FILE: ".
bool RefusePresetContent(const std::string& file, const std::string& bytes, std::string* error);

// Loads candidate bytes into both records; false with a one-line reason.
using PresetLoader = std::function<bool(const std::string& bytes, PresetState* state, std::string* error)>;

struct PresetEditResult {
    std::vector<PresetLine> original; // the lines read
    std::vector<PresetLine> lines;    // the lines the edit leaves
    std::string candidate;            // lines joined: the new bytes
    std::string error;                // why not (names edit.file)
};

// Applies the edit's rewrite and changes to bytes, whose records before
// holds, and verifies with load that every setting reads as the edit means.
// Returns 0 with the new content, 1 when nothing changes (with an error
// when an unset key that must be set is not), 2 with the reason the edit
// cannot be made.
int ComputePresetEdit(const PresetEdit& edit, const std::string& bytes, const PresetState& before,
                      const PresetLoader& load, PresetEditResult* result);
