// The module's only view of the operating system. Everything that Windows
// provides and Linux does not (or provides differently) sits behind these
// functions; platform_win32.cpp implements them with the Windows API and
// platform_posix.cpp with POSIX, so the rest of the module is one code base.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QV_EXPORT
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

// ---- Files -------------------------------------------------------------

enum PlatformOpenResult {
    PlatformOpened = 0,
    PlatformNotFound = 1,  // the file (or a folder on its path) does not exist
    PlatformOpenFailed = 2 // it exists but cannot be read: a folder, no access, ...
};

struct PlatformFile;

// Opens an existing file for reading, in binary: line ends are handled by the
// reader of the configuration engine, identically on every platform. Never
// blocks: anything but a regular file (a FIFO, a device, a folder, also
// through symbolic links; on Windows a device name) is PlatformOpenFailed.
// The path is resolved as a save resolves it (see Saving a file below): on
// Linux a link in a sticky folder that others may write, made by neither
// the caller nor the folder's owner, is PlatformOpenFailed. While an
// in-place save of the file is unfinished, the file's whole new content is
// read from its journal instead. On Windows a sharing
// violation (a virus scanner, a backup tool) is retried for a few hundred
// milliseconds, and the file is opened so that a save may replace it.
PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file);

// Reads up to capacity bytes. Returns the number read, 0 at end of file, and
// -1 on a read error.
long PlatformRead(PlatformFile* file, void* buffer, size_t capacity);

// The bytes the open already holds, when it read the file whole to check
// it (PlatformOpenForRead does, unless a journal stands for the file): the
// content from the current offset on, which the file keeps until
// PlatformClose, and PlatformRead then reads nothing more. Null, and
// nothing changed, for a file read through its handle.
const unsigned char* PlatformTakeHeldBytes(PlatformFile* file, size_t* size);

void PlatformClose(PlatformFile* file);

// The file's size in bytes when it was opened, or -1 when unknown.
long long PlatformFileSize(PlatformFile* file);

// ---- Saving a file ---------------------------------------------------------
//
// A save of a settings file is read-change-write: the caller takes the save
// lock, reads the old content through it, builds the new content from it
// and puts that in place of the file through the same lock. The lock keeps
// two savers (threads, processes, hosts or qvcfg) from interleaving those
// steps; the replacement puts the new content in place so that, whatever
// happens (a crash, a full disk, a failed flush), the file on disk holds
// either all of the old content or all of the new.
//
// The path is resolved once, when the lock is taken: the file whose old
// content is read is the file that is replaced, in the folder it was found
// in, whatever happens to the names on the path meanwhile. Symbolic links
// are followed (a save replaces the link's target and the link stays),
// except a link in a sticky folder that others may write (such as /tmp)
// that neither the caller nor the folder's owner made: a save or load
// through it is refused.

// Serialises read-change-save of one settings file between threads and
// processes, whatever name (hard link, link, relative path) each uses.
// Only someone who may write the file can hold it; a crashed holder never
// blocks later saves, and it leaves nothing on disk. Waiting for another
// holder is bounded (about ten seconds), so a stopped process cannot hang a
// save for good. Refused (null) when the path cannot be resolved, names
// something that is no regular file, or names a file the caller may not
// write; a file that does not exist yet is fine.
struct PlatformSaveLock;
PlatformSaveLock* PlatformLockForSave(const char* path); // null: could not lock
void PlatformUnlockForSave(PlatformSaveLock* lock);      // null is allowed

// Opens the locked file's current content for reading (PlatformNotFound
// when it did not exist when the lock was taken). Any in-place save that a
// crash interrupted has been finished when the lock was taken, so this is
// what every load reads.
PlatformOpenResult PlatformOpenLockedForRead(PlatformSaveLock* lock, PlatformFile** file);

// A durable replacement written in pieces, so a save can stream the new
// content instead of building it all in memory first.
//
// Begin refuses (null) a read-only file and a file the caller may not
// write. The new content normally goes to a temporary file in the same
// folder, which gets the old file's owner, group, mode, ACL and extended
// attributes before any content is written, is flushed and then renamed
// over the old file. Where that would change the file's identity (more than
// one hard link, or an owner, group, ACL or attribute that the caller cannot
// give the new file) the file is instead rewritten in place: the whole new
// content is first written and flushed to a sibling file, which then serves
// as the file's content (a load reads it, the next save finishes the copy)
// until the file itself has been rewritten and flushed and the sibling
// removed. Begin also removes temporary files that a killed save of the same
// file left behind.
struct PlatformReplacement;
PlatformReplacement* PlatformBeginReplacement(PlatformSaveLock* lock); // null: refused
// 0 ok; after a failure every further write fails and Commit returns 1.
int PlatformWriteReplacement(PlatformReplacement* r, const void* data, size_t size);
// What Commit reports. Frees r.
enum PlatformCommitResult {
    PlatformCommitted = 0,   // the new content is what every load reads now
    PlatformCommitFailed = 1, // every load reads what it read before
    // The file did not exist when the lock was taken and another save has
    // created it since, or another save replaced the file since it was read
    // (one of the two could not hold the lock: only readers' locks kept it
    // from being granted): nothing was written. Unlock, lock again and save
    // again from the file's content.
    PlatformCommitFileAppeared = 2,
};
int PlatformCommitReplacement(PlatformReplacement* r);
// The old file stays untouched and no temporary file is left; frees r.
void PlatformAbandonReplacement(PlatformReplacement* r);

