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
    DWORD start = GetTickCount();
    DWORD pause = 1;
    bool ok = false;
    for (int attempt = 1;; ++attempt) {
        DWORD error = 0;
        HANDLE h = OpenFileAsSaveLock(wide, &error);
        if (h != INVALID_HANDLE_VALUE) {
            lock->file = h;
            ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &lock->info) &&
                 !(lock->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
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
    std::free(lock->target);
    std::free(lock);
}

PlatformOpenResult PlatformOpenLockedForRead(PlatformSaveLock* lock, PlatformFile** file) {
    *file = nullptr;
    if (!lock)
        return PlatformOpenFailed;
    if (lock->file == INVALID_HANDLE_VALUE)
        return PlatformNotFound;
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), lock->file, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return PlatformOpenFailed;
    // A duplicate shares the file position: reading starts at the beginning.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(copy, zero, nullptr, FILE_BEGIN)) {
        CloseHandle(copy);
        return PlatformOpenFailed;
    }
    *file = NewPlatformFile(copy);
    return *file ? PlatformOpened : PlatformOpenFailed;
}
