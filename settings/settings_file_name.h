// Which files are settings files, by their name: the load and save callbacks
// refuse any other, and qvcfg picks the files it checks and edits by the
// same rule.
#pragma once

// Whether the path ends in ".cfg" or ".ini", in any letter case (the
// extension is the text from the last ".").
bool HasSettingsExtension(const char* path);

// The load callback's result for a path without a settings extension: 1 when
// there is no "." at all, else the case-insensitive comparison of the
// extension with ".ini" (never 0 for such a path).
int ExtensionRefusal(const char* path);
