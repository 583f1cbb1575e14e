// Windows: reading a file, and the helpers that the save lock and the
// durable replacement share.
#define _CRT_RAND_S // rand_s: the system's random source
#include "platform/files_win32.h"
#include "platform/platform.h"

#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

wchar_t* WidePath(const char* path) {
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return nullptr;
    auto* wide = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(n) * sizeof(wchar_t)));
    if (wide && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, n) != n) {
        std::free(wide);
        return nullptr;
    }
    return wide;
}

size_t BaseNameOffset(const wchar_t* path) {
    size_t offset = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':'))
            offset = i + 1;
    return offset;
}

namespace {

wchar_t FoldCase(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (FoldCase(*text) != FoldCase(*prefix))
            return false;
    return true;
}

wchar_t* Copy(const wchar_t* text) {
    size_t length = std::wcslen(text) + 1;
    auto* copy = static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text, length);
    return copy;
}

} // namespace

bool IsDeviceName(const wchar_t* path) {
    if (StartsWith(path, L"\\\\.\\") || StartsWith(path, L"//./"))
        return true;
    const wchar_t* name = path + BaseNameOffset(path);
    // The device part ends at the first "." or ":"; blanks before it do not count.
    size_t end = 0;
    while (name[end] && name[end] != L'.' && name[end] != L':')
        ++end;
    while (end > 0 && name[end - 1] == L' ')
        --end;
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kPlain)
        if (std::wcslen(device) == end && StartsWith(name, device))
            return true;
    if (end == 4 && (StartsWith(name, L"COM") || StartsWith(name, L"LPT"))) {
        wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

wchar_t* FinalPath(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Copy(path);
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    wchar_t* final = n ? static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t))) : nullptr;
    if (final && GetFinalPathNameByHandleW(h, final, n + 1, FILE_NAME_NORMALIZED) == 0) {
        std::free(final);
        final = nullptr;
    }
    CloseHandle(h);
    return final;
}

bool IsSharingError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {
// 30 tries 10 ms apart: a scanner's hold on a small file lasts milliseconds.
constexpr int kSharingTries = 30;
constexpr DWORD kSharingPause = 10;
} // namespace

HANDLE OpenSharedRetrying(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags) {
    for (int attempt = 1;; ++attempt) {
        HANDLE h = CreateFileW(path, access, share, security, disposition, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD error = GetLastError();
        if (!IsSharingError(error) || attempt == kSharingTries) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(kSharingPause);
    }
}

bool MoveRetrying(const wchar_t* from, const wchar_t* to, DWORD flags) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from, to, flags))
            return true;
        DWORD error = GetLastError();
        // A replaced file that another process holds open without sharing
        // its deletion gives either error.
        if ((!IsSharingError(error) && error != ERROR_ACCESS_DENIED) || attempt == kSharingTries) {
            SetLastError(error);
            return false;
        }
        Sleep(kSharingPause);
    }
}

