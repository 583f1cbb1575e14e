// The operations of the system that a save's transaction is written over
// (save_transaction.cpp holds the transaction, once for every platform).
// Each platform implements them in its own file: save_primitives_posix.cpp
// with the Linux calls, save_primitives_win32.cpp with the Windows API.
// They work on what the save lock opened (save_lock_*.cpp) and on the
// temporary file the transaction creates beside the file; each asks the
// fault seam (fault_seam.h) by the operation's name before it runs, and the
// names are the same on both platforms.
//
// What differs between the systems stays behind these functions: on Linux
// the copy of the file's owner, group, mode, ACL, attributes and flags to
// the new file, saves that go ahead without the lock (only readers' locks
// in the way) and the turn two such saves take at the journal's name; on
// Windows the security descriptor the new file is created with, its
// attributes, and a file that is still open elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/journal_format.h"
#include "platform/platform.h"

// An open file: a descriptor on Linux, a handle on Windows.
struct SaveHandle {
    intptr_t os;
};

// ---- The locked file -------------------------------------------------------

// Whether the file existed when the lock was taken.
bool LockedFileExists(const PlatformSaveLock* lock);
// Whether the save holds the file's lock. On Linux a save may go on
// without it when only readers' locks are in the way; a new file has none.
bool LockHeld(const PlatformSaveLock* lock);
// A file that a save refuses to replace: no write permission at all (even
// for a caller whom the system would let write it), or a folder.
bool LockedFileReadOnly(const PlatformSaveLock* lock);
bool LockedFileHasOtherNames(const PlatformSaveLock* lock); // more than one hard link
uint64_t LockedFileSize(const PlatformSaveLock* lock);     // when it was locked (its old content read)
SaveHandle LockedFileHandle(const PlatformSaveLock* lock);
// The journal's header for a rewrite of the locked file (its binding to the
// file: volume, number, birth) from oldSize to newSize bytes.
void LockedFileJournalHeader(const PlatformSaveLock* lock, uint64_t oldSize, uint64_t newSize,
                             unsigned char header[kJournalHeaderSize]);
// The name still refers to the file that was read, unchanged since (size
// and modification time).
bool NameStillTheFileRead(const PlatformSaveLock* lock);
// Reads the locked file's state again after it was rewritten.
bool RefreshLockedFile(PlatformSaveLock* lock);
// After an in-place rewrite: makes the file's modification time differ from
// the one it had when it was read. The file system keeps that time to a
// clock tick, so a rewrite to as many bytes within the tick of the write
// before would look like no change to another save that read the file
// before it (Linux, where saves that readers' locks keep from the lock
// check the file so; on Windows the lock keeps every other saver out).
void MarkLockedFileChanged(const PlatformSaveLock* lock);
// Makes a rename or removal in the file's folder last (Linux; on Windows
// the rename itself does).
void SyncFolderOf(const PlatformSaveLock* lock);

// ---- Reading and writing an open file ----------------------------------------

bool ReadExactlyAt(SaveHandle file, void* buffer, size_t size, uint64_t offset);
bool WriteAllAt(SaveHandle file, const void* data, size_t size, uint64_t offset, const char* operation);
bool SizeOf(SaveHandle file, uint64_t* size);
// Reserves the room for size bytes of a file now holding now, so that a full
// disk stops a rewrite before the first old byte is overwritten
// ("fallocate"); true where the system reserves nothing ahead. *grown: the
// file was grown to size for it (Windows; Linux reserves blocks alone). A
// reservation that fails leaves the file as it was.
bool Reserve(SaveHandle file, uint64_t now, uint64_t size, bool* grown);
bool CutAt(SaveHandle file, uint64_t size, const char* operation);
bool Flush(SaveHandle file, const char* operation);

// ---- The temporary file ------------------------------------------------------

