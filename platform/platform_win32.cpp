// Windows implementation of the platform layer: the library loader. The
// file functions are in files_win32.cpp, save_lock_win32.cpp and
// save_primitives_win32.cpp (under the shared save_transaction.cpp).
#include "platform/platform.h"

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(PlatformChar16), "UTF-16 wide characters");

// ---- Dynamic libraries ---------------------------------------------------

namespace {

const wchar_t* Wide(const PlatformChar16* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

void* LoadFromPath(const PlatformChar16* path) {
    // The library's own folder serves its dependencies; the rest comes from
    // the safe default folders.
    return LoadLibraryExW(Wide(path), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

// Anything at the path, even a folder or a file that cannot be opened.
bool Exists(const PlatformChar16* path) {
    if (GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES)
        return true;
    DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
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

const PlatformLoader kSystemLoader = {LoadFromPath, Exists,    LoadFromDefaultFolders, FindSymbol,
                                      Release,      LastError, ModuleFolder};

// A slim reader/writer lock needs no initialisation call, so DllMain stays
// empty.
SRWLOCK g_settingsPagesLock = SRWLOCK_INIT;

} // namespace

const PlatformLoader& PlatformSystemLoader() {
    return kSystemLoader;
}

void PlatformLockSettingsPages() {
    AcquireSRWLockExclusive(&g_settingsPagesLock);
}

void PlatformUnlockSettingsPages() {
    ReleaseSRWLockExclusive(&g_settingsPagesLock);
}

namespace {
constexpr uint64_t kRetryMilliseconds = 10000;
}

void PlatformStartRetryClock(PlatformRetryClock* clock) {
    clock->startMilliseconds = GetTickCount64();
}

bool PlatformRetryTimeLeft(const PlatformRetryClock* clock) {
    return GetTickCount64() - clock->startMilliseconds < kRetryMilliseconds;
}
