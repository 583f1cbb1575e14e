// The sibling names of a save as paths: the folder part of the file's path
// and the name that files_posix.cpp gives.
#include "platform/sibling_paths_posix.h"

#include "platform/files_posix.h"

#include <cstdio>

namespace {

bool BesideTarget(const char* target, const char* name, char* out, size_t capacity) {
    size_t dirLength = BaseNameOffset(target);
    int n = std::snprintf(out, capacity, "%.*s%s", static_cast<int>(dirLength), target, name);
    return n > 0 && static_cast<size_t>(n) < capacity;
}

} // namespace

bool TemporarySiblingPath(const char* target, int attempt, char* out, size_t capacity) {
    char name[kSiblingNameLength + 1];
    TemporarySiblingName(target + BaseNameOffset(target), attempt, name);
    return BesideTarget(target, name, out, capacity);
}

bool PendingSiblingPath(const char* target, uint64_t inode, char* out, size_t capacity) {
    char name[kSiblingNameLength + 1];
    PendingSiblingName(inode, name);
    return BesideTarget(target, name, out, capacity);
}
