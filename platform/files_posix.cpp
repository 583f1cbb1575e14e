// Linux: reading a file, and the helpers that the save lock and the durable
// replacement share.
#include "platform/files_posix.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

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
            size_t dirLength = BaseNameOffset(resolved);
            if (dirLength + static_cast<size_t>(n) + 1 > capacity)
                return false;
            std::memcpy(resolved + dirLength, target, static_cast<size_t>(n) + 1);
        }
    }
    return false; // a loop of links
}

size_t BaseNameOffset(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

bool FolderOf(const char* path, char* folder, size_t capacity) {
    size_t n = BaseNameOffset(path);
    if (n == 0) {
        if (capacity < 2)
            return false;
        std::strcpy(folder, ".");
        return true;
    }
    if (n > 1)
        --n; // without the trailing "/", except for the root folder
    if (n + 1 > capacity)
        return false;
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    return true;
}

namespace {

// FNV-1a: a stable 64-bit hash of the file name, for the sibling names.
uint64_t NameHash(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h ^= *p;
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t RandomNumber() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // No random source: still unlikely to repeat between processes.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(getpid()) << 20) ^ reinterpret_cast<uintptr_t>(&value);
}

bool SiblingPath(const char* target, uint64_t hash, uint64_t middle, const char* suffix, char* out,
                 size_t capacity) {
    size_t dirLength = BaseNameOffset(target);
    int n = std::snprintf(out, capacity, "%.*s.%016llx.%016llx%s", static_cast<int>(dirLength), target,
                          static_cast<unsigned long long>(hash), static_cast<unsigned long long>(middle), suffix);
    return n > 0 && static_cast<size_t>(n) < capacity;
}

// The pending sibling's first part: from the file itself, not the name it
// is saved through (see PendingSiblingPath).
uint64_t InodeHash(uint64_t inode) {
    return (inode ^ 0x5bd1e9955bd1e995ull) * 1099511628211ull;
}

} // namespace

void SiblingPrefix(const char* baseName, char prefix[19]) {
    std::snprintf(prefix, 19, ".%016llx.", static_cast<unsigned long long>(NameHash(baseName)));
}

bool TemporarySiblingPath(const char* target, int attempt, char* out, size_t capacity) {
    return SiblingPath(target, NameHash(target + BaseNameOffset(target)), attempt == 0 ? 0 : RandomNumber(), ".tmp",
                       out, capacity);
}

bool PendingSiblingPath(const char* target, uint64_t inode, char* out, size_t capacity) {
    // Named after the file (its inode), not after the name it is saved
    // through, so that a load or save through any of a hard-linked file's
    // names in this folder finds a rewrite that did not finish.
    return SiblingPath(target, InodeHash(inode), inode, ".new", out, capacity);
}

bool PendingSiblingTrusted(const struct stat& sibling, const struct stat& file) {
    if (!S_ISREG(sibling.st_mode) || sibling.st_nlink != 1 || sibling.st_dev != file.st_dev)
        return false;
    uid_t self = geteuid();
    if (sibling.st_uid == file.st_uid || sibling.st_uid == self || sibling.st_uid == 0)
        return true;
    // A member of a group that may write the file, or anyone where everyone may.
    return ((file.st_mode & S_IWGRP) && sibling.st_gid == file.st_gid) || (file.st_mode & S_IWOTH);
}

int OpenRegularFile(const char* path, int flags, struct stat* st) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SyncFolderOf(const char* path) {
    char folder[PATH_MAX];
    if (!FolderOf(path, folder, sizeof folder))
        return;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// ---- Reading -----------------------------------------------------------------

struct PlatformFile {
    int fd;
    long long size;
};

namespace {

// The sibling that holds the whole new content of an unfinished in-place
// rewrite of the file (its status in *st), or -1.
int OpenPendingSibling(const char* path, const struct stat& file, struct stat* st) {
    char target[PATH_MAX];
    char sibling[PATH_MAX];
    if (!ResolveLinks(path, target, sizeof target) ||
        !PendingSiblingPath(target, static_cast<uint64_t>(file.st_ino), sibling, sizeof sibling))
        return -1;
    int fd = OpenRegularFile(sibling, O_RDONLY | O_NOFOLLOW, st);
    if (fd >= 0 && !PendingSiblingTrusted(*st, file)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file) {
    *file = nullptr;
    struct stat st;
    int fd = OpenRegularFile(path, O_RDONLY, &st);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? PlatformNotFound : PlatformOpenFailed;
    struct stat pending;
    int sibling = OpenPendingSibling(path, st, &pending);
    if (sibling >= 0) {
        close(fd);
        fd = sibling;
        st = pending;
    }
    auto* handle = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!handle) {
        close(fd);
        return PlatformOpenFailed;
    }
    handle->fd = fd;
    handle->size = static_cast<long long>(st.st_size);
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
