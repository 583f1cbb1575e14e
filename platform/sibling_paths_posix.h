// The sibling names of a save (files_posix.h) as whole paths beside the
// file, for the tests that look for or plant those files. The save itself
// works in the file's folder by name and does not ship these.
#pragma once

#include <cstddef>
#include <cstdint>

// attempt 0 gives the usual temporary name's path, any other a random one.
bool TemporarySiblingPath(const char* target, int attempt, char* out, size_t capacity);
bool PendingSiblingPath(const char* target, uint64_t inode, char* out, size_t capacity);
