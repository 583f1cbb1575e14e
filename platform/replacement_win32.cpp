// Windows: the durable replacement of a file, done under the save lock and
// through what the lock opened (save_lock_win32.cpp): the file's handle and
// its final path. The same life as on Linux (replacement_posix.cpp):
//
//   Begin   remove a temporary file that a killed save of this file left;
//           create ".<hash>.<zeros>.tmp" beside the file (a random name
//           where that one is blocked, or for a new file) with the old
//           file's access rights from its creation. For a file with more
//           than one hard link the replacement is in place, and the
//           temporary file starts as the journal: its header and the old
//           content (journal_format.h).
//   Write   append to the temporary file.
//   Commit  check that the name still refers to the file that was read, then
//           by rename: flush the temporary file, let go of the file's handle
//           (the system replaces no file that is open) and rename the
//           temporary file over it through its own handle. Should that be
//           refused (a load has the file open for an instant), the lock is
//           taken again and the file checked again before the next try.
//           in place: flush the temporary file and rename it, through its
//           handle, to ".<index hash>.<file index>.new" (from then on it is
//           the file's content: loads read it, and a save finishes the
//           copy), rewrite the file through the lock's handle, flush,
//           remove the journal. Should the rewrite fail, the old content is
//           written back, so a failed save leaves what loads read as it was.
//   Abandon remove the temporary file.
#include "platform/files_win32.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

