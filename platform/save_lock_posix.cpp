// Linux: the save lock. An flock on the folder that holds the file: the
// kernel drops it when its holder dies, it needs no file of its own (so it
// leaves nothing behind and works before the file exists), and a rename of
// a new file over the settings file does not move it. It serialises every
// save in that folder, which for files of a few kilobytes costs nothing.
#include "platform/files_posix.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct PlatformSaveLock {
    int fd; // -1 where the folder's file system cannot lock
};

namespace {

constexpr long kWaitMilliseconds = 10000;

long MillisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

bool OpenFolderOf(const char* path, int* fd, struct stat* st) {
    char target[PATH_MAX];
    char folder[PATH_MAX];
    if (!ResolveLinks(path, target, sizeof target) || !FolderOf(target, folder, sizeof folder))
        return false;
    *fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *fd < 0 || fstat(*fd, st) == 0;
}

PlatformSaveLock* NewLock(int fd) {
    auto* lock = static_cast<PlatformSaveLock*>(std::malloc(sizeof(PlatformSaveLock)));
    if (!lock) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    lock->fd = fd;
    return lock;
}

} // namespace

PlatformSaveLock* PlatformLockForSave(const char* path) {
    if (!path)
        return nullptr;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause = 1;
    for (;;) {
        int fd = -1;
        struct stat locked;
        if (!OpenFolderOf(path, &fd, &locked))
            return nullptr;
        if (fd < 0)
            // A missing folder cannot be saved into; one that may not be read
            // (mode -wx) cannot be locked, and its saves go unserialised.
            return errno == EACCES ? NewLock(-1) : nullptr;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A symbolic link on the path may have been pointed elsewhere
            // while this waited: the lock must be on the folder the path
            // names now.
            int again = -1;
            struct stat now;
            bool same = OpenFolderOf(path, &again, &now) && again >= 0 && now.st_dev == locked.st_dev &&
                        now.st_ino == locked.st_ino;
            if (again >= 0)
                close(again);
            if (same)
                return NewLock(fd);
            close(fd);
            continue;
        }
        int error = errno;
        close(fd);
        if (error != EWOULDBLOCK && error != EINTR)
            return NewLock(-1); // a file system without locks (ENOLCK, EOPNOTSUPP, ...)
        if (MillisecondsSince(start) >= kWaitMilliseconds)
            return nullptr;
        struct timespec wait = {0, pause * 1000000};
        nanosleep(&wait, nullptr);
        if (pause < 16)
            pause *= 2;
    }
}

void PlatformUnlockForSave(PlatformSaveLock* lock) {
    if (!lock)
        return;
    if (lock->fd >= 0)
        close(lock->fd); // releases the flock
    std::free(lock);
}
