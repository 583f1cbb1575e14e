// Windows: reading a file, and the helpers that the save lock and the
// save's primitives (save_primitives_win32.cpp) share.
#define _CRT_RAND_S // rand_s: the system's random source
#include "platform/files_win32.h"
#include "platform/platform.h"
#include "platform/steady_read.h"

#include <winternl.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

bool SameFileAs(const wchar_t* path, HANDLE h) {
    BY_HANDLE_FILE_INFORMATION a, b;
    // Backup semantics: a folder opens too.
    HANDLE other = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    bool same = GetFileInformationByHandle(other, &a) && GetFileInformationByHandle(h, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && FileIndexOf(a) == FileIndexOf(b);
    CloseHandle(other);
    return same;
}

namespace {

// The file's path on its volume (FileNameInfo) after the root of the path it
// was opened as: for systems whose final path gives out on long names. Only
// when that path leads to the very file.
wchar_t* PathOnTheVolume(HANDLE h, const wchar_t* openedAs) {
    DWORD n = GetFullPathNameW(openedAs, 0, nullptr, nullptr);
    auto* full = n ? static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t))) : nullptr;
    constexpr DWORD kInfoSize = sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t);
    auto* info = static_cast<FILE_NAME_INFO*>(std::malloc(kInfoSize));
    wchar_t* path = nullptr;
    // The drive letter, also of a path already in the \\?\X: form.
    const wchar_t* drive = full && GetFullPathNameW(openedAs, n + 1, full, nullptr) != 0 ? full : nullptr;
    if (drive && std::wcsncmp(drive, L"\\\\?\\", 4) == 0)
        drive += 4;
    if (drive && info && drive[0] && drive[1] == L':' &&
        GetFileInformationByHandleEx(h, FileNameInfo, info, kInfoSize)) {
        size_t length = info->FileNameLength / sizeof(wchar_t);
        path = static_cast<wchar_t*>(std::malloc((length + 7) * sizeof(wchar_t)));
        if (path) {
            std::wmemcpy(path, L"\\\\?\\", 4);
            path[4] = drive[0];
            path[5] = L':';
            std::wmemcpy(path + 6, info->FileName, length);
            path[6 + length] = 0;
            if (!SameFileAs(path, h)) {
                std::free(path);
                path = nullptr;
            }
        }
    }
    std::free(full);
    std::free(info);
    return path;
}

} // namespace

wchar_t* FinalPathOf(HANDLE h, const wchar_t* openedAs) {
    // Asked once into room for most paths; only a longer one is asked
    // again, into the room the first answer gave.
    DWORD capacity = MAX_PATH + 8;
    auto* final = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    DWORD n = final ? GetFinalPathNameByHandleW(h, final, capacity, FILE_NAME_NORMALIZED) : 0;
    if (n >= capacity) {
        capacity = n + 1;
        auto* longer = static_cast<wchar_t*>(std::realloc(final, capacity * sizeof(wchar_t)));
        final = longer ? longer : final;
        n = longer ? GetFinalPathNameByHandleW(h, final, capacity, FILE_NAME_NORMALIZED) : 0;
    }
    if (n == 0 || n >= capacity) {
        std::free(final);
        final = nullptr;
    }
    return final ? final : PathOnTheVolume(h, openedAs);
}

OVERLAPPED AtOffset(uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

DWORD ChunkOf(size_t size) {
    return size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
}

bool ReadAt(HANDLE h, void* buffer, size_t size, uint64_t offset) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        OVERLAPPED where = AtOffset(offset);
        DWORD got = 0;
        if (!ReadFile(h, at, ChunkOf(size), &got, &where) || got == 0)
            return false;
        at += got;
        size -= got;
        offset += got;
    }
    return true;
}

HANDLE OpenFileAsSaveLock(const wchar_t* path, DWORD* error) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    *error = GetLastError();
    return h;
}

