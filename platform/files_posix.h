// Helpers shared by the Linux file functions (reading, the save lock and the
// save's primitives). Only the platform layer includes this header.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "platform/fault_seam.h"
#include "platform/journal_format.h"

// A path resolved once: a handle of the folder that holds the file and the
// file's name in that folder. Everything a load or save does afterwards is
// done relative to the folder handle, so a name on the way that is swapped
// later (a link pointed elsewhere, a folder renamed) cannot redirect it.
struct ResolvedPath {
    int folder; // an O_PATH descriptor of the folder, -1 when unresolved
    char name[NAME_MAX + 1];
    // What the walk saw at the name (not following a link): st_mode 0 when
    // nothing is there. A load opens the file from this look without
    // asking again.
    struct stat look;
};

// Walks path one name at a time and follows symbolic links itself, so that
// a save replaces the link's target and the link itself stays. A dangling
// link resolves to the name it points at. In a sticky folder that everyone
// may write (such as /tmp) a link is followed only when it belongs to the
// caller or to the folder's owner: a link planted there by someone else
// never leads a save or a load elsewhere (the rule of the kernel's
// protected_symlinks setting, applied whether or not the machine has it on).
// A path without any link is walked by the kernel in one call that refuses
// every link; only a path with a link on it is walked one name at a time.
// Returns 0, or an errno value: ENOENT/ENOTDIR for a folder on the path
// that does not exist, EACCES for a link the rule refuses or a folder that
// cannot be searched, ELOOP, ENAMETOOLONG, EISDIR for a path that names a
// folder.
int ResolvePath(const char* path, ResolvedPath* resolved);
void ReleaseResolvedPath(ResolvedPath* resolved);

// The offset of path's last component (after the last '/').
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
void TemporarySiblingName(const char* baseName, int attempt, char name[kSiblingNameLength + 1]);
void PendingSiblingName(uint64_t inode, char name[kSiblingNameLength + 1]);
// (The same names as whole paths, for the tests: sibling_paths_posix.h.)

// The pending sibling of an in-place rewrite is a journal that binds it to
// the file and to this one rewrite:
//   a header of kJournalHeaderSize bytes: "qv pending save\n", then the
//   file's device and inode numbers and the sizes of its old and its new
//   content (64-bit numbers in the machine's order), then the file's birth
//   time and inode generation where the file system keeps them (16 bytes,
//   zeros where not), then the old content, then the new content.
// It stands for the file only while the file holds what the rewrite leaves
// when it stops: the new content's first bytes followed by the old
// content's rest (the old size, or longer while the new bytes grow past
// it), or the whole new content. A file with the old content (the rewrite
// never started), a file that reuses the inode number (another birth time
// or generation), and content changed since by another program (emptied,
// cut short, other bytes) do not fit, and such a journal is never applied.
void MakeJournalHeader(int fileFd, const struct stat& file, uint64_t oldSize, uint64_t newSize,
                       unsigned char header[kJournalHeaderSize]);

// Looks for the pending sibling of the file (open as fileFd, status file) in
// folder. JournalStands: *journal is open on it, and the new content is the
// *newSize bytes at *newOffset. JournalStale: a journal of someone who could
// have written the file that no longer fits it (a save removes it).
// NoJournal: none, or nothing that may stand for the file (never read).
JournalState OpenPendingJournal(int folder, int fileFd, const struct stat& file, int* journal, off_t* newOffset,
                                uint64_t* newSize);

// Whether the user uid could write the file (open as fileFd, status file):
// root, the file's owner (who may give herself the right), or a user whom
// the file's ACL, or its mode where it has none, lets write it. Every
// decision whether something another user made may stand for the file
// asks this.
bool UserMayWriteFile(uid_t uid, int fileFd, const struct stat& file);

// Whether a pending sibling found for the file may stand for its content: a
// regular file of one link on the file's device, that no one but its owner
// may write, and whose owner could have written the file itself
// (UserMayWriteFile). A file planted by anyone else is never read, applied
// or trusted.
bool PendingSiblingTrusted(const struct stat& sibling, int fileFd, const struct stat& file);

// Opens name in folder without following a link and without ever blocking
// (a FIFO, a device), and returns the descriptor only when it is a regular
// file; -1 otherwise, with errno ENOENT for a missing name and EINVAL for
// something that is not a regular file.
int OpenRegularAt(int folder, const char* name, int flags, struct stat* st);

// Reads exactly size bytes at offset; false at an error or the file's end.
bool ReadAt(int fd, void* buffer, size_t size, off_t offset);

// Syncs the folder, so that a rename or unlink in it lasts. False when it
// could not be synced (a folder that may not be read cannot be opened for
// it, and some file systems refuse it).
bool SyncFolder(int folder);

// A reader over an open descriptor (taken over: closed with the reader).
struct PlatformFile;
// Reads from offset on; size is what PlatformFileSize reports.
PlatformFile* NewPlatformFile(int fd, long long size, off_t offset = 0); // null: fd closed

// The save lock and what it has opened: the file is resolved once, and the
// read of the old content, the replacement and the same-file check all go
// through these handles.
struct PlatformSaveLock {
    ResolvedPath at;
    int fd;           // the file, open for reading and writing; -1 when it did not exist
    bool locked;      // whether this holds the file's write lock
    struct stat file; // the file as it was when locked (and its old content read)
};
