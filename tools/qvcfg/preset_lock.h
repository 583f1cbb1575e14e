// The lock that keeps two edits of one preset from interleaving: each edit
// holds it from reading the file until its replacement is in place, so that
// the second edit reads what the first wrote. The operating system releases
// it when its holder ends, so a crashed edit never leaves the file locked.
#pragma once

#include <string>

struct PresetLock;

// Waits for the lock of the preset at path; null (with a reason) when it
// cannot be had.
PresetLock* LockPreset(const std::string& path, std::string* error);
void UnlockPreset(PresetLock* lock);