bool IsSharingError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {
// 10 ms apart: a scanner's hold on a small file lasts milliseconds.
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
    HANDLE handle;        // INVALID_HANDLE_VALUE for a file read whole into bytes
    long long size;       // -1: the handle's file size
    unsigned char* bytes; // the file as a load read it whole, or null
    size_t offset;        // how much of bytes has been read
};

PlatformFile* NewPlatformFile(HANDLE h, long long size) {
    auto* file = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!file) {
        CloseHandle(h);
        return nullptr;
    }
    file->handle = h;
    file->size = size;
    file->bytes = nullptr;
    file->offset = 0;
    return file;
}

namespace {

PlatformFile* NewPlatformFileInMemory(unsigned char* bytes, size_t size) {
    auto* file = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!file) {
        std::free(bytes);
        return nullptr;
    }
    file->handle = INVALID_HANDLE_VALUE;
    file->size = static_cast<long long>(size);
    file->bytes = bytes;
    file->offset = 0;
    return file;
}

} // namespace

bool AskDiskFile(HANDLE h, DiskFileFacts* facts) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    FILE_INTERNAL_INFORMATION internal;
    IO_STATUS_BLOCK io;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation) < 0)
        return false;
    facts->attributes = basic.FileAttributes;
    facts->lastWrite = basic.LastWriteTime;
    facts->size = standard.EndOfFile.QuadPart;
    facts->index = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
    facts->links = standard.NumberOfLinks;
    return true;
}

