// Windows implementation of the platform layer.
#include "platform/platform.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(PlatformChar16), "UTF-16 wide characters");

namespace {

const wchar_t* Wide(const PlatformChar16* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// Paths reach the module as 8-bit text in the system's ANSI code page, the
// same convention as the "A" functions of the Windows API. Returns a heap
// copy in UTF-16, or null.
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

} // namespace

// ---- Files -------------------------------------------------------------

struct PlatformFile {
    HANDLE handle;
};

PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file) {
    *file = nullptr;
    wchar_t* wide = WidePath(path);
    if (!wide)
        return PlatformOpenFailed;
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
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
    LARGE_INTEGER size;
    return GetFileSizeEx(file->handle, &size) ? static_cast<long long>(size.QuadPart) : -1;
}

void PlatformClose(PlatformFile* file) {
    if (!file)
        return;
    CloseHandle(file->handle);
    std::free(file);
}

namespace {

// The file that a path finally names: for a symbolic link, its target, so
// that the link stays a link. Returns a heap string (a copy of path when it
// is no link), or null.
wchar_t* FinalPath(const wchar_t* path, DWORD attributes) {
    size_t length = std::wcslen(path) + 1;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        auto* copy = static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t)));
        if (copy)
            std::wmemcpy(copy, path, length);
        return copy;
    }
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// Gives the new file the access rights of the one it replaces.
void CopySecurity(const wchar_t* from, const wchar_t* to) {
    DWORD needed = 0;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    GetFileSecurityW(from, what, nullptr, 0, &needed);
    if (needed == 0)
        return;
    void* descriptor = std::malloc(needed);
    if (descriptor && GetFileSecurityW(from, what, descriptor, needed, &needed))
        SetFileSecurityW(to, what, descriptor);
    std::free(descriptor);
}

int ReplaceWide(const wchar_t* path, const void* data, size_t size) {
    DWORD attributes = GetFileAttributesW(path);
    wchar_t* target = FinalPath(path, attributes);
    if (!target)
        return 1;
    int result = 1;
    wchar_t* temp = nullptr;
    HANDLE h = INVALID_HANDLE_VALUE;
    do {
        attributes = GetFileAttributesW(target); // of the link's target, for a link
        bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (!exists) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                break; // a missing folder, no access, ...
        } else {
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
                break;
            // A move would replace the file even where its access rights
            // forbid writing it, so ask for write access first.
            HANDLE probe = CreateFileW(target, GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe == INVALID_HANDLE_VALUE)
                break;
            CloseHandle(probe);
        }

        size_t length = std::wcslen(target);
        temp = static_cast<wchar_t*>(std::malloc((length + 40) * sizeof(wchar_t)));
        if (!temp)
            break;
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
            std::swprintf(temp, length + 40, L"%ls.%lu.%u.tmp", target,
                          static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
            h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        if (h == INVALID_HANDLE_VALUE)
            break;
        bool ok = WriteAll(h, static_cast<const unsigned char*>(data), size) && FlushFileBuffers(h);
        ok = CloseHandle(h) && ok;
        h = INVALID_HANDLE_VALUE;
        if (ok && exists) {
            CopySecurity(target, temp);
            SetFileAttributesW(temp, attributes & ~FILE_ATTRIBUTE_NORMAL);
        }
        ok = ok && MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) {
            DeleteFileW(temp);
            break;
        }
        result = 0;
    } while (false);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    std::free(temp);
    std::free(target);
    return result;
}

} // namespace

int PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    wchar_t* wide = WidePath(path);
    if (!wide)
        return 1;
    int result = ReplaceWide(wide, data, size);
    std::free(wide);
    return result;
}

// ---- Dynamic libraries ---------------------------------------------------

namespace {

void* LoadFromPath(const PlatformChar16* path) {
    // The library's own folder serves its dependencies; the rest comes from
    // the safe default folders.
    return LoadLibraryExW(Wide(path), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* LoadFromDefaultFolders(const PlatformChar16* fileName) {
    // The application's folder, System32 and folders added by the host; never
    // the current folder or PATH.
    return LoadLibraryExW(Wide(fileName), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Release(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

uint32_t LastError() {
    return GetLastError();
}

size_t ModuleFolder(PlatformChar16* buffer, size_t capacity) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleFolder), &self))
        return 0;
    auto* wide = reinterpret_cast<wchar_t*>(buffer);
    DWORD n = GetModuleFileNameW(self, wide, static_cast<DWORD>(capacity));
    if (n == 0 || n >= capacity)
        return 0;
    size_t end = n;
    while (end > 0 && wide[end - 1] != L'\\' && wide[end - 1] != L'/')
        --end;
    wide[end] = L'\0';
    return end;
}

const PlatformLoader kSystemLoader = {LoadFromPath, LoadFromDefaultFolders, FindSymbol,
                                      Release,      LastError,              ModuleFolder};

} // namespace

const PlatformLoader& PlatformSystemLoader() {
    return kSystemLoader;
}
