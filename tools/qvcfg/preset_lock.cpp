#include "qvcfg/preset_lock.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

struct PresetLock {
#if defined(_WIN32)
    HANDLE mutex;
#else
    int folder;
#endif
};

namespace {

// The file's name in a form that is the same however the path was written.
std::string CanonicalName(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec)
        absolute = fs::path(path);
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec)
        folder = absolute.parent_path();
    return (folder / absolute.filename()).string();
}

} // namespace

PresetLock* LockPreset(const std::string& path, std::string* error) {
#if defined(_WIN32)
    // A named mutex per file: the name holds a hash of the file's full
    // path, folded to one case as Windows compares paths.
    std::string name = CanonicalName(path);
    unsigned long long hash = 1469598103934665603ULL;
    for (char c : name) {
        char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : (c == '/' ? '\\' : c);
        hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ULL;
    }
    std::wstring mutexName = L"Local\\qvcfg-preset-" + std::to_wstring(hash);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex) {
        *error = path + ": cannot take the edit lock (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        *error = path + ": cannot take the edit lock";
        return nullptr;
    }
    return new PresetLock{mutex};
#else
    // The file itself is replaced by a rename, so a lock on it would stay
    // with the old copy; the folder that holds it stays the same.
    fs::path folder = fs::path(CanonicalName(path)).parent_path();
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot take the edit lock on its folder: " + std::strerror(errno);
        return nullptr;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *error = path + ": cannot take the edit lock on its folder: " + std::strerror(errno);
            close(fd);
            return nullptr;
        }
    }
    return new PresetLock{fd};
#endif
}

void UnlockPreset(PresetLock* lock) {
    if (!lock)
        return;
#if defined(_WIN32)
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
#else
    flock(lock->folder, LOCK_UN);
    close(lock->folder);
#endif
    delete lock;
}
