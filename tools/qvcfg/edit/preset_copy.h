// The module loads a preset by path. For standard input, and for content an
// edit is about to write, qvcfg first copies the bytes into a temporary file
// of its own ("qvcfg-<16 random hex digits>.cfg" in the folder of temporary
// files, created new, readable by the user alone, never through a name that
// exists already), which goes again when the copy is released.
#pragma once

#include <string>

struct PresetCopy {
    std::string path; // empty when nothing was created
};

// Writes bytes to a new temporary file; false with a one-line reason.
bool WritePresetCopy(const std::string& bytes, PresetCopy* copy, std::string* error);
void RemovePresetCopy(PresetCopy* copy);