namespace {

// FNV-1a over the name in upper case: Windows names ignore letter case.
uint64_t NameHash(const wchar_t* name) {
    uint64_t h = 14695981039346656037ull;
    for (; *name; ++name) {
        unsigned c = static_cast<unsigned>(FoldCase(*name));
        h ^= c & 0xFF;
        h *= 1099511628211ull;
        h ^= c >> 8;
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t RandomNumber() {
    unsigned a = 0, b = 0;
    if (rand_s(&a) == 0 && rand_s(&b) == 0)
        return (static_cast<uint64_t>(a) << 32) | b;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
           GetCurrentThreadId();
}

wchar_t* SiblingPath(const wchar_t* target, uint64_t hash, uint64_t middle, const wchar_t* suffix) {
    size_t dirLength = BaseNameOffset(target);
    size_t capacity = dirLength + kSiblingNameLength + 1;
    auto* out = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    std::wmemcpy(out, target, dirLength);
    std::swprintf(out + dirLength, kSiblingNameLength + 1, L".%08lx%08lx.%08lx%08lx%ls",
                  static_cast<unsigned long>(hash >> 32), static_cast<unsigned long>(hash & 0xFFFFFFFFu),
                  static_cast<unsigned long>(middle >> 32), static_cast<unsigned long>(middle & 0xFFFFFFFFu), suffix);
    return out;
}

// The pending sibling's first part: from the file itself, not the name it
// is saved through (see PendingSiblingPath).
uint64_t FileIndexHash(uint64_t fileIndex) {
    return (fileIndex ^ 0x5bd1e9955bd1e995ull) * 1099511628211ull;
}

} // namespace

void SiblingPrefix(const wchar_t* path, wchar_t prefix[19]) {
    uint64_t h = NameHash(path + BaseNameOffset(path));
    std::swprintf(prefix, 19, L".%08lx%08lx.", static_cast<unsigned long>(h >> 32),
                  static_cast<unsigned long>(h & 0xFFFFFFFFu));
}

wchar_t* TemporarySiblingPath(const wchar_t* target, int attempt) {
    return SiblingPath(target, NameHash(target + BaseNameOffset(target)), attempt == 0 ? 0 : RandomNumber(), L".tmp");
}

wchar_t* PendingSiblingPath(const wchar_t* target, uint64_t fileIndex) {
    // Named after the file (its index), not after the name it is saved
    // through, so that a load or save through any of a hard-linked file's
    // names in this folder finds a rewrite that did not finish.
    return SiblingPath(target, FileIndexHash(fileIndex), fileIndex, L".new");
}

uint64_t FileIndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// ---- Reading -----------------------------------------------------------------

struct PlatformFile {
    HANDLE handle;
    long long size; // when it was opened
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a load asks of the file it opened, through the cheap information
// classes: the attributes (a folder, a reparse point such as a link), the
// size, and the file index that names the pending sibling. Not
// GetFileInformationByHandle: it also asks the volume for its serial number,
// which costs a thousand times more under Wine and which only the rare look
// at a pending sibling needs.
struct DiskFileFacts {
    DWORD attributes;
    long long size;
    uint64_t index;
};

bool AskDiskFile(HANDLE h, DiskFileFacts* facts) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    FILE_STANDARD_INFO standard;
    FILE_INTERNAL_INFORMATION internal;
    IO_STATUS_BLOCK io;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation) < 0)
        return false;
    facts->attributes = tag.FileAttributes;
    facts->size = standard.EndOfFile.QuadPart;
    facts->index = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

// A handle of a file on disk (no device, pipe or folder), or invalid.
// Sharing everything lets a concurrent save replace the file meanwhile.
// With openReparsePoint a link at the path is opened itself, not its target.
HANDLE OpenDiskFileForRead(const wchar_t* path, bool openReparsePoint, DWORD* error, DiskFileFacts* facts) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (openReparsePoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = OpenSharedRetrying(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags);
    *error = GetLastError();
    if (h == INVALID_HANDLE_VALUE)
        return h;
    if (!AskDiskFile(h, facts)) {
        CloseHandle(h);
        *error = ERROR_INVALID_FUNCTION;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

} // namespace

// The owner of the file open as h, as a heap copy of its SID; null when it
// cannot be read.
namespace {
PSID OwnerOf(HANDLE h) {
    DWORD needed = 0;
    GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return nullptr;
    void* descriptor = std::malloc(needed);
    PSID copy = nullptr;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (descriptor && GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, descriptor, needed, &needed) &&
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner && IsValidSid(owner)) {
        DWORD length = GetLengthSid(owner);
        copy = std::malloc(length);
        if (copy && !CopySid(length, copy, owner)) {
            std::free(copy);
            copy = nullptr;
        }
    }
    std::free(descriptor);
    return copy;
}

// The user the process runs as.
bool IsCurrentUser(PSID sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    void* user = needed ? std::malloc(needed) : nullptr;
    bool same = user && GetTokenInformation(token, TokenUser, user, needed, &needed) &&
                EqualSid(static_cast<TOKEN_USER*>(user)->User.Sid, sid);
    std::free(user);
    CloseHandle(token);
    return same;
}

bool IsAdministrators(PSID sid) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    bool same = EqualSid(administrators, sid) != 0;
    FreeSid(administrators);
    return same;
}
} // namespace

