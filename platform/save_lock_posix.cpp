// Linux: the save lock. A write lock of the whole file, taken through an
// open file description (F_OFD_SETLK) of the file opened for writing:
//   - only someone who may write the file can hold it (a write lock needs a
//     descriptor open for writing), so no other user can make a save wait;
//   - it belongs to the file, not a name, so saves through hard links in
//     different folders meet on it;
//   - the kernel drops it when its holder dies, and it leaves nothing on disk;
//   - it is per open file description, so two threads of one host that each
//     open the file exclude each other too.
// A rename of a new file over the name does not move the lock with the name:
// a saver that waited re-checks, once it holds the lock, that the name still
// refers to the locked file, and otherwise locks the new one (all within the
// wait's deadline).
//
// Anyone who may read the file can still take a read lock on it, which keeps
// a write lock from being granted. Savers never take read locks, so a write
// lock that is refused only because of read locks is not another saver: the
// save does not wait for it and goes on without the lock, relying on the
// same-file check before the replacement (the name still refers to the file
// that was read, and its size and modification time are those it had when
// it was read). Not so for a file with more than one hard link: it is
// rewritten in place, through names that may lie in different folders, so
// such a save waits for the lock (up to the deadline) and otherwise fails.
//
// A file that does not exist yet cannot be locked: its save creates it only
// if the name is still free (renameat2 RENAME_NOREPLACE), and otherwise
// reports that the file appeared, so the caller saves again from the file.
#include "platform/files_posix.h"
#include "platform/platform.h"
#include "platform/save_primitives.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long kWaitMilliseconds = 10000;

long MillisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

enum LockOutcome { Locked, OnlyReadersInTheWay, HeldBySaver, CannotLock };

LockOutcome TryWriteLock(int fd) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &whole) == 0)
            return Locked;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return CannotLock; // a file system without such locks (ENOLCK, EINVAL, ...)
        // A read lock conflicts only with a write lock: asking about one
        // tells whether a writer (a saver) holds the file.
        struct flock probe{};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_GETLK, &probe) != 0)
            return CannotLock;
        if (probe.l_type != F_UNLCK)
            return HeldBySaver;
        // No writer: only readers, or a saver that let go just now; ask again.
    }
    return OnlyReadersInTheWay;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

PlatformSaveLock* PlatformLockForSave(const char* path) {
    if (!path)
        return nullptr;
    auto* lock = static_cast<PlatformSaveLock*>(std::calloc(1, sizeof(PlatformSaveLock)));
    if (!lock)
        return nullptr;
    lock->fd = -1;
    if (ResolvePath(path, &lock->at) != 0) {
        std::free(lock);
        return nullptr;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause = 1;
    for (;;) {
        struct stat st;
        int fd = OpenRegularAt(lock->at.folder, lock->at.name, O_RDWR, &st);
        if (fd < 0) {
            if (errno == ENOENT)
                return lock; // nothing to lock yet: see the note above
            PlatformUnlockForSave(lock);
            return nullptr;
        }
        LockOutcome outcome = TryWriteLock(fd);
        // A file with more than one name is rewritten in place, and its
        // other names may lie in other folders, where no journal's name
        // keeps two such rewrites apart: it is never saved without the
        // lock. Readers' locks then delay the save until the deadline and
        // make it fail with the file unchanged, but never tear it.
        if (outcome == OnlyReadersInTheWay && st.st_nlink > 1)
            outcome = HeldBySaver;
        if (outcome != HeldBySaver) {
            // A rename may have put another file at the name meanwhile.
            struct stat named;
            if (fstatat(lock->at.folder, lock->at.name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, st)) {
                lock->fd = fd;
                lock->locked = outcome == Locked;
                lock->file = st;
                PendingRewrite pending = FinishPendingRewrite(lock);
                if (pending == PendingRewriteFinished)
                    return lock;
                if (pending == PendingRewriteFailed) {
                    PlatformUnlockForSave(lock);
                    return nullptr;
                }
                // Another save's rewrite is running: wait for it, then
                // start again from what it wrote.
                lock->fd = -1;
                lock->locked = false;
            }
        }
        close(fd);
        if (MillisecondsSince(start) >= kWaitMilliseconds) {
            PlatformUnlockForSave(lock);
            return nullptr;
        }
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
        close(lock->fd); // releases the lock
    ReleaseResolvedPath(&lock->at);
    std::free(lock);
}

PlatformOpenResult PlatformOpenLockedForRead(PlatformSaveLock* lock, PlatformFile** file) {
    *file = nullptr;
    if (!lock)
        return PlatformOpenFailed;
    if (lock->fd < 0)
        return PlatformNotFound;
    int fd = fcntl(lock->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return PlatformOpenFailed;
    *file = NewPlatformFile(fd, static_cast<long long>(lock->file.st_size));
    return *file ? PlatformOpened : PlatformOpenFailed;
}