struct PlatformReplacement {
    PlatformSaveLock* lock;
    wchar_t* temp;
    HANDLE handle; // the temporary file: read, write and rename or delete
    bool exists;
    bool inPlace;
    bool failed;
    unsigned char* oldBytes; // in place: the old content, journaled and written back on a failure
    size_t oldSize;
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE h, const unsigned char* data, size_t size, const char* operation) {
    while (size > 0) {
        DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (InjectedFault(operation) || !WriteFile(h, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool SeekTo(HANDLE h, uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

bool Flush(HANDLE h, const char* operation) {
    return !InjectedFault(operation) && FlushFileBuffers(h);
}

bool CutAt(HANDLE h, uint64_t size, const char* operation) {
    return !InjectedFault(operation) && SeekTo(h, size) && SetEndOfFile(h);
}

// The file's access rights (its DACL), read through its handle, as a
// self-relative descriptor for SECURITY_ATTRIBUTES; null when unreadable.
void* ReadSecurity(HANDLE file) {
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    if (GetKernelObjectSecurity(file, what, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        needed == 0)
        return nullptr;
    void* descriptor = std::malloc(needed);
    if (descriptor && !GetKernelObjectSecurity(file, what, descriptor, needed, &needed)) {
        std::free(descriptor);
        descriptor = nullptr;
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

enum RewriteOutcome { Rewritten, FileUntouched, FileTorn };

// Copies size bytes of source from its position on over out (the locked
// file) and flushes it.
RewriteOutcome RewriteFrom(HANDLE source, uint64_t size, HANDLE out) {
    LARGE_INTEGER oldSize;
    if (!GetFileSizeEx(out, &oldSize))
        return FileUntouched;
    // Growing the file first makes a full disk stop the save before the
    // first old byte is overwritten. Once grown, the file is no longer the
    // old content (zeros follow it), so from then on a failure leaves it
    // torn, for the caller to write the old content back.
    bool grown = size > static_cast<uint64_t>(oldSize.QuadPart);
    if (grown && !CutAt(out, size, "grow")) {
        CutAt(out, static_cast<uint64_t>(oldSize.QuadPart), "undo grow");
        return FileUntouched;
    }
    if (!SeekTo(out, 0))
        return grown ? FileTorn : FileUntouched;
    constexpr DWORD kChunk = 64 * 1024;
    auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
    bool ok = chunk != nullptr;
    uint64_t done = 0;
    while (ok && done < size) {
        DWORD want = size - done > kChunk ? kChunk : static_cast<DWORD>(size - done);
        DWORD got = 0;
        ok = ReadFile(source, chunk, want, &got, nullptr) && got == want &&
             WriteAll(out, chunk, got, "rewrite write");
        if (ok)
            done += got;
    }
    std::free(chunk);
    if (!ok && done == 0 && !grown)
        return FileUntouched; // nothing was written
    ok = ok && CutAt(out, size, "rewrite cut") && Flush(out, "rewrite flush");
    return ok ? Rewritten : FileTorn;
}

bool WriteBack(HANDLE out, const unsigned char* bytes, size_t size) {
    return bytes && SeekTo(out, 0) && WriteAll(out, bytes, size, "undo write") && CutAt(out, size, "undo cut") &&
           Flush(out, "undo flush");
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

// The file at the name is the file that was locked (its volume and file
// index), unchanged since it was read (size and last write).
bool StillTheFileRead(const PlatformSaveLock* lock, HANDLE named) {
    BY_HANDLE_FILE_INFORMATION now;
    const BY_HANDLE_FILE_INFORMATION& read = lock->info;
    return named != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named, &now) &&
           now.dwVolumeSerialNumber == read.dwVolumeSerialNumber && FileIndexOf(now) == FileIndexOf(read) &&
           now.nFileSizeHigh == read.nFileSizeHigh && now.nFileSizeLow == read.nFileSizeLow &&
           std::memcmp(&now.ftLastWriteTime, &read.ftLastWriteTime, sizeof now.ftLastWriteTime) == 0;
}

bool NameStillTheFileRead(const PlatformSaveLock* lock) {
    HANDLE named = CreateFileW(lock->target, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    bool same = StillTheFileRead(lock, named);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return same;
}

void Free(PlatformReplacement* r) {
    std::free(r->temp);
    std::free(r->oldBytes);
    std::free(r);
}

void Discard(PlatformReplacement* r) {
    if (r->handle != INVALID_HANDLE_VALUE) {
        DeleteByHandle(r->handle, "delete temporary");
        CloseHandle(r->handle);
    }
    Free(r);
}

bool StartJournal(PlatformReplacement* r) {
    const BY_HANDLE_FILE_INFORMATION& info = r->lock->info;
    uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kMaxJournalContent)
        return false;
    r->oldSize = static_cast<size_t>(size);
    r->oldBytes = static_cast<unsigned char*>(std::malloc(r->oldSize ? r->oldSize : 1));
    unsigned char header[kJournalHeaderSize];
    WriteJournalHeader(BindingOf(info, r->oldSize, 0), header);
    return r->oldBytes && (r->oldSize == 0 || ReadAt(r->lock->file, r->oldBytes, r->oldSize, 0)) &&
           WriteAll(r->handle, header, sizeof header, "write") && WriteAll(r->handle, r->oldBytes, r->oldSize, "write");
}

// The header with the new content's size, once all of it is written.
bool FinishJournal(PlatformReplacement* r, uint64_t* newSize) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(r->handle, &size) || static_cast<uint64_t>(size.QuadPart) < kJournalHeaderSize + r->oldSize)
        return false;
    *newSize = static_cast<uint64_t>(size.QuadPart) - kJournalHeaderSize - r->oldSize;
    unsigned char header[kJournalHeaderSize];
    WriteJournalHeader(BindingOf(r->lock->info, r->oldSize, *newSize), header);
    return SeekTo(r->handle, 0) && WriteAll(r->handle, header, sizeof header, "write");
}

// Takes the lock again after the file's handle was let go for a rename that
// was refused: true once it is held again on the very file that was read,
// unchanged.
bool Relock(PlatformSaveLock* lock) {
    for (int attempt = 1; attempt <= kSharingTries; ++attempt) {
        DWORD error = 0;
        HANDLE h = OpenFileAsSaveLock(lock->target, &error);
        if (h != INVALID_HANDLE_VALUE) {
            if (StillTheFileRead(lock, h)) {
                lock->file = h;
                return true;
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

// What CommitByRename returns when the file stays open elsewhere.
constexpr int kStillOpenElsewhere = -1;
// A load holds the file for an instant; anything longer is another program.
constexpr int kRenameTries = 5;

int CommitByRename(PlatformReplacement* r) {
    PlatformSaveLock* lock = r->lock;
    if (!r->exists) {
        // A new file: only where the name is still free.
        if (RenameByHandle(r->handle, lock->target, false, "rename"))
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
        if (RenameByHandle(r->handle, lock->target, true, "rename"))
            return PlatformCommitted;
        DWORD error = GetLastError();
        bool busy = IsSharingError(error) || error == ERROR_ACCESS_DENIED;
        if (!busy)
            return PlatformCommitFailed;
        Sleep(10);
        if (!Relock(lock))
            return NameStillTheFileRead(lock) ? PlatformCommitFailed : PlatformCommitFileAppeared;
        if (attempt == kRenameTries)
            return kStillOpenElsewhere;
    }
}

// Turns the temporary file, which holds the new content, into the journal
// of an in-place rewrite: the header, the old content, the new content.
bool BecomeJournal(PlatformReplacement* r, uint64_t* newSize) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(r->handle, &size) || static_cast<uint64_t>(size.QuadPart) > kMaxJournalContent)
        return false;
    size_t length = static_cast<size_t>(size.QuadPart);
    auto* bytes = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    bool ok = bytes && (length == 0 || ReadAt(r->handle, bytes, length, 0)) && SeekTo(r->handle, 0) &&
              StartJournal(r) && WriteAll(r->handle, bytes, length, "write") && FinishJournal(r, newSize) &&
              Flush(r->handle, "flush temporary");
    std::free(bytes);
    return ok;
}

int CommitInPlace(PlatformReplacement* r, uint64_t newSize) {
    PlatformSaveLock* lock = r->lock;
    wchar_t* pending = PendingSiblingPath(lock->target, FileIndexOf(lock->info));
    // From the rename on, the journal is the file's content until the
    // rewrite is done. Where something keeps the name from being used (a
    // folder planted there), the rewrite goes ahead without it: a crash
    // then leaves the file torn, but nobody else can make the save fail.
    bool journal = pending && RenameByHandle(r->handle, pending, false, "rename pending");
    std::free(pending);
    RewriteOutcome outcome = SeekTo(r->handle, kJournalHeaderSize + r->oldSize)
                                 ? RewriteFrom(r->handle, newSize, lock->file)
                                 : FileUntouched;
    if (outcome == FileTorn && WriteBack(lock->file, r->oldBytes, r->oldSize))
        outcome = FileUntouched;
    int result = outcome == Rewritten ? PlatformCommitted : PlatformCommitFailed;
    if (outcome == FileTorn && journal) {
        // Neither the new nor the old content could be written: the journal
        // holds the whole new content, which loads read and the next save
        // finishes.
        result = PlatformCommitted;
    } else if (!DeleteByHandle(r->handle, "delete journal") && journal) {
        // A journal that cannot be removed must never stand for the file
        // again: its header is voided.
        static const unsigned char kVoid[kJournalHeaderSize] = {};
        if (SeekTo(r->handle, 0) && WriteAll(r->handle, kVoid, sizeof kVoid, "void journal"))
            Flush(r->handle, "flush journal");
    }
    CloseHandle(r->handle);
    Free(r);
    if (result == PlatformCommitted)
        GetFileInformationByHandle(lock->file, &lock->info);
    return result;
}

} // namespace

bool FinishPendingRewrite(PlatformSaveLock* lock) {
    HANDLE journal = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    JournalState state = OpenPendingJournal(lock->target, lock->file, FileIndexOf(lock->info), &journal, &size);
    if (state == NoJournal)
        return true;
    wchar_t* pending = PendingSiblingPath(lock->target, FileIndexOf(lock->info));
    bool ok = true;
    if (state == JournalStands) {
        ok = RewriteFrom(journal, size, lock->file) == Rewritten;
        CloseHandle(journal);
    }
    // A stale journal (of a file that had the index before, or content
    // changed since) is never applied; both are removed where the caller
    // may.
    if (ok && pending)
        DeleteFileW(pending);
    std::free(pending);
    return ok && GetFileInformationByHandle(lock->file, &lock->info);
}

PlatformReplacement* PlatformBeginReplacement(PlatformSaveLock* lock) {
    if (!lock || !lock->target)
        return nullptr;
    bool exists = lock->file != INVALID_HANDLE_VALUE;
    if (exists && (lock->info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return nullptr;
    void* security = nullptr;
    if (exists && !(security = ReadSecurity(lock->file)))
        return nullptr;
    auto* r = static_cast<PlatformReplacement*>(std::calloc(1, sizeof(PlatformReplacement)));
    if (!r) {
        std::free(security);
        return nullptr;
    }
    r->lock = lock;
    r->handle = INVALID_HANDLE_VALUE;
    r->exists = exists;
    // Under the save lock the usual temporary name is this save's own: a
    // file there is what a killed save left, and only then is the folder
    // searched for other leftovers. Something this save cannot remove there
    // (a folder, a file held open) may have been planted: it costs one more
    // try under a random name, never a search of a folder of many files. A
    // new file's save holds no lock and takes a random name.
    if (exists) {
        wchar_t* usual = TemporarySiblingPath(lock->target, 0);
        bool killedSave = usual && DeleteFileW(usual);
        std::free(usual);
        if (killedSave)
            RemoveLeftovers(lock->target);
    }
    // The new file has the old one's access rights from its creation: a
    // private preset is never readable by others, not even while written.
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = security;
    sa.bInheritHandle = FALSE;
    for (int attempt = exists ? 0 : 1; attempt < 100 && r->handle == INVALID_HANDLE_VALUE; ++attempt) {
        std::free(r->temp);
        r->temp = TemporarySiblingPath(lock->target, attempt);
        if (!r->temp)
            break;
        r->handle = InjectedFault("create temporary")
                        ? INVALID_HANDLE_VALUE
                        : CreateFileW(r->temp, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      security ? &sa : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (r->handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
            error != ERROR_ACCESS_DENIED)
            break;
    }
    std::free(security);
    if (r->handle == INVALID_HANDLE_VALUE) {
        Free(r);
        return nullptr;
    }
    r->inPlace = exists && lock->info.nNumberOfLinks > 1;
    if (r->inPlace && !StartJournal(r)) {
        Discard(r);
        return nullptr;
    }
    return r;
}

int PlatformWriteReplacement(PlatformReplacement* r, const void* data, size_t size) {
    if (!r || r->failed)
        return 1;
    if (!WriteAll(r->handle, static_cast<const unsigned char*>(data), size, "write"))
        r->failed = true;
    return r->failed ? 1 : 0;
}

int PlatformCommitReplacement(PlatformReplacement* r) {
    if (!r)
        return PlatformCommitFailed;
    uint64_t newSize = 0;
    bool ok = !r->failed && (!r->inPlace || FinishJournal(r, &newSize)) && Flush(r->handle, "flush temporary");
    if (ok && r->exists && !r->inPlace) {
        // The file's attributes (hidden, system, archive ...), set through the handle.
        FILE_BASIC_INFO basic{};
        DWORD attributes = r->lock->info.dwFileAttributes &
                           ~(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_COMPRESSED |
                             FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE);
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        ok = SetFileInformationByHandle(r->handle, FileBasicInfo, &basic, sizeof basic) != 0;
    }
    if (ok && r->exists && !NameStillTheFileRead(r->lock)) {
        // The name was given to another file since this save opened it (a
        // save that had let go of its handle for the rename): this one
        // starts again from what that one wrote.
        Discard(r);
        return PlatformCommitFileAppeared;
    }
    if (!ok) {
        Discard(r);
        return PlatformCommitFailed;
    }
    if (r->inPlace)
        return CommitInPlace(r, newSize);
    int result = CommitByRename(r);
    if (result == kStillOpenElsewhere) {
        // Another program keeps the file open (the system then refuses to
        // replace it): it is rewritten in place instead, through the lock.
        r->inPlace = true;
        if (BecomeJournal(r, &newSize))
            return CommitInPlace(r, newSize);
        result = PlatformCommitFailed;
    }
    if (result != PlatformCommitted) {
        Discard(r);
        return result;
    }
    CloseHandle(r->handle);
    Free(r);
    return PlatformCommitted;
}

void PlatformAbandonReplacement(PlatformReplacement* r) {
    if (r)
        Discard(r);
}