bool PendingSiblingUsable(HANDLE sibling, HANDLE fileHandle, const BY_HANDLE_FILE_INFORMATION& file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(sibling) != FILE_TYPE_DISK || !GetFileInformationByHandle(sibling, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1 ||
        info.dwVolumeSerialNumber != file.dwVolumeSerialNumber)
        return false;
    PSID owner = OwnerOf(sibling);
    PSID fileOwner = fileHandle != INVALID_HANDLE_VALUE ? OwnerOf(fileHandle) : nullptr;
    bool trusted = owner && ((fileOwner && EqualSid(owner, fileOwner)) || IsCurrentUser(owner) ||
                             IsAdministrators(owner));
    std::free(owner);
    std::free(fileOwner);
    return trusted;
}

namespace {

// The sibling holding the whole new content of an unfinished in-place
// rewrite of the file (open as fileHandle, facts file) beside target, or
// invalid: only one that may stand for it (PendingSiblingUsable). Its name
// is looked up once; only when something is there are the file's and the
// sibling's full information asked for.
HANDLE OpenPendingSibling(const wchar_t* target, HANDLE fileHandle, const DiskFileFacts& file, long long* size) {
    wchar_t* pending = PendingSiblingPath(target, file.index);
    HANDLE h = INVALID_HANDLE_VALUE;
    DiskFileFacts facts;
    DWORD error = 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (pending && GetFileAttributesW(pending) != INVALID_FILE_ATTRIBUTES) {
        h = OpenDiskFileForRead(pending, false, &error, &facts);
        if (h != INVALID_HANDLE_VALUE &&
            (!GetFileInformationByHandle(fileHandle, &info) || !PendingSiblingUsable(h, fileHandle, info))) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
    }
    if (h != INVALID_HANDLE_VALUE)
        *size = facts.size;
    std::free(pending);
    return h;
}

} // namespace

PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file) {
    *file = nullptr;
    wchar_t* wide = WidePath(path);
    if (!wide)
        return PlatformOpenFailed;
    if (IsDeviceName(wide)) {
        std::free(wide);
        return PlatformOpenFailed;
    }
    // The path is opened once. Opened without following a reparse point, a
    // plain file (nearly every one) is known to be no link by the handle's
    // attributes, so its pending sibling lies beside the path as given; a
    // link or another reparse point is opened again through to its target,
    // and the sibling looked for beside the target.
    DWORD error = 0;
    DiskFileFacts facts;
    HANDLE h = OpenDiskFileForRead(wide, true, &error, &facts);
    wchar_t* target = nullptr;
    if (h != INVALID_HANDLE_VALUE && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        h = OpenDiskFileForRead(wide, false, &error, &facts);
        target = h != INVALID_HANDLE_VALUE ? FinalPath(wide) : nullptr;
        if (h != INVALID_HANDLE_VALUE && !target) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            error = ERROR_INVALID_FUNCTION;
        }
    }
    long long size = facts.size;
    if (h != INVALID_HANDLE_VALUE) {
        HANDLE pending = OpenPendingSibling(target ? target : wide, h, facts, &size);
        if (pending != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            h = pending;
        }
    }
    std::free(target);
    std::free(wide);
    if (h == INVALID_HANDLE_VALUE)
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? PlatformNotFound
                                                                                : PlatformOpenFailed;
    auto* handle = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!handle) {
        CloseHandle(h);
        return PlatformOpenFailed;
    }
    handle->handle = h;
    handle->size = size;
    *file = handle;
    return PlatformOpened;
}

long PlatformRead(PlatformFile* file, void* buffer, size_t capacity) {
    DWORD chunk = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, chunk, &got, nullptr))
        return -1;
    return static_cast<long>(got);
}

long long PlatformFileSize(PlatformFile* file) {
    return file->size;
}

void PlatformClose(PlatformFile* file) {
    if (!file)
        return;
    CloseHandle(file->handle);
    std::free(file);
}

