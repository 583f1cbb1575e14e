// Linux implementation of the platform layer.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Files -------------------------------------------------------------

struct PlatformFile {
    int fd;
    long long size;
};

PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file) {
    *file = nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? PlatformNotFound : PlatformOpenFailed;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return PlatformOpenFailed;
    }
    auto* handle = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!handle) {
        close(fd);
        return PlatformOpenFailed;
    }
    handle->fd = fd;
    handle->size = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
    *file = handle;
    return PlatformOpened;
}

long PlatformRead(PlatformFile* file, void* buffer, size_t capacity) {
    for (;;) {
        ssize_t got = read(file->fd, buffer, capacity);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

long long PlatformFileSize(PlatformFile* file) {
    return file->size;
}

void PlatformClose(PlatformFile* file) {
    if (!file)
        return;
    close(file->fd);
    std::free(file);
}

namespace {

// Follows symbolic links so that the content replaces the link's target and
// the link itself stays. A dangling link resolves to the path it names.
bool ResolveLinks(const char* path, char* resolved, size_t capacity) {
    if (std::strlen(path) + 1 > capacity)
        return false;
    std::strcpy(resolved, path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(resolved, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t n = readlink(resolved, target, sizeof target - 1);
        if (n < 0)
            return false;
        target[n] = '\0';
        if (target[0] == '/') {
            if (static_cast<size_t>(n) + 1 > capacity)
                return false;
            std::memcpy(resolved, target, static_cast<size_t>(n) + 1);
        } else {
            // A relative target is relative to the folder of the link.
            char* slash = std::strrchr(resolved, '/');
            size_t dirLength = slash ? static_cast<size_t>(slash - resolved) + 1 : 0;
            if (dirLength + static_cast<size_t>(n) + 1 > capacity)
                return false;
            std::memcpy(resolved + dirLength, target, static_cast<size_t>(n) + 1);
        }
    }
    return false; // a loop of links
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SyncFolderOf(const char* path) {
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(folder, ".");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        if (n == 0)
            n = 1; // the root folder
        std::memcpy(folder, path, n);
        folder[n] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

int PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    char target[PATH_MAX];
    if (!ResolveLinks(path, target, sizeof target))
        return 1;

    struct stat old;
    bool exists = stat(target, &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return 1;
        // A rename would replace the file whatever its permissions say, so ask
        // first: a file without any write permission counts as read-only even
        // for a caller (root) whom the system would let write it.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target, W_OK) != 0)
            return 1;
    } else if (errno != ENOENT) {
        return 1;
    }

    static unsigned counter = 0;
    char temp[PATH_MAX];
    const char* slash = std::strrchr(target, '/');
    int dirLength = slash ? static_cast<int>(slash - target) + 1 : 0;
    const char* base = target + dirLength;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        int n = std::snprintf(temp, sizeof temp, "%.*s.%s.%ld.%u.tmp", dirLength, target, base,
                              static_cast<long>(getpid()), ++counter);
        if (n < 0 || static_cast<size_t>(n) >= sizeof temp)
            return 1;
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (old.st_mode & 07777) : 0666);
        if (fd < 0 && errno != EEXIST)
            return 1;
    }
    if (fd < 0)
        return 1;

    bool ok = true;
    if (exists) {
        // Keep the owner where allowed and the exact mode (the umask may have
        // narrowed it at creation).
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not permitted for an ordinary user: the file keeps its mode only.
        }
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, static_cast<const unsigned char*>(data), size);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp, target) == 0;
    if (!ok) {
        unlink(temp);
        return 1;
    }
    SyncFolderOf(target);
    return 0;
}

// ---- Dynamic libraries ---------------------------------------------------

namespace {

// Windows' code for a missing export; used for the same case here.
constexpr uint32_t kSymbolNotFound = 127;
thread_local uint32_t t_lastError = 0;

bool ToUtf8(const PlatformChar16* text, char* out, size_t capacity) {
    size_t n = 0;
    auto put = [&](unsigned c) {
        if (n + 1 >= capacity)
            return false;
        out[n++] = static_cast<char>(c);
        return true;
    };
    for (size_t i = 0; text[i]; ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        bool ok = c < 0x80      ? put(c)
                  : c < 0x800   ? put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F))
                  : c < 0x10000 ? put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) &&
                                      put(0x80 | (c & 0x3F))
                                : put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) &&
                                      put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        if (!ok)
            return false;
    }
    out[n] = '\0';
    return true;
}

void* OpenLibrary(const PlatformChar16* name) {
    char utf8[PATH_MAX];
    if (!ToUtf8(name, utf8, sizeof utf8))
        return nullptr;
    return dlopen(utf8, RTLD_NOW | RTLD_LOCAL);
}

void* LoadFromPath(const PlatformChar16* path) {
    // dlopen takes a name with a "/" as a path and searches nowhere else.
    if (path[0] != u'/')
        return nullptr;
    return OpenLibrary(path);
}

void* LoadFromDefaultFolders(const PlatformChar16* fileName) {
    // A bare name is searched in the configured library folders only; the
    // working folder is not one of them.
    for (size_t i = 0; fileName[i]; ++i)
        if (fileName[i] == u'/')
            return nullptr;
    return OpenLibrary(fileName);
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

// The kernel's list of mappings names the file behind this code by its
// absolute path, whatever path (relative or not) the host loaded it by and
// whatever the working folder is now.
size_t ModuleFolder(PlatformChar16* buffer, size_t capacity) {
    auto self = reinterpret_cast<uintptr_t>(&ModuleFolder);
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    char line[PATH_MAX + 256];
    size_t length = 0;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &low, &high, &pathStart) < 2 || pathStart == 0)
            continue;
        if (self < low || self >= high)
            continue;
        char* file = line + pathStart;
        file[std::strcspn(file, "\n")] = '\0';
        char* slash = std::strrchr(file, '/');
        if (file[0] != '/' || !slash)
            break;
        // Decode UTF-8 into UTF-16, up to and including the last "/".
        size_t end = static_cast<size_t>(slash - file) + 1;
        for (size_t i = 0; i < end;) {
            unsigned char c = static_cast<unsigned char>(file[i]);
            unsigned code = c;
            size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra)
                code = c & (0x3F >> extra);
            for (size_t k = 1; k <= extra && i + k < end; ++k)
                code = (code << 6) | (static_cast<unsigned char>(file[i + k]) & 0x3F);
            i += extra + 1;
            size_t units = code >= 0x10000 ? 2 : 1;
            if (length + units + 1 > capacity) {
                length = 0;
                break;
            }
            if (units == 2) {
                code -= 0x10000;
                buffer[length++] = static_cast<PlatformChar16>(0xD800 + (code >> 10));
                buffer[length++] = static_cast<PlatformChar16>(0xDC00 + (code & 0x3FF));
            } else {
                buffer[length++] = static_cast<PlatformChar16>(code);
            }
        }
        if (length)
            buffer[length] = 0;
        break;
    }
    std::fclose(maps);
    return length;
}

const PlatformLoader kSystemLoader = {LoadFromPath, LoadFromDefaultFolders, FindSymbol,
                                      Release,      LastError,              ModuleFolder};

} // namespace

const PlatformLoader& PlatformSystemLoader() {
    return kSystemLoader;
}
