// Helpers shared by the Linux file functions (reading, the save lock and the
// durable replacement). Only the platform layer includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

// Follows symbolic links so that a save replaces the link's target and the
// link itself stays. A dangling link resolves to the path it names. False
// for a loop of links or a path too long for capacity.
bool ResolveLinks(const char* path, char* resolved, size_t capacity);

// The folder part of path ("." for a bare name, "/" for the root) and the
// offset of its last component.
bool FolderOf(const char* path, char* folder, size_t capacity);
size_t BaseNameOffset(const char* path);

// The names this module gives its own files beside a settings file. They
// are short whatever the settings file is called (any legal name, up to 255
// bytes, leaves room for them) and begin with a hash of its name, so that a
// later save finds what an earlier one of the same file left:
//   ".<hash>.<zeros>.tmp"   the new content being written. The save lock
//                           makes the name the save's own: a file found
//                           there was left by a killed save and is removed.
//   ".<hash>.<random>.tmp"  the same, where something else blocks the usual
//                           name (a planted folder, say); such a save also
//                           looks through the folder for what killed saves
//                           of the file left
//   ".<inode hash>.<inode>.new"  the whole new content of an unfinished
//                           in-place rewrite of the file with that inode
//                           number: named after the file, not the name, so
//                           that every hard link in the folder finds it
constexpr size_t kSiblingNameLength = 38;
void SiblingPrefix(const char* baseName, char prefix[19]); // ".<16 hex digits>."
// attempt 0 gives the usual name, any other a random one.
bool TemporarySiblingPath(const char* target, int attempt, char* out, size_t capacity);
bool PendingSiblingPath(const char* target, uint64_t inode, char* out, size_t capacity);

// Whether a pending sibling found for the file described by file may stand
// for its content: a regular file of one link, written by someone who could
// have written the file itself.
bool PendingSiblingTrusted(const struct stat& sibling, const struct stat& file);

// Opens an existing path without ever blocking (a FIFO, a device) and
// returns the descriptor only when it is a regular file; -1 otherwise, with
// errno ENOENT/ENOTDIR for a missing path.
int OpenRegularFile(const char* path, int flags, struct stat* st);

// Syncs the folder that holds path, so that a rename or unlink in it lasts.
void SyncFolderOf(const char* path);
