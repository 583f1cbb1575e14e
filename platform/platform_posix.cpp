// Linux implementation of the platform layer: the library loader. The file
// functions are in files_posix.cpp, save_lock_posix.cpp and
// save_primitives_posix.cpp (under the shared save_transaction.cpp).
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- Dynamic libraries ---------------------------------------------------

namespace {

// Windows' code for a missing export; used for the same case here.
constexpr uint32_t kSymbolNotFound = 127;
thread_local uint32_t t_lastError = 0;

void* LoadFromPath(const char* path) {
    // dlopen takes a name with a "/" as a path and searches nowhere else;
    // only an absolute one is independent of the working folder.
    if (path[0] != '/')
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The dynamic linker's record of this module (in glibc, a handle is the
// link map of its object).
link_map* SelfLinkMap() {
    Dl_info info;
    link_map* self = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&SelfLinkMap), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP))
        return nullptr;
    return self;
}

// A bare name given to dlopen is searched along the linker's list: the
// calling object's RPATH and RUNPATH, LD_LIBRARY_PATH as it was when the
// process started, the cache of ldconfig and the system folders. An empty
// or "." entry of LD_LIBRARY_PATH (":/usr/lib", "a::b", "$X:/opt/x" with X
// unset) means the working folder, and the linker reads the variable only
// once, at start-up: changing it now would change nothing, and changing the
// environment of a running host is not ours to do. So the list is taken
// from the linker itself (RTLD_DI_SERINFO, the very folders that a bare
// dlopen from this module would try, in order) and walked here, trying only
// the absolute folders, each by full path. The first file found decides,
// as in the linker's own search. The ldconfig cache holds absolute paths
// only, but it can be reached only through a bare dlopen, which is made
// only when the list holds no relative folder at all.
void* LoadFromDefaultFolders(const char* fileName) {
    if (std::strchr(fileName, '/') || fileName[0] == '\0')
        return nullptr;
    link_map* self = SelfLinkMap();
    if (!self)
        return nullptr;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return nullptr;
    auto* list = static_cast<Dl_serinfo*>(std::malloc(size.dls_size));
    if (!list)
        return nullptr;
    std::memcpy(list, &size, sizeof size);
    if (dlinfo(self, RTLD_DI_SERINFO, list) != 0) {
        std::free(list);
        return nullptr;
    }
    size_t nameLength = std::strlen(fileName);
    bool anyRelative = false;
    void* library = nullptr;
    bool found = false;
    for (unsigned i = 0; i < list->dls_cnt && !found; ++i) {
        const char* folder = list->dls_serpath[i].dls_name;
        if (folder[0] != '/') {
            anyRelative = true;
            continue;
        }
        size_t folderLength = std::strlen(folder);
        char path[PATH_MAX];
        if (folderLength + 1 + nameLength + 1 > sizeof path)
            continue;
        std::memcpy(path, folder, folderLength);
        path[folderLength] = '/';
        std::memcpy(path + folderLength + 1, fileName, nameLength + 1);
        // A folder that cannot be searched holds nothing for us, as for
        // the linker; only a name that is really there stops the search.
        struct stat st;
        if (lstat(path, &st) == 0) {
            found = true;
            library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        }
    }
    std::free(list);
    if (!found && !anyRelative)
        library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* FindSymbol(void* library, const char* name) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address)
        t_lastError = kSymbolNotFound;
    return address;
}

void Release(void* library) {
    dlclose(library);
}

uint32_t LastError() {
    return t_lastError;
}

// Writes the folder of an absolute path, up to and including its last "/".
size_t FolderOf(const char* path, char* buffer, size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    if (path[0] != '/' || !slash)
        return 0;
    size_t length = static_cast<size_t>(slash - path) + 1;
    if (length + 1 > capacity)
        return 0;
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return length;
}

bool IsFileWithInode(const char* path, unsigned long long inode) {
    struct stat st;
    return stat(path, &st) == 0 && static_cast<unsigned long long>(st.st_ino) == inode;
}

