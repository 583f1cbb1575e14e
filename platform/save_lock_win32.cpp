// Windows: the save lock. A named mutex per file, named after the file's
// volume and file index where it exists (so that a link, a hard link in
// another folder, a different letter case or a relative path all meet on
// one name), else after its final path in upper case. The system hands a mutex whose
// holder died to the next waiter (WAIT_ABANDONED), it needs no file of its
// own, and a rename over the settings file does not touch it.
#include "platform/files_win32.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

struct PlatformSaveLock {
    HANDLE mutex;
    char* path;
};

namespace {

constexpr DWORD kWaitMilliseconds = 10000;

// The full path of the file that path names: the link's target for a link,
// the folder's final path and the file name otherwise (the file may not
// exist yet).
wchar_t* FileIdentity(const wchar_t* path) {
    wchar_t* target = FinalPath(path);
    if (!target)
        return nullptr;
    DWORD n = GetFullPathNameW(target, 0, nullptr, nullptr);
    auto* full = n ? static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t))) : nullptr;
    if (full && GetFullPathNameW(target, n + 1, full, nullptr) == 0) {
        std::free(full);
        full = nullptr;
    }
    std::free(target);
    return full;
}

uint64_t Hash(const wchar_t* text) {
    uint64_t h = 14695981039346656037ull;
    for (; *text; ++text) {
        wchar_t c = *text == L'/' ? L'\\' : *text;
        CharUpperBuffW(&c, 1);
        h ^= static_cast<unsigned>(c);
        h *= 1099511628211ull;
    }
    return h;
}

HANDLE OpenMutex(uint64_t key) {
    wchar_t name[64];
    // Global: hosts in other sessions (a service, another user) meet on it too.
    for (const wchar_t* space : {L"Global", L"Local"}) {
        std::swprintf(name, 64, L"%ls\\qv_config_save_%08lx%08lx", space, static_cast<unsigned long>(key >> 32),
                      static_cast<unsigned long>(key & 0xFFFFFFFFu));
        HANDLE m = CreateMutexW(nullptr, FALSE, name);
        if (m)
            return m;
    }
    return nullptr;
}

// The file at identity, by its volume and file index: every hard link of it
// meets on that key. False where it does not exist (or cannot be asked).
bool FileIndexKey(const wchar_t* identity, uint64_t* key) {
    // Attributes only: no share mode of another process's handle refuses it.
    HANDLE h = CreateFileW(identity, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (ok)
        *key = (FileIndexOf(info) ^ (static_cast<uint64_t>(info.dwVolumeSerialNumber) << 17)) * 1099511628211ull;
    return ok;
}

} // namespace

PlatformSaveLock* PlatformLockForSave(const char* path) {
    if (!path)
        return nullptr;
    wchar_t* wide = WidePath(path);
    wchar_t* identity = wide ? FileIdentity(wide) : nullptr;
    std::free(wide);
    if (!identity)
        return nullptr;
    // A file that exists is locked by its file index, so saves through its
    // hard links in different folders take turns; a rename that replaced it
    // while this waited gives the name another index, which is then locked
    // instead. A file that does not exist yet is locked by its full path.
    DWORD start = GetTickCount();
    HANDLE m = nullptr;
    for (;;) {
        uint64_t key = 0;
        bool byIndex = FileIndexKey(identity, &key);
        m = OpenMutex(byIndex ? key : Hash(identity));
        if (!m)
            break;
        DWORD elapsed = GetTickCount() - start;
        DWORD waited = WaitForSingleObject(m, elapsed < kWaitMilliseconds ? kWaitMilliseconds - elapsed : 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(m);
            m = nullptr;
            break;
        }
        uint64_t now = 0;
        bool still = FileIndexKey(identity, &now);
        if (still == byIndex && (!byIndex || now == key))
            break;
        ReleaseMutex(m);
        CloseHandle(m);
        m = nullptr;
        if (GetTickCount() - start >= kWaitMilliseconds)
            break;
    }
    std::free(identity);
    if (!m)
        return nullptr;
    auto* lock = static_cast<PlatformSaveLock*>(std::malloc(sizeof(PlatformSaveLock)));
    char* copy = static_cast<char*>(std::malloc(std::strlen(path) + 1));
    if (!lock || !copy) {
        std::free(lock);
        std::free(copy);
        ReleaseMutex(m);
        CloseHandle(m);
        return nullptr;
    }
    std::strcpy(copy, path);
    lock->mutex = m;
    lock->path = copy;
    return lock;
}

void PlatformUnlockForSave(PlatformSaveLock* lock) {
    if (!lock)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    std::free(lock->path);
    std::free(lock);
}

const char* SaveLockPath(const PlatformSaveLock* lock) {
    return lock->path;
}

PlatformOpenResult PlatformOpenLockedForRead(PlatformSaveLock* lock, PlatformFile** file) {
    *file = nullptr;
    if (!lock)
        return PlatformOpenFailed;
    return PlatformOpenForRead(lock->path, file);
}