// (The whole-buffer forms that qvcfg and the document use:
// whole_buffer_replacement.h.)

// Saves that start again because another save committed first (a commit
// result of PlatformCommitFileAppeared) lose a round to progress, not to a
// fault: they keep starting again for as long as the lock would wait for
// another saver (about ten seconds), not a fixed number of rounds.
struct PlatformRetryClock {
    uint64_t startMilliseconds;
};
void PlatformStartRetryClock(PlatformRetryClock* clock);
bool PlatformRetryTimeLeft(const PlatformRetryClock* clock);

// A whole save of path in such rounds: each takes the lock and hands it to
// commit (which returns a PlatformCommitResult), and a round whose commit
// found the file appeared or changed starts again while the clock has time
// left. 0 once commit committed, 1 otherwise.
int PlatformSaveInRounds(const char* path, int (*commit)(PlatformSaveLock* lock, void* context), void* context);

// ---- Failure injection, for tests ------------------------------------------
//
// Each file operation of a save's replacement (the flushes, the renames,
// the writes of an in-place rewrite and of its undo, ...) first asks the
// seam, naming itself ("pwrite", "ftruncate", "fsync", "rename", ...: one
// name for one step on every platform, save_primitives.h); a seam that
// returns an error number (such as EIO or ENOSPC) makes that operation fail
// with it, without running it. Null (the default) injects nothing. Not
// for concurrent use: a test installs it, saves, and removes it.
// Only in the tests' build of these objects (QV_TEST_SEAMS).
#if QV_TEST_SEAMS
using PlatformFaultSeam = int (*)(const char* operation);
void PlatformSetFaultSeamForTesting(PlatformFaultSeam seam);
#endif

// ---- Dynamic libraries ---------------------------------------------------

// Library base names and extensions, as the module's code spells them: UTF-16.
using PlatformChar16 = char16_t;

// Library paths in the loader's own form. Windows takes UTF-16; Linux takes
// the file system's bytes, which need not be UTF-8 (a folder may be named
// "caf\xE9"), so they are passed on exactly as the kernel gave them.
#if defined(_WIN32)
using PlatformPathChar = char16_t;
#else
using PlatformPathChar = char;
#endif

// The loader's operations, as a table so that tests can count or replace the
// calls. The real table uses LoadLibraryExW/GetProcAddress/FreeLibrary/
// GetLastError on Windows and dlopen/dlsym/dlclose on Linux.
struct PlatformLoader {
    // Loads the library at this exact path; null when it cannot be loaded.
    void* (*loadFromPath)(const PlatformPathChar* path);
    // True when anything is at path: a file, a folder, a link (even one that
    // leads nowhere), or something that cannot be looked at.
    bool (*exists)(const PlatformPathChar* path);
    // Loads a library by bare file name from absolute folders of the
    // loader's safe search only (never the current folder, PATH or any
    // relative folder); null on failure.
    void* (*loadFromDefaultFolders)(const PlatformPathChar* fileName);
    void* (*findSymbol)(void* library, const char* name);
    void (*release)(void* library);
    // The error code of the last failed operation on this thread.
    uint32_t (*lastError)();
    // Writes the absolute folder that holds this module, with a trailing
    // separator and a terminating zero, and returns its length; 0 when it is
    // unknown or does not fit in capacity characters. Never a guess: a
    // relative path, or one that cannot be told apart from another, is
    // unknown.
    size_t (*moduleFolder)(PlatformPathChar* buffer, size_t capacity);
};

const PlatformLoader& PlatformSystemLoader();

// The loader in use: the system loader unless a test installed another one.
const PlatformLoader& PlatformActiveLoader();
#if QV_TEST_SEAMS
// Only in the tests' build of these objects; null restores the system loader.
void PlatformSetLoaderForTesting(const PlatformLoader* loader);
#endif

// One process-wide lock around the module's only shared state, the library
// of the settings-pages requests. Statically initialised, so loading the
// module runs no code; not recursive.
void PlatformLockSettingsPages();
void PlatformUnlockSettingsPages();