// The kernel's list of mappings writes a newline in a name as the four
// characters "\012" but leaves a backslash alone, so each "\012" may stand
// for either. Of the readings, the one whose file has the mapping's inode is
// the module (none: unknown, never a guess); more than kMaxEscapes of them
// is not worth trying.
constexpr unsigned kMaxEscapes = 10;

size_t FolderOfEscapedName(const char* file, unsigned long long inode, char* buffer, size_t capacity) {
    unsigned escapes = 0;
    for (const char* at = std::strstr(file, "\\012"); at; at = std::strstr(at + 4, "\\012"))
        ++escapes;
    if (escapes > kMaxEscapes)
        return 0;
    // A reading only shortens the name, so a copy of its size holds it.
    char* reading = static_cast<char*>(std::malloc(std::strlen(file) + 1));
    if (!reading)
        return 0;
    size_t length = 0;
    for (unsigned mask = 0; mask < (1u << escapes) && length == 0; ++mask) {
        size_t n = 0;
        unsigned escape = 0;
        for (size_t i = 0; file[i]; ++i) {
            if (std::strncmp(file + i, "\\012", 4) == 0 && (mask >> escape++) & 1u) {
                reading[n++] = '\n';
                i += 3;
            } else {
                reading[n++] = file[i];
            }
        }
        reading[n] = '\0';
        if (IsFileWithInode(reading, inode))
            length = FolderOf(reading, buffer, capacity);
    }
    std::free(reading);
    return length;
}

// The kernel's list of mappings names the file behind this code by its
// absolute path, whatever path the host loaded it by and whatever the
// working folder is now.
size_t FolderFromMappings(char* buffer, size_t capacity) {
    auto self = reinterpret_cast<uintptr_t>(&FolderFromMappings);
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    char* line = nullptr;
    size_t lineCapacity = 0;
    size_t length = 0;
    ssize_t n;
    while ((n = getline(&line, &lineCapacity, maps)) > 0) {
        if (line[n - 1] == '\n')
            line[n - 1] = '\0';
        unsigned long low = 0, high = 0;
        unsigned long long inode = 0;
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %llu %n", &low, &high, &inode, &pathStart) < 3 ||
            pathStart == 0)
            continue;
        if (self < low || self >= high)
            continue;
        char* file = line + pathStart;
        if (!std::strchr(file, '\\')) {
            length = FolderOf(file, buffer, capacity);
            break;
        }
        length = FolderOfEscapedName(file, inode, buffer, capacity);
        break;
    }
    std::free(line);
    std::fclose(maps);
    return length;
}

// The path that the dynamic linker opened this module by, when it is
// absolute, needs no /proc; a relative one (the host gave "./x.so", or a
// relative LD_LIBRARY_PATH entry found it) depends on the working folder
// of that moment, and the kernel's list of mappings is asked instead. The
// main program's link map has no name.
size_t ModuleFolder(char* buffer, size_t capacity) {
    link_map* self = SelfLinkMap();
    if (self && self->l_name && self->l_name[0] == '/')
        return FolderOf(self->l_name, buffer, capacity);
    return FolderFromMappings(buffer, capacity);
}

const PlatformLoader kSystemLoader = {LoadFromPath, Exists,    LoadFromDefaultFolders, FindSymbol,
                                      Release,      LastError, ModuleFolder};

pthread_mutex_t g_settingsPagesLock = PTHREAD_MUTEX_INITIALIZER;

} // namespace

const PlatformLoader& PlatformSystemLoader() {
    return kSystemLoader;
}

void PlatformLockSettingsPages() {
    pthread_mutex_lock(&g_settingsPagesLock);
}

void PlatformUnlockSettingsPages() {
    pthread_mutex_unlock(&g_settingsPagesLock);
}

namespace {
constexpr uint64_t kRetryMilliseconds = 10000;

uint64_t MonotonicMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}
} // namespace

void PlatformStartRetryClock(PlatformRetryClock* clock) {
    clock->startMilliseconds = MonotonicMilliseconds();
}

bool PlatformRetryTimeLeft(const PlatformRetryClock* clock) {
    return MonotonicMilliseconds() - clock->startMilliseconds < kRetryMilliseconds;
}
