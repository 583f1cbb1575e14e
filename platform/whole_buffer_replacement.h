// A durable replacement of a file by content held whole in one buffer, for
// the hosts in this tree (qvcfg's edits, the document's write, the tests).
// The module's save streams its content into the replacement as it builds
// it (platform.h) and does not ship these.
#pragma once

#include "platform/platform.h"

#include <cstddef>

// Begin, one Write and Commit under the lock (one of the commit results).
int PlatformReplaceLockedFile(PlatformSaveLock* lock, const void* data, size_t size);

// Lock, Begin, one Write, Commit and unlock, for content that does not
// depend on the old file: 0 when the new content is in place, 1 otherwise
// (the old file untouched).
int PlatformReplaceFileDurably(const char* path, const void* data, size_t size);
