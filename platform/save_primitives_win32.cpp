// Windows: the operations a save's transaction (save_transaction.cpp) is
// written over, on what the save lock opened (save_lock_win32.cpp): the
// file's handle and its final path, beside which the temporary file and the
// journal are created.
//
// What is Windows's own:
//   - the temporary file is created with the old file's security
//     descriptor (its DACL), so a private preset is never readable by
//     others, not even while written; the file's attributes (hidden,
//     system, archive ...) are set on it just before the rename;
//   - the lock keeps every other saver out (writes are not shared), so a
//     save never goes on without it and no other save's journal can be at
//     the journal's name;
//   - the system replaces no file that is open, the lock's own handle
//     included: the commit lets go of the file's handle, renames the
//     temporary file over it through its own handle, and should that be
//     refused (a load has the file open for an instant) takes the lock
//     again and checks the file again before the next try; a file that
//     stays open elsewhere is rewritten in place instead.
#include "platform/files_win32.h"
#include "platform/platform.h"
#include "platform/save_primitives.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

struct SaveTemporary {
    PlatformSaveLock* lock;
    wchar_t* path;
    HANDLE handle;  // read, write and rename or delete
    void* security; // the file's, which the temporary file is created with; null for a new file
    bool exists;    // whether the file existed when the lock was taken
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Os(SaveHandle h) {
    return reinterpret_cast<HANDLE>(h.os);
}

SaveHandle Handle(HANDLE h) {
    return SaveHandle{reinterpret_cast<intptr_t>(h)};
}

bool SeekTo(HANDLE h, uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

// The file's access rights (its DACL), read through its handle, as a
// self-relative descriptor for SECURITY_ATTRIBUTES; null when unreadable.
// Asked once into room for most descriptors; only a larger one is asked
// again, into the room the first answer gave.
void* ReadSecurity(HANDLE file) {
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    DWORD capacity = 512, needed = 0;
    void* descriptor = std::malloc(capacity);
    if (descriptor && !GetKernelObjectSecurity(file, what, descriptor, capacity, &needed)) {
        bool larger = GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > capacity;
        void* bigger = larger ? std::realloc(descriptor, needed) : nullptr;
        if (!bigger || !GetKernelObjectSecurity(file, what, bigger, needed, &needed)) {
            std::free(bigger ? bigger : descriptor);
            return nullptr;
        }
        descriptor = bigger;
    }
    return descriptor;
}

// Renames the file open as h (with DELETE access) to path, in its folder.
bool RenameByHandle(HANDLE h, const wchar_t* path, bool replace, const char* operation) {
    if (InjectedFault(operation))
        return false;
    size_t length = std::wcslen(path);
    size_t size = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
    auto* info = static_cast<FILE_RENAME_INFO*>(std::calloc(1, size));
    if (!info)
        return false;
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::memcpy(info->FileName, path, length * sizeof(wchar_t));
    bool ok = SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(size)) != 0;
    DWORD error = GetLastError();
    std::free(info);
    SetLastError(error);
    return ok;
}

bool DeleteByHandle(HANDLE h, const char* operation) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return !InjectedFault(operation) &&
           SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Removes temporary files that killed saves of this file left. (A pending
// ".new" sibling is named after the file's index, not its name; a save of
// the file finishes it rather than removing it.)
void RemoveLeftovers(const wchar_t* target) {
    size_t dirLength = BaseNameOffset(target);
    wchar_t prefix[19];
    SiblingPrefix(target, prefix);
    size_t capacity = dirLength + kSiblingNameLength + 1;
    auto* pattern = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    if (pattern) {
        std::wmemcpy(pattern, target, dirLength);
        std::swprintf(pattern + dirLength, capacity - dirLength, L"%ls*.tmp", prefix);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern, &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                size_t length = std::wcslen(found.cFileName);
                if (length != kSiblingNameLength || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                    std::wcscmp(found.cFileName + length - 4, L".tmp") != 0)
                    continue;
                std::wmemcpy(pattern + dirLength, found.cFileName, length + 1);
                DeleteFileW(pattern);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    std::free(pattern);
}

// The file open as h is the file that was locked (its file index),
// unchanged since it was read (size and last write). Its volume is not
// asked (that costs a thousand times more than the rest under Wine), and
// the check of the name before a commit needs it not: the rename cannot put
// the temporary file (created in the held folder) on another volume's name,
// and an in-place rewrite goes through the lock's own handle. A handle
// opened again by name, which a rewrite then goes through, must also lie
// in the held folder (Relock).
bool StillTheFileRead(const PlatformSaveLock* lock, HANDLE h) {
    const BY_HANDLE_FILE_INFORMATION& read = lock->info;
    uint64_t readSize = (static_cast<uint64_t>(read.nFileSizeHigh) << 32) | read.nFileSizeLow;
    LARGE_INTEGER readWrite;
    readWrite.LowPart = read.ftLastWriteTime.dwLowDateTime;
    readWrite.HighPart = static_cast<LONG>(read.ftLastWriteTime.dwHighDateTime);
    DiskFileFacts now;
    return h != INVALID_HANDLE_VALUE && AskDiskFile(h, &now) && now.index == FileIndexOf(read) &&
           static_cast<uint64_t>(now.size) == readSize && now.lastWrite.QuadPart == readWrite.QuadPart;
}

// The volume's serial number of the locked file, for a journal's binding:
// asked once, before a rewrite in place (a load compares it with what
// GetFileInformationByHandle gives for the file).
bool AskLockedVolume(PlatformSaveLock* lock) {
    BY_HANDLE_FILE_INFORMATION full;
    if (!lock->volumeAsked && lock->file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(lock->file, &full)) {
        lock->info.dwVolumeSerialNumber = full.dwVolumeSerialNumber;
        lock->volumeAsked = true;
    }
    return lock->volumeAsked;
}

// Whether the file open as h is the entry of the locked file's name in the
// held folder, not a file that a link there leads to: its final path is
// the file's. The held folder cannot be renamed or removed, so that file
// lies on the held folder's volume, which is the locked file's.
bool InTheHeldFolder(const PlatformSaveLock* lock, HANDLE h) {
    wchar_t* now = FinalPathOf(h, lock->target);
    bool same = now && std::wcscmp(now, lock->target) == 0;
    std::free(now);
    return same;
}

bool NameIsTheFileRead(const PlatformSaveLock* lock) {
    HANDLE named = CreateFileW(lock->target, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    bool same = StillTheFileRead(lock, named);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return same;
}

// Takes the lock again after the file's handle was let go for a rename that
// was refused: true once it is held again on the very file that was read,
// unchanged, with its volume known (a rewrite in place may follow).
bool Relock(PlatformSaveLock* lock) {
    for (int attempt = 1; attempt <= kSharingTries; ++attempt) {
        DWORD error = 0;
        HANDLE h = OpenFileAsSaveLock(lock->target, &error);
        if (h != INVALID_HANDLE_VALUE) {
            if (StillTheFileRead(lock, h) && InTheHeldFolder(lock, h)) {
                lock->file = h;
                lock->volumeAsked = false;
                return AskLockedVolume(lock);
            }
            CloseHandle(h);
            return false;
        }
        if (!IsSharingError(error))
            return false;
        Sleep(10);
    }
    return false;
}

// A load holds the file for an instant; anything longer is another program.
constexpr int kRenameTries = 5;

// Another program keeps the file open (the system then refuses to replace
// it): kCommitInPlaceInstead, and it is rewritten in place, through the lock.
int CommitByRename(SaveTemporary* t) {
    PlatformSaveLock* lock = t->lock;
    if (!t->exists) {
        // A new file: only where the name is still free.
        if (RenameByHandle(t->handle, lock->target, false, "rename"))
            return PlatformCommitted;
        DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PlatformCommitFileAppeared
                                                                            : PlatformCommitFailed;
    }
    for (int attempt = 1;; ++attempt) {
        // The system replaces no file that is open, the lock's own handle
        // included.
        CloseHandle(lock->file);
        lock->file = INVALID_HANDLE_VALUE;
        if (RenameByHandle(t->handle, lock->target, true, "rename"))
            return PlatformCommitted;
        DWORD error = GetLastError();
        bool busy = IsSharingError(error) || error == ERROR_ACCESS_DENIED;
        if (!busy)
            return PlatformCommitFailed;
        Sleep(10);
        if (!Relock(lock))
            return NameIsTheFileRead(lock) ? PlatformCommitFailed : PlatformCommitFileAppeared;
        if (attempt == kRenameTries)
            return kCommitInPlaceInstead;
    }
}

} // namespace

// ---- The locked file ---------------------------------------------------------------

bool LockedFileExists(const PlatformSaveLock* lock) {
    return lock->file != INVALID_HANDLE_VALUE;
}

bool LockHeld(const PlatformSaveLock* lock) {
    return lock->file != INVALID_HANDLE_VALUE;
}

bool LockedFileReadOnly(const PlatformSaveLock* lock) {
    return (lock->info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

bool LockedFileHasOtherNames(const PlatformSaveLock* lock) {
    return lock->info.nNumberOfLinks > 1;
}

uint64_t LockedFileSize(const PlatformSaveLock* lock) {
    return (static_cast<uint64_t>(lock->info.nFileSizeHigh) << 32) | lock->info.nFileSizeLow;
}

SaveHandle LockedFileHandle(const PlatformSaveLock* lock) {
    return Handle(lock->file);
}

void LockedFileJournalHeader(const PlatformSaveLock* lock, uint64_t oldSize, uint64_t newSize,
                             unsigned char header[kJournalHeaderSize]) {
    WriteJournalHeader(BindingOf(lock->info, oldSize, newSize), header);
}

bool NameStillTheFileRead(const PlatformSaveLock* lock) {
    return NameIsTheFileRead(lock);
}

bool RefreshLockedFile(PlatformSaveLock* lock) {
    lock->volumeAsked = false;
    return AskLockedFile(lock->file, &lock->info);
}

void SyncFolderOf(const PlatformSaveLock*) {
    // A rename or removal on the file's volume lasts without a flush of
    // its folder.
}

void MarkLockedFileChanged(const PlatformSaveLock*) {
    // The lock keeps every other saver out: none read the file meanwhile.
}

// ---- Reading and writing an open file --------------------------------------------------

bool ReadExactlyAt(SaveHandle file, void* buffer, size_t size, uint64_t offset) {
    return ReadAt(Os(file), buffer, size, offset);
}

bool WriteAllAt(SaveHandle file, const void* data, size_t size, uint64_t offset, const char* operation) {
    auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        OVERLAPPED where = AtOffset(offset);
        DWORD written = 0;
        if (InjectedFault(operation) || !WriteFile(Os(file), at, ChunkOf(size), &written, &where) || written == 0)
            return false;
        at += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool SizeOf(SaveHandle file, uint64_t* size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(Os(file), &length))
        return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

bool CutAt(SaveHandle file, uint64_t size, const char* operation) {
    return !InjectedFault(operation) && SeekTo(Os(file), size) && SetEndOfFile(Os(file));
}

// Grows the file first: should the disk be full, it is cut back to its
// size.
bool Reserve(SaveHandle file, uint64_t now, uint64_t size, bool* grown) {
    *grown = CutAt(file, size, "fallocate");
    if (*grown)
        return true;
    CutAt(file, now, "undo fallocate");
    return false;
}

bool Flush(SaveHandle file, const char* operation) {
    return !InjectedFault(operation) && FlushFileBuffers(Os(file));
}

// ---- The temporary file ------------------------------------------------------------------

const size_t kSaveTemporarySize = sizeof(SaveTemporary);

SaveTemporary* StartTemporary(PlatformSaveLock* lock, void* storage) {
    if (!lock->target)
        return nullptr;
    auto* t = static_cast<SaveTemporary*>(storage);
    t->lock = lock;
    t->handle = INVALID_HANDLE_VALUE;
    t->exists = lock->file != INVALID_HANDLE_VALUE;
    // A file with other names is rewritten in place (the transaction's
    // rule; the temporary file's identity is given at its creation), through
    // a journal whose binding names the volume.
    if (t->exists && LockedFileHasOtherNames(lock) && !AskLockedVolume(lock))
        return nullptr;
    if (t->exists && !(t->security = ReadSecurity(lock->file)))
        return nullptr;
    return t;
}

bool ClearUsualTemporary(const PlatformSaveLock* lock) {
    // Something this save cannot remove there (a folder, a file held open)
    // may have been planted: it costs one more try under a random name.
    wchar_t* usual = TemporarySiblingPath(lock->target, 0);
    bool killedSave = usual && DeleteFileW(usual);
    std::free(usual);
    return killedSave;
}

void RemoveLeftovers(const PlatformSaveLock* lock) {
    RemoveLeftovers(lock->target);
}

TemporaryCreation CreateTemporary(SaveTemporary* t, int attempt) {
    std::free(t->path);
    t->path = TemporarySiblingPath(t->lock->target, attempt);
    if (!t->path)
        return TemporaryRefused;
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = t->security;
    sa.bInheritHandle = FALSE;
    t->handle = InjectedFault("create temporary")
                    ? INVALID_HANDLE_VALUE
                    : CreateFileW(t->path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                  t->security ? &sa : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t->handle != INVALID_HANDLE_VALUE)
        return TemporaryCreated;
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED
               ? TemporaryNameTaken
               : TemporaryRefused;
}

bool GiveTemporaryIdentity(SaveTemporary*) {
    return true; // created with the file's security descriptor
}

void GiveTemporaryReadRights(SaveTemporary*) {
    // Created with the file's security descriptor.
}

// The file's attributes (hidden, system, archive ...), set through the handle.
bool PrepareTemporaryForRename(SaveTemporary* t) {
    FILE_BASIC_INFO basic{};
    DWORD attributes = t->lock->info.dwFileAttributes &
                       ~(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_COMPRESSED |
                         FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE);
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(t->handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

SaveHandle TemporaryHandle(const SaveTemporary* t) {
    return Handle(t->handle);
}

bool TemporaryStillMine(const SaveTemporary*) {
    return true; // open without sharing its deletion: no one else can remove or rename it
}

int CommitTemporaryByRename(SaveTemporary* t) {
    return CommitByRename(t);
}

// The lock keeps every other saver out, so nothing at the journal's name is
// another save's: where something keeps the name from being used (a folder
// planted there), the rewrite goes ahead without it.
JournalName NameTemporaryAsJournal(SaveTemporary* t) {
    wchar_t* pending = PendingSiblingPath(t->lock->target, FileIndexOf(t->lock->info));
    bool named = pending && RenameByHandle(t->handle, pending, false, "rename pending");
    std::free(pending);
    return named ? JournalNameMine : JournalNameBlocked;
}

bool RemoveTemporary(SaveTemporary* t, const char* operation) {
    return DeleteByHandle(t->handle, operation);
}

void CloseTemporary(SaveTemporary* t) {
    if (t->handle != INVALID_HANDLE_VALUE)
        CloseHandle(t->handle);
    t->handle = INVALID_HANDLE_VALUE;
    std::free(t->path);
    std::free(t->security);
    t->path = nullptr;
    t->security = nullptr;
}

void DiscardTemporary(SaveTemporary* t) {
    if (t->handle != INVALID_HANDLE_VALUE)
        DeleteByHandle(t->handle, "delete temporary");
    CloseTemporary(t);
}

// ---- A pending journal --------------------------------------------------------------------

bool PendingJournalOfARunningSave(const PlatformSaveLock*) {
    return false; // the lock keeps every other saver out
}

JournalState OpenPendingJournalOf(const PlatformSaveLock* lock, SaveHandle* journal, uint64_t* from,
                                  uint64_t* size) {
    HANDLE h = INVALID_HANDLE_VALUE;
    JournalState state = OpenPendingJournal(lock->target, lock->file, FileIndexOf(lock->info), &h, from, size);
    *journal = Handle(h);
    return state;
}

void ClosePendingJournal(SaveHandle journal) {
    CloseHandle(Os(journal));
}

void RemovePendingJournal(const PlatformSaveLock* lock) {
    wchar_t* pending = PendingSiblingPath(lock->target, FileIndexOf(lock->info));
    if (pending)
        DeleteFileW(pending);
    std::free(pending);
}
