// A settings file's bytes, whole and exactly as the file holds them (no
// line-end translation): what a save builds the new content from.
#pragma once

#include "config/config_input_stream.h"

#include <cstddef>

// Reads the whole file into memory (ConfigHeapFree the bytes); refuses, as
// the line reader does, a file it cannot read whole or a text this format
// cannot carry.
ConfigReadStatus ConfigReadFileBytes(const char* path, char** bytes, size_t* size);
// The same for the file a save lock holds (the old content a save starts from).
ConfigReadStatus ConfigReadLockedFileBytes(PlatformSaveLock* lock, char** bytes, size_t* size);
