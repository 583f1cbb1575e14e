// Windows: the durable replacement of a file. The same life as on Linux
// (replacement_posix.cpp): a temporary file ".<hash>.<zeros>.tmp" beside
// the file, created with the old file's access rights from the start,
// flushed and moved over the file; in place, through the ".<hash>.<file
// index>.new" sibling, for a file with more than one hard link.
#include "platform/files_win32.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cwchar>

struct PlatformReplacement {
    wchar_t* target; // the file that receives the content (links resolved)
    wchar_t* temp;
    HANDLE handle;   // the temporary file
    bool exists;
    bool inPlace;
    bool failed;
    DWORD attributes;
    BY_HANDLE_FILE_INFORMATION old;
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE h, const unsigned char* data, size_t size) {
    while (size > 0) {
        DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The old file's access rights (its DACL), as a self-relative descriptor
// for SECURITY_ATTRIBUTES; null when they cannot be read.
void* ReadSecurity(const wchar_t* path) {
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    if (GetFileSecurityW(path, what, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        needed == 0)
        return nullptr;
    void* descriptor = std::malloc(needed);
    if (descriptor && !GetFileSecurityW(path, what, descriptor, needed, &needed)) {
        std::free(descriptor);
        descriptor = nullptr;
    }
    return descriptor;
}

enum RewriteOutcome { Rewritten, FileUntouched, FileTorn };

// Copies the whole of the file source over target, which must still be the
// file described by file, and flushes it.
RewriteOutcome RewriteFrom(const wchar_t* source, const wchar_t* target, const BY_HANDLE_FILE_INFORMATION& file) {
    HANDLE in = OpenSharedRetrying(source, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (in == INVALID_HANDLE_VALUE)
        return FileUntouched;
    HANDLE out = OpenSharedRetrying(target, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    bool ok = out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK &&
              GetFileInformationByHandle(out, &info) && FileIndexOf(info) == FileIndexOf(file) &&
              info.dwVolumeSerialNumber == file.dwVolumeSerialNumber && GetFileSizeEx(in, &size);
    // Growing the file first makes a full disk stop the save before the
    // first old byte is overwritten.
    LARGE_INTEGER oldSize;
    bool grown = false; // only then is there a growth to undo, and oldSize known
    if (ok && GetFileSizeEx(out, &oldSize) && size.QuadPart > oldSize.QuadPart) {
        grown = true;
        ok = SetFilePointerEx(out, size, nullptr, FILE_BEGIN) && SetEndOfFile(out);
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ok = ok && SetFilePointerEx(out, zero, nullptr, FILE_BEGIN);
    if (!ok) {
        if (out != INVALID_HANDLE_VALUE) {
            if (grown && GetFileSizeEx(out, &size) && size.QuadPart != oldSize.QuadPart &&
                SetFilePointerEx(out, oldSize, nullptr, FILE_BEGIN))
                SetEndOfFile(out); // undo the growth
            CloseHandle(out);
        }
        CloseHandle(in);
        return FileUntouched;
    }
    constexpr DWORD kChunk = 64 * 1024;
    auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
    ok = chunk != nullptr;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, chunk, kChunk, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, chunk, got)) {
            ok = false;
            break;
        }
    }
    std::free(chunk);
    ok = ok && SetEndOfFile(out) && FlushFileBuffers(out);
    ok = CloseHandle(out) && ok;
    CloseHandle(in);
    return ok ? Rewritten : FileTorn;
}

bool FinishPendingRewrite(const wchar_t* target, const BY_HANDLE_FILE_INFORMATION& file) {
    wchar_t* pending = PendingSiblingPath(target, FileIndexOf(file));
    if (!pending)
        return false;
    bool ok = true;
    if (GetFileAttributesW(pending) != INVALID_FILE_ATTRIBUTES) {
        // Only a sibling that loads read stands for the file; anything else
        // at the name (a folder, a file of another user) is left alone.
        HANDLE sibling = OpenSharedRetrying(pending, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL);
        HANDLE self = OpenSharedRetrying(target, READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL);
        bool usable = sibling != INVALID_HANDLE_VALUE && PendingSiblingUsable(sibling, self, file);
        if (sibling != INVALID_HANDLE_VALUE)
            CloseHandle(sibling);
        if (self != INVALID_HANDLE_VALUE)
            CloseHandle(self);
        if (usable) {
            ok = RewriteFrom(pending, target, file) == Rewritten;
            if (ok)
                ok = DeleteFileW(pending) != 0;
        }
    }
    std::free(pending);
    return ok;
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

void Free(PlatformReplacement* r) {
    std::free(r->target);
    std::free(r->temp);
    std::free(r);
}

void Discard(PlatformReplacement* r) {
    if (r->handle != INVALID_HANDLE_VALUE)
        CloseHandle(r->handle);
    if (r->temp)
        DeleteFileW(r->temp);
    Free(r);
}

// Checks the old file: a file on disk that the caller may write. Fills
// r->old and r->attributes.
bool InspectOldFile(PlatformReplacement* r) {
    if (r->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE))
        return false;
    // A move would replace the file even where its access rights forbid
    // writing it, so ask for write access first.
    HANDLE probe = OpenSharedRetrying(r->target, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileType(probe) == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &r->old);
    CloseHandle(probe);
    return ok;
}

} // namespace

PlatformReplacement* PlatformBeginReplacement(PlatformSaveLock* lock) {
    const char* path = lock ? SaveLockPath(lock) : nullptr;
    if (!path)
        return nullptr;
    wchar_t* wide = WidePath(path);
    if (!wide)
        return nullptr;
    if (IsDeviceName(wide)) {
        std::free(wide);
        return nullptr;
    }
    auto* r = static_cast<PlatformReplacement*>(std::calloc(1, sizeof(PlatformReplacement)));
    if (r) {
        r->handle = INVALID_HANDLE_VALUE;
        r->target = FinalPath(wide);
    }
    std::free(wide);
    if (!r || !r->target || IsDeviceName(r->target)) {
        if (r)
            Free(r);
        return nullptr;
    }
    r->attributes = GetFileAttributesW(r->target); // of the link's target, for a link
    r->exists = r->attributes != INVALID_FILE_ATTRIBUTES;
    bool ok = r->exists ? InspectOldFile(r) && FinishPendingRewrite(r->target, r->old)
                        : GetLastError() == ERROR_FILE_NOT_FOUND; // not a missing folder, no access, ...
    void* security = nullptr;
    if (ok && r->exists) {
        security = ReadSecurity(r->target);
        ok = security != nullptr;
    }
    if (!ok) {
        Free(r);
        return nullptr;
    }
    // Under the save lock the usual temporary name is this save's own: a
    // file there is what a killed save left. Only then, or when something
    // keeps the name from being used, is the folder searched for other
    // leftovers.
    wchar_t* usual = TemporarySiblingPath(r->target, 0);
    bool killedSave = usual && DeleteFileW(usual);
    bool blocked = !usual || (!killedSave && GetLastError() != ERROR_FILE_NOT_FOUND);
    std::free(usual);
    if (killedSave || blocked)
        RemoveLeftovers(r->target);

    // The new file has the old one's access rights from its creation: a
    // private preset is never readable by others, not even while written.
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = security;
    sa.bInheritHandle = FALSE;
    for (int attempt = 0; attempt < 100 && r->handle == INVALID_HANDLE_VALUE; ++attempt) {
        std::free(r->temp);
        r->temp = TemporarySiblingPath(r->target, attempt);
        if (!r->temp)
            break;
        r->handle = CreateFileW(r->temp, GENERIC_WRITE, 0, security ? &sa : nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (r->handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    std::free(security);
    if (r->handle == INVALID_HANDLE_VALUE) {
        std::free(r->temp);
        r->temp = nullptr; // nothing was created
        Free(r);
        return nullptr;
    }
    r->inPlace = r->exists && r->old.nNumberOfLinks > 1;
    return r;
}

int PlatformWriteReplacement(PlatformReplacement* r, const void* data, size_t size) {
    if (!r || r->failed)
        return 1;
    if (!WriteAll(r->handle, static_cast<const unsigned char*>(data), size))
        r->failed = true;
    return r->failed ? 1 : 0;
}

int PlatformCommitReplacement(PlatformReplacement* r) {
    if (!r)
        return 1;
    bool ok = !r->failed && FlushFileBuffers(r->handle);
    ok = CloseHandle(r->handle) && ok;
    r->handle = INVALID_HANDLE_VALUE;
    if (ok && r->exists && !r->inPlace) {
        DWORD attributes = r->attributes & ~(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT);
        ok = SetFileAttributesW(r->temp, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    }
    if (!ok) {
        Discard(r);
        return 1;
    }
    constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!r->inPlace) {
        if (!MoveRetrying(r->temp, r->target, kReplace)) {
            Discard(r);
            return 1;
        }
        Free(r);
        return 0;
    }
    wchar_t* pending = PendingSiblingPath(r->target, FileIndexOf(r->old));
    if (!pending) {
        Discard(r);
        return 1;
    }
    // From the move on the sibling is the file's content until the rewrite
    // is done; should the rewrite fail part way, it stays for loads and the
    // next save. The move never replaces what is at the name: where
    // something keeps it from being used (a folder or a file planted there),
    // the rewrite goes ahead from the temporary file; a crash may then tear
    // the file, but nothing at that name makes the save fail.
    bool journal = MoveFileExW(r->temp, pending, MOVEFILE_WRITE_THROUGH) != 0;
    const wchar_t* source = journal ? pending : r->temp;
    RewriteOutcome outcome = RewriteFrom(source, r->target, r->old);
    if (outcome != FileTorn || !journal)
        DeleteFileW(source);
    std::free(pending);
    Free(r);
    return outcome == Rewritten ? 0 : 1;
}

void PlatformAbandonReplacement(PlatformReplacement* r) {
    if (r)
        Discard(r);
}
