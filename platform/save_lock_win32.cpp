// Windows: the save lock. The file itself, opened for reading and writing
// with a share mode that lets others read and delete it but not write it:
//   - only someone who may write the file can hold it (the open asks for
//     write access), so no other user can make a save wait by merely
//     opening the file or guessing a name;
//   - it belongs to the file, not a name, so saves through hard links in
//     different folders meet on it;
//   - the system closes the handle when its holder dies, and it leaves
//     nothing on disk.
// The path is resolved once, by that open: the file's final path (a link's
// target, also a Unix link under Wine) is where the save replaces it, and
// the handle is what its old content is read from and what an in-place
// rewrite writes through.
//
// Anyone who may read the file can still open it without sharing writes
// (a virus scanner does), which keeps every writer out, the lock too: that
// is the system's own rule, and such a hold makes a save fail after a few
// hundred milliseconds rather than wait. A holder that shares reading, as
// savers do, is waited for (about ten seconds), whether it is a saver or a
// reader who shares only reading: the two cannot be told apart.
//
// A file that does not exist yet cannot be locked: its save creates it only
// if the name is still free, and otherwise reports that the file appeared.
#include "platform/files_win32.h"
#include "platform/platform.h"
#include "platform/save_primitives.h"

#include <cstdlib>
#include <initializer_list>
#include <cwchar>

namespace {

constexpr DWORD kWaitMilliseconds = 10000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether whoever keeps the file from being opened for writing shares
// reading, as a saver does (an open for reading then succeeds).
bool HeldLikeASaver(const wchar_t* path) {
    HANDLE probe = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(probe);
    return true;
}

wchar_t* FullPath(const wchar_t* path) {
    DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
    auto* full = n ? static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t))) : nullptr;
    if (full && GetFullPathNameW(path, n + 1, full, nullptr) == 0) {
        std::free(full);
        full = nullptr;
    }
    return full;
}