// The new content's file beside the locked file, its name and its handle.
// It lives in the transaction's own allocation (one for each save):
// kSaveTemporarySize bytes, zeroed and aligned for any type.
struct SaveTemporary;
extern const size_t kSaveTemporarySize;
// Sets it up in storage for a save of the locked file; null when the
// file's rights cannot be read (Windows: its security descriptor, which
// the temporary file is created with).
SaveTemporary* StartTemporary(PlatformSaveLock* lock, void* storage);
// Removes what is at the usual temporary name; true when it was what a
// killed save of the file left (then the folder is searched for others).
bool ClearUsualTemporary(const PlatformSaveLock* lock);
// Removes the temporary files that killed saves of the file left.
void RemoveLeftovers(const PlatformSaveLock* lock);

enum TemporaryCreation { TemporaryCreated, TemporaryNameTaken, TemporaryRefused };
// Creates the temporary file at attempt's name (0 the usual one, any other a
// random one), private or with the file's rights from its creation, and
// marks it as a running save's (Linux: its write lock). NameTaken: try the
// next name.
TemporaryCreation CreateTemporary(SaveTemporary* temp, int attempt);
// Gives the temporary file the old file's identity for a replacement by
// rename (Linux: owner, group, ACL, attributes, mode, flags; Windows has
// given it at creation); false when some of it cannot be given.
bool GiveTemporaryIdentity(SaveTemporary* temp);
// Gives a journal the file's read rights and nothing more (Linux; Windows
// has given them at creation).
void GiveTemporaryReadRights(SaveTemporary* temp);
// What the new file takes over just before the rename (Windows: the file's
// attributes).
bool PrepareTemporaryForRename(SaveTemporary* temp);
SaveHandle TemporaryHandle(const SaveTemporary* temp);
// The temporary name still holds this save's file (Linux: a saver that
// ignored the lock could have removed it).
bool TemporaryStillMine(const SaveTemporary* temp);

// Not a commit result of the platform layer: the rename cannot replace the
// file (Linux: a file that is a mount point; Windows: a file still open
// elsewhere), which is rewritten in place instead.
constexpr int kCommitInPlaceInstead = -1;
// Puts the temporary file in place of the file: a new file only where the
// name is still free, an old one only while the name still refers to the
// file that was read. A PlatformCommitResult or kCommitInPlaceInstead.
int CommitTemporaryByRename(SaveTemporary* temp);

enum JournalName {
    JournalNameMine,    // the temporary file is the journal now
    JournalNameBlocked, // something else holds the name (the rewrite may go ahead without it)
    JournalNameStartAgain // another save's rewrite, or the file changed: start again from it
};
// Renames the flushed journal to the journal's name, only where that is free.
JournalName NameTemporaryAsJournal(SaveTemporary* temp);
// Removes the temporary file at the name it has now (the journal's, once
// named so).
bool RemoveTemporary(SaveTemporary* temp, const char* operation);
// Closes it; the file stays where it is.
void CloseTemporary(SaveTemporary* temp);
// Removes it where it is still this save's, and closes it.
void DiscardTemporary(SaveTemporary* temp);

// ---- A pending journal ---------------------------------------------------------

// Whether the journal at the file's journal name belongs to a save that is
// still running (Linux: it holds a write lock on it; Windows: never, since
// the lock keeps every other saver out).
bool PendingJournalOfARunningSave(const PlatformSaveLock* lock);
// Looks for the file's pending journal (journal_format.h): JournalStands
// with *journal open and the new content the *size bytes at *from.
JournalState OpenPendingJournalOf(const PlatformSaveLock* lock, SaveHandle* journal, uint64_t* from,
                                  uint64_t* size);
void ClosePendingJournal(SaveHandle journal);
// Removes what is at the journal's name, where the caller may.
void RemovePendingJournal(const PlatformSaveLock* lock);

// ---- The transaction (save_transaction.cpp) --------------------------------------

enum PendingRewrite {
    PendingRewriteFinished, // none, none that may stand for the file, or finished now
    PendingRewriteFailed,
    PendingRewriteRunning // another save's rewrite is still running: wait, then start again
};
// Finishes an in-place rewrite of the locked file that a crash interrupted,
// so that the file holds the whole new content again. Called by the save
// lock once it holds the file.
PendingRewrite FinishPendingRewrite(PlatformSaveLock* lock);