bool AskLockedFile(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
    DiskFileFacts facts;
    if (!AskDiskFile(h, &facts))
        return false;
    BY_HANDLE_FILE_INFORMATION filled{};
    filled.dwFileAttributes = facts.attributes;
    filled.ftLastWriteTime.dwLowDateTime = facts.lastWrite.LowPart;
    filled.ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(facts.lastWrite.HighPart);
    filled.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(facts.size) >> 32);
    filled.nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(facts.size) & 0xFFFFFFFFu);
    filled.nNumberOfLinks = facts.links;
    filled.nFileIndexHigh = static_cast<DWORD>(facts.index >> 32);
    filled.nFileIndexLow = static_cast<DWORD>(facts.index & 0xFFFFFFFFu);
    *info = filled;
    return true;
}

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle of a file on disk (no device, pipe or folder), or invalid.
// Sharing everything lets a concurrent save replace the file meanwhile.
// With openReparsePoint a link at the path is opened itself, not its target.
// A sharing violation is tried again for a while only when asked: a save
// never holds its journal without sharing reads, so a sibling held so is no
// journal, and waiting for it would let anyone slow every load.
HANDLE OpenDiskFileForRead(const wchar_t* path, bool openReparsePoint, DWORD* error, DiskFileFacts* facts,
                           bool waitOutSharing = true) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (openReparsePoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = waitOutSharing ? OpenSharedRetrying(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags)
                              : CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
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

JournalBinding BindingOf(const BY_HANDLE_FILE_INFORMATION& info, uint64_t oldSize, uint64_t newSize) {
    JournalBinding binding{};
    binding.volume = info.dwVolumeSerialNumber;
    binding.number = FileIndexOf(info);
    binding.oldSize = oldSize;
    binding.newSize = newSize;
    return binding;
}

namespace {

// Whether the journal (open as journal) fits the file as it is now; fills
// the new content's size.
bool JournalFits(HANDLE journal, HANDLE fileHandle, const BY_HANDLE_FILE_INFORMATION& file, uint64_t* newOffset,
                 uint64_t* newSize) {
    unsigned char header[kJournalHeaderSize];
    JournalBinding found;
    LARGE_INTEGER journalSize, fileSize;
    if (!GetFileSizeEx(journal, &journalSize) || !GetFileSizeEx(fileHandle, &fileSize) ||
        !ReadAt(journal, header, sizeof header, 0) || !ReadJournalHeader(header, &found) ||
        !JournalNamesTheFile(found, BindingOf(file, 0, 0), static_cast<uint64_t>(journalSize.QuadPart),
                             static_cast<uint64_t>(fileSize.QuadPart)))
        return false;
    size_t length = static_cast<size_t>(fileSize.QuadPart);
    size_t total = length + static_cast<size_t>(found.oldSize + found.newSize);
    auto* bytes = static_cast<unsigned char*>(std::malloc(total ? total : 1));
    bool fits = bytes && ReadAt(fileHandle, bytes, length, 0) &&
                ReadAt(journal, bytes + length, static_cast<size_t>(found.oldSize + found.newSize),
                       kJournalHeaderSize) &&
                TornByTheRewrite(bytes, length, bytes + length, static_cast<size_t>(found.oldSize),
                                 bytes + length + found.oldSize, static_cast<size_t>(found.newSize));
    std::free(bytes);
    *newSize = found.newSize;
    *newOffset = kJournalHeaderSize + found.oldSize;
    LARGE_INTEGER start;
    start.QuadPart = static_cast<LONGLONG>(kJournalHeaderSize + found.oldSize);
    return fits && SetFilePointerEx(journal, start, nullptr, FILE_BEGIN);
}

} // namespace

JournalState OpenPendingJournal(const wchar_t* target, HANDLE fileHandle, uint64_t fileIndex, HANDLE* journal,
                                uint64_t* newOffset, uint64_t* newSize) {
    *journal = INVALID_HANDLE_VALUE;
    wchar_t* pending = PendingSiblingPath(target, fileIndex);
    bool there = pending && GetFileAttributesW(pending) != INVALID_FILE_ATTRIBUTES;
    HANDLE h = INVALID_HANDLE_VALUE;
    DiskFileFacts facts;
    DWORD error = 0;
    if (there)
        h = OpenDiskFileForRead(pending, false, &error, &facts, false);
    std::free(pending);
    if (h == INVALID_HANDLE_VALUE)
        return NoJournal;
    // Only now, with something at the name, are the file's full information
    // (its volume) and the sibling's owner asked for. Only a sibling whose
    // owner could have written the file is read at all.
    BY_HANDLE_FILE_INFORMATION info;
    JournalState state = NoJournal;
    if (GetFileInformationByHandle(fileHandle, &info) && PendingSiblingUsable(h, fileHandle, info))
        state = JournalFits(h, fileHandle, info, newOffset, newSize) ? JournalStands : JournalStale;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    SetFilePointerEx(fileHandle, zero, nullptr, FILE_BEGIN); // the look at the file moved it
    if (state != JournalStands)
        CloseHandle(h);
    else
        *journal = h;
    return state;
}

namespace {

// The file's bytes up to its end, which may lie before or after the size
// the look before showed (the file changed meanwhile; the look after tells).
// A read that stops short once it has all the bytes the look showed is the
// end. Null when they cannot be read or held.
unsigned char* ReadWholeFile(HANDLE h, long long size, size_t* length) {
    if (size < 0 || static_cast<unsigned long long>(size) >= SIZE_MAX / 2)
        return nullptr;
    size_t expected = static_cast<size_t>(size);
    size_t capacity = expected + 1;
    auto* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    size_t done = 0;
    while (bytes) {
        if (done == capacity) {
            // Grown since: read on, so that the look after sees the change.
            auto* bigger = capacity < SIZE_MAX / 2 ? static_cast<unsigned char*>(std::realloc(bytes, capacity * 2))
                                                   : nullptr;
            if (!bigger)
                break;
            bytes = bigger;
            capacity *= 2;
        }
        size_t want = capacity - done;
        DWORD chunk = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(static_cast<uint64_t>(done) & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(done) >> 32);
        DWORD got = 0;
        if (!ReadFile(h, bytes + done, chunk, &got, &where)) {
            if (GetLastError() != ERROR_HANDLE_EOF)
                break;
            got = 0;
        }
        done += got;
        if (got == 0 || (got < chunk && done >= expected)) {
            *length = done;
            return bytes;
        }
    }
    std::free(bytes);
    return nullptr;
}

// A load's file for ReadSteadily (steady_read.h): the handle the path was
// opened as, and the folder in which its journal would lie.
struct LoadedFile {
    HANDLE handle;
    DiskFileFacts before;
    const wchar_t* besides; // the path beside which the pending sibling lies

    bool LookAgain(int attempt) {
        Sleep(static_cast<DWORD>(attempt));
        return AskDiskFile(handle, &before);
    }
    unsigned char* ReadWhole(size_t* length) {
        return InjectedFault("read file") ? nullptr : ReadWholeFile(handle, before.size, length);
    }
    // The handle is the file for good; only its content can change. Every
    // write changes the last write time.
    AfterTheRead LookAfterRead(size_t length) {
        FILE_BASIC_INFO now;
        if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &now, sizeof now))
            return AfterTheRead::NoLongerAFile;
        bool same = now.LastWriteTime.QuadPart == before.lastWrite.QuadPart &&
                    static_cast<long long>(length) == before.size;
        return same ? AfterTheRead::Unchanged : AfterTheRead::Changed;
    }
    JournalState OpenJournal(PlatformFile** file) {
        HANDLE journal = INVALID_HANDLE_VALUE;
        uint64_t newOffset = 0, newSize = 0;
        JournalState state = OpenPendingJournal(besides, handle, before.index, &journal, &newOffset, &newSize);
        if (state == JournalStands)
            *file = NewPlatformFile(journal, static_cast<long long>(newSize));
        return state;
    }
    PlatformFile* InMemory(unsigned char* bytes, size_t length) {
        return NewPlatformFileInMemory(bytes, length);
    }
};

} // namespace

