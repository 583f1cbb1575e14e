// A settings file's bytes, whole and exactly as the file holds them (no
// line-end translation): what a save builds the new content from.
#pragma once

#include "config/config_input_stream.h"

#include <cstddef>

// Reads the whole file a save lock holds into memory (ConfigHeapFree the
// bytes): the old content a save starts from. Refuses, as the load does, a
// file it cannot read whole or a text this format cannot carry.
ConfigReadStatus ConfigReadLockedFileBytes(PlatformSaveLock* lock, char** bytes, size_t* size);
// The same for the file at a path, without a lock (the tests and the
// fuzzer read what a save left; config_file_bytes_at_path.cpp, which the
// module does not ship).
ConfigReadStatus ConfigReadFileBytes(const char* path, char** bytes, size_t* size);
// The same for a stream that was opened with status (null when it could not
// be), which it closes.
ConfigReadStatus ConfigReadStreamBytes(ConfigInputStream* stream, ConfigReadStatus status, char** bytes, size_t* size);