// Whether the target opens the locked file: the entry itself (no link at
// the name) and the same file index. (The entry lies in the held folder,
// so on its volume, which only the expensive query would tell again.)
bool NamesTheLockedFile(const PlatformSaveLock* lock) {
    HANDLE named = CreateFileW(lock->target, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    DiskFileFacts facts;
    bool same = AskDiskFile(named, &facts) && !(facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                facts.index == FileIndexOf(lock->info);
    CloseHandle(named);
    return same;
}

// The temporary file, the journal and the rename are named by the target's
// path, so the folder that path names must stay the folder whose file was
// read. It is held open, sharing everything but deletion, for the whole
// save: while it is, nobody can rename or remove it (nor, on NTFS, any
// folder above it, which a file open below keeps in place), so nobody can
// put another folder, or a link to one, under its name. From then on the
// target is the held folder's final path and the file's name, and that
// must open the very file the lock holds (its index: a final path of the
// file itself may still give the name it was opened by).
//
// Anyone who may open the folder can hold it without sharing, as anyone who
// may read the file can hold the file: such a holder is waited for as
// long as a load waits for the file, then the save fails. It fails too
// when the folder is gone meanwhile, or the saver may neither list it nor
// pass through it.
bool HoldTargetFolder(PlatformSaveLock* lock) {
    size_t nameAt = BaseNameOffset(lock->target);
    wchar_t* folder = static_cast<wchar_t*>(std::malloc((nameAt + 1) * sizeof(wchar_t)));
    if (!folder)
        return false;
    std::wmemcpy(folder, lock->target, nameAt);
    folder[nameAt] = 0;
    // Only an open for reading, writing, running or deleting takes part in
    // sharing: listing the folder, or else passing through it.
    for (int attempt = 1;; ++attempt) {
        DWORD error = 0;
        for (DWORD access : {FILE_LIST_DIRECTORY, FILE_TRAVERSE}) {
            lock->folder = CreateFileW(folder, access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            error = lock->folder == INVALID_HANDLE_VALUE ? GetLastError() : 0;
            if (error != ERROR_ACCESS_DENIED)
                break;
        }
        if (!IsSharingError(error) || attempt >= kSharingTries)
            break;
        Sleep(10);
    }
    std::free(folder);
    if (lock->folder == INVALID_HANDLE_VALUE)
        return false;
    wchar_t* held = FinalPathOf(lock->folder, lock->target);
    if (!held)
        return false;
    size_t heldLength = std::wcslen(held);
    while (heldLength > 0 && held[heldLength - 1] == L'\\')
        --heldLength;
    const wchar_t* name = lock->target + nameAt;
    size_t nameLength = std::wcslen(name);
    auto* target = static_cast<wchar_t*>(std::malloc((heldLength + nameLength + 2) * sizeof(wchar_t)));
    if (target) {
        std::wmemcpy(target, held, heldLength);
        target[heldLength] = L'\\';
        std::wmemcpy(target + heldLength + 1, name, nameLength + 1);
        std::free(lock->target);
        lock->target = target;
    }
    std::free(held);
    return target && (lock->file == INVALID_HANDLE_VALUE || NamesTheLockedFile(lock));
}

} // namespace

PlatformSaveLock* PlatformLockForSave(const char* path) {
    if (!path)
        return nullptr;
    wchar_t* wide = WidePath(path);
    if (!wide)
        return nullptr;
    if (IsDeviceName(wide)) {
        std::free(wide);
        return nullptr;
    }
    auto* lock = static_cast<PlatformSaveLock*>(std::calloc(1, sizeof(PlatformSaveLock)));
    if (!lock) {
        std::free(wide);
        return nullptr;
    }
    lock->file = INVALID_HANDLE_VALUE;
    lock->folder = INVALID_HANDLE_VALUE;
    DWORD start = GetTickCount();
    DWORD pause = 1;
    bool ok = false;
    for (int attempt = 1;; ++attempt) {
        DWORD error = 0;
        HANDLE h = OpenFileAsSaveLock(wide, &error);
        if (h != INVALID_HANDLE_VALUE) {
            lock->file = h;
            ok = AskLockedFile(h, &lock->info);
            lock->target = ok ? FinalPathOf(h, wide) : nullptr;
            ok = ok && lock->target && !IsDeviceName(lock->target);
            break;
        }
        if (error == ERROR_FILE_NOT_FOUND) {
            // Nothing to lock yet: the save creates the file only where the
            // name is still free.
            lock->target = FullPath(wide);
            ok = lock->target != nullptr;
            break;
        }
        if (!IsSharingError(error))
            break;
        // A saver is waited for; any other holder only for a few hundred
        // milliseconds, as a load waits.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kWaitMilliseconds || (attempt >= kSharingTries && !HeldLikeASaver(wide)))
            break;
        Sleep(pause);
        if (pause < 16)
            pause *= 2;
    }
    std::free(wide);
    ok = ok && HoldTargetFolder(lock);
    if (ok && lock->file != INVALID_HANDLE_VALUE)
        ok = FinishPendingRewrite(lock) == PendingRewriteFinished;
    if (!ok) {
        PlatformUnlockForSave(lock);
        return nullptr;
    }
    return lock;
}

void PlatformUnlockForSave(PlatformSaveLock* lock) {
    if (!lock)
        return;
    if (lock->file != INVALID_HANDLE_VALUE)
        CloseHandle(lock->file);
    if (lock->folder != INVALID_HANDLE_VALUE)
        CloseHandle(lock->folder);
    std::free(lock->target);
    std::free(lock);
}

PlatformOpenResult PlatformOpenLockedForRead(PlatformSaveLock* lock, PlatformFile** file) {
    *file = nullptr;
    if (!lock)
        return PlatformOpenFailed;
    if (lock->file == INVALID_HANDLE_VALUE)
        return PlatformNotFound;
    // Read whole through the lock's own handle, at offsets: the save holds
    // all of the old content anyway, and the lock shares no writes, so the
    // size it found is the size to read (one read, no second handle).
    long long size = static_cast<long long>((static_cast<uint64_t>(lock->info.nFileSizeHigh) << 32) |
                                            lock->info.nFileSizeLow);
    *file = ReadWholeIntoPlatformFile(lock->file, size);
    return *file ? PlatformOpened : PlatformOpenFailed;
}