PlatformFile* ReadWholeIntoPlatformFile(HANDLE h, long long size) {
    size_t length = 0;
    unsigned char* bytes = ReadWholeFile(h, size, &length);
    return bytes ? NewPlatformFileInMemory(bytes, length) : nullptr;
}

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
        target = h != INVALID_HANDLE_VALUE ? FinalPathOf(h, wide) : nullptr;
        if (h != INVALID_HANDLE_VALUE && !target) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            error = ERROR_INVALID_FUNCTION;
        }
    }
    PlatformOpenResult result = PlatformOpenFailed;
    if (h != INVALID_HANDLE_VALUE) {
        LoadedFile loaded{h, facts, target ? target : wide};
        result = ReadSteadily(loaded, file);
        CloseHandle(h);
    } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        result = PlatformNotFound;
    }
    std::free(target);
    std::free(wide);
    return result;
}

long PlatformRead(PlatformFile* file, void* buffer, size_t capacity) {
    if (file->bytes) {
        size_t left = static_cast<size_t>(file->size) - file->offset;
        size_t n = capacity < left ? capacity : left;
        if (n > 0x40000000u)
            n = 0x40000000u;
        std::memcpy(buffer, file->bytes + file->offset, n);
        file->offset += n;
        return static_cast<long>(n);
    }
    DWORD chunk = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, chunk, &got, nullptr))
        return -1;
    return static_cast<long>(got);
}

const unsigned char* PlatformTakeHeldBytes(PlatformFile* file, size_t* size) {
    if (!file->bytes)
        return nullptr;
    *size = static_cast<size_t>(file->size) - file->offset;
    const unsigned char* held = file->bytes + file->offset;
    file->offset = static_cast<size_t>(file->size);
    return held;
}

long long PlatformFileSize(PlatformFile* file) {
    if (file->size >= 0)
        return file->size;
    LARGE_INTEGER size;
    return GetFileSizeEx(file->handle, &size) ? static_cast<long long>(size.QuadPart) : -1;
}

void PlatformClose(PlatformFile* file) {
    if (!file)
        return;
    if (file->handle != INVALID_HANDLE_VALUE)
        CloseHandle(file->handle);
    std::free(file->bytes);
    std::free(file);
}
