// Linux: the durable replacement of a file.
//
// The life of a replacement:
//
//   Begin   resolve links; refuse what is no regular file or may not be
//           written; finish an in-place rewrite that a crash interrupted;
//           remove temporary files that a killed save of this file left;
//           create ".<hash>.<zeros>.tmp" (or, where that name is blocked,
//           ".<hash>.<random>.tmp") and give it the old file's owner,
//           group, mode, ACL and extended attributes. When one of them
//           cannot be given, or the file has more than one hard link, the
//           replacement is in place.
//   Write   append to the temporary file.
//   Commit  by rename: flush the temporary file, rename it over the file,
//           sync the folder.
//           in place: flush the temporary file and rename it to
//           ".<hash>.<inode>.new" (from then on it is the file's content:
//           loads read it, and a save finishes the copy), rewrite the file
//           itself from it, flush, remove it.
//   Abandon remove the temporary file.
//
// A crash before the rename leaves the old file and at most a temporary
// file, which the next save removes; a crash during an in-place rewrite
// leaves the whole new content in the ".new" sibling.
#include "platform/files_posix.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

struct PlatformReplacement {
    char target[PATH_MAX]; // the file that receives the content (links resolved)
    char temp[PATH_MAX];
    int fd;                // the temporary file, open for reading and writing
    bool exists;
    bool inPlace;
    bool failed;
    struct stat old;
};

namespace {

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

// ---- Extended attributes (ACLs are the attribute system.posix_acl_access) --

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The names of the attributes of path, as listxattr gives them; false when
// they cannot be listed. A file system without attributes has none.
bool ListAttributes(const char* path, char** names, ssize_t* length) {
    *names = nullptr;
    *length = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t n = listxattr(path, nullptr, 0);
        if (n < 0)
            return errno == ENOTSUP;
        if (n == 0)
            return true;
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
        if (!buffer)
            return false;
        ssize_t got = listxattr(path, buffer, static_cast<size_t>(n));
        if (got >= 0) {
            *names = buffer;
            *length = got;
            return true;
        }
        std::free(buffer);
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool CopyAttribute(const char* from, int to, const char* name) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t n = getxattr(from, name, nullptr, 0);
        if (n < 0)
            return false;
        void* value = std::malloc(n > 0 ? static_cast<size_t>(n) : 1);
        if (!value)
            return false;
        ssize_t got = getxattr(from, name, value, static_cast<size_t>(n));
        bool ok = got >= 0 && fsetxattr(to, name, value, static_cast<size_t>(got), 0) == 0;
        int error = errno;
        std::free(value);
        if (ok || got >= 0 || error != ERANGE)
            return ok;
    }
    return false;
}

// Gives the temporary file exactly the attributes of the old file: copies
// each, and drops an ACL that the folder's default ACL gave the new file
// where the old file had none.
bool CopyAttributes(const char* from, int to) {
    char* names = nullptr;
    ssize_t length = 0;
    if (!ListAttributes(from, &names, &length))
        return false;
    bool ok = true;
    bool hasAcl = false;
    for (ssize_t i = 0; ok && i < length; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
        hasAcl = hasAcl || std::strcmp(names + i, kAccessAcl) == 0;
        ok = CopyAttribute(from, to, names + i);
    }
    std::free(names);
    if (ok && !hasAcl && fremovexattr(to, kAccessAcl) != 0)
        ok = errno == ENODATA || errno == ENOTSUP;
    return ok;
}

// Whether the temporary file now stands for the old one in every respect
// that decides who may use it.
bool GiveIdentity(int fd, const char* target, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    return fchmod(fd, old.st_mode & 07777) == 0 && CopyAttributes(target, fd);
}

// ---- Rewriting in place --------------------------------------------------------

enum RewriteOutcome { Rewritten, FileUntouched, FileTorn };

// Copies the whole of source over the file target, which must still be the
// file described by file, and flushes it.
RewriteOutcome RewriteFrom(int source, const char* target, const struct stat& file) {
    struct stat st;
    int out = OpenRegularFile(target, O_WRONLY, &st);
    if (out < 0)
        return FileUntouched;
    bool ok = st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    struct stat in;
    ok = ok && fstat(source, &in) == 0;
    // Reserve the blocks first, so that a full disk stops the save before
    // the first old byte is overwritten.
    if (ok && in.st_size > st.st_size && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, in.st_size) != 0)
        ok = errno == EOPNOTSUPP || errno == ENOSYS;
    if (!ok) {
        close(out);
        return FileUntouched;
    }
    unsigned char chunk[64 * 1024];
    off_t offset = 0;
    while (ok) {
        ssize_t got = pread(source, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t n = pwrite(out, chunk + done, static_cast<size_t>(got - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        offset += got;
    }
    ok = ok && ftruncate(out, offset) == 0 && fsync(out) == 0;
    ok = (close(out) == 0) && ok;
    return ok ? Rewritten : FileTorn;
}

// Finishes an in-place rewrite of target that a crash interrupted, so that
// the file holds the whole new content again; true when there was none or
// it is finished.
bool FinishPendingRewrite(const char* target, const struct stat& file) {
    char pending[PATH_MAX];
    if (!PendingSiblingPath(target, static_cast<uint64_t>(file.st_ino), pending, sizeof pending))
        return false;
    struct stat st;
    int fd = OpenRegularFile(pending, O_RDONLY | O_NOFOLLOW, &st);
    if (fd < 0)
        return errno == ENOENT;
    bool ok = !PendingSiblingTrusted(st, file) || RewriteFrom(fd, target, file) == Rewritten;
    close(fd);
    if (ok) {
        unlink(pending);
        SyncFolderOf(target);
    }
    return ok;
}

// Removes what earlier saves of this file left: temporary files of killed
// saves. (A pending ".new" sibling is named after the file's inode, not its
// name; a save of the file finishes it rather than removing it.)
void RemoveLeftovers(const char* target) {
    char folder[PATH_MAX];
    if (!FolderOf(target, folder, sizeof folder))
        return;
    char prefix[19];
    SiblingPrefix(target + BaseNameOffset(target), prefix);
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    int dirFd = dirfd(dir);
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        size_t length = std::strlen(name);
        if (length == kSiblingNameLength && std::strncmp(name, prefix, 18) == 0 &&
            std::strcmp(name + length - 4, ".tmp") == 0)
            unlinkat(dirFd, name, 0);
    }
    closedir(dir);
}

void Discard(PlatformReplacement* r) {
    if (r->fd >= 0)
        close(r->fd);
    unlink(r->temp);
    std::free(r);
}

} // namespace

PlatformReplacement* PlatformBeginReplacement(const char* path) {
    if (!path)
        return nullptr;
    auto* r = static_cast<PlatformReplacement*>(std::calloc(1, sizeof(PlatformReplacement)));
    if (!r)
        return nullptr;
    r->fd = -1;
    if (!ResolveLinks(path, r->target, sizeof r->target)) {
        std::free(r);
        return nullptr;
    }
    r->exists = stat(r->target, &r->old) == 0;
    bool refused = false;
    if (r->exists) {
        // A rename would replace the file whatever its permissions say, so ask
        // first: a file without any write permission counts as read-only even
        // for a caller (root) whom the system would let write it.
        refused = !S_ISREG(r->old.st_mode) || (r->old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                  faccessat(AT_FDCWD, r->target, W_OK, AT_EACCESS) != 0 ||
                  !FinishPendingRewrite(r->target, r->old);
    } else {
        refused = errno != ENOENT;
    }
    if (refused) {
        std::free(r);
        return nullptr;
    }
    // Under the save lock the usual temporary name is this save's own: a
    // file there is what a killed save left. Only then, or when something
    // keeps the name from being used, is the folder searched for other
    // leftovers, so that a save in a folder of many files stays cheap.
    char usual[PATH_MAX];
    if (!TemporarySiblingPath(r->target, 0, usual, sizeof usual)) {
        std::free(r);
        return nullptr;
    }
    bool killedSave = unlink(usual) == 0;
    bool blocked = !killedSave && errno != ENOENT;
    if (killedSave || blocked)
        RemoveLeftovers(r->target);

    for (int attempt = 0; attempt < 100 && r->fd < 0; ++attempt) {
        if (!TemporarySiblingPath(r->target, attempt, r->temp, sizeof r->temp))
            break;
        // Private while it is written; the old file's rights follow below.
        r->fd = open(r->temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, r->exists ? 0600 : 0666);
        if (r->fd < 0 && errno != EEXIST)
            break;
    }
    if (r->fd < 0) {
        std::free(r);
        return nullptr;
    }
    if (r->exists) {
        r->inPlace = r->old.st_nlink > 1 || !GiveIdentity(r->fd, r->target, r->old);
        if (r->inPlace) {
            // The rewrite needs write access to the file itself; and the
            // sibling, while it stands for the file, should be readable by
            // those who may read the file (where the caller can arrange it).
            struct stat st;
            int probe = OpenRegularFile(r->target, O_WRONLY, &st);
            if (probe < 0) {
                Discard(r);
                return nullptr;
            }
            close(probe);
            if (fchown(r->fd, static_cast<uid_t>(-1), r->old.st_gid) != 0) {
                // Not a member of the file's group: the sibling keeps the caller's.
            }
            // Never writable by others: its bytes go into the file.
            if (fchmod(r->fd, r->old.st_mode & 0644) != 0) {
                // Only the caller may then read the sibling; loads by others read the file.
            }
        }
    }
    return r;
}

int PlatformWriteReplacement(PlatformReplacement* r, const void* data, size_t size) {
    if (!r || r->failed)
        return 1;
    if (!WriteAll(r->fd, static_cast<const unsigned char*>(data), size))
        r->failed = true;
    return r->failed ? 1 : 0;
}

int PlatformCommitReplacement(PlatformReplacement* r) {
    if (!r)
        return 1;
    bool ok = !r->failed && fsync(r->fd) == 0;
    if (!ok) {
        Discard(r);
        return 1;
    }
    if (!r->inPlace) {
        // The name must still hold this save's file: a saver that ignored the
        // lock could have removed it and started its own there.
        struct stat mine, named;
        ok = fstat(r->fd, &mine) == 0 && lstat(r->temp, &named) == 0 && mine.st_ino == named.st_ino &&
             mine.st_dev == named.st_dev;
        ok = (close(r->fd) == 0) && ok;
        r->fd = -1;
        ok = ok && rename(r->temp, r->target) == 0;
        if (!ok) {
            Discard(r);
            return 1;
        }
        SyncFolderOf(r->target);
        std::free(r);
        return 0;
    }
    char pending[PATH_MAX];
    if (!PendingSiblingPath(r->target, static_cast<uint64_t>(r->old.st_ino), pending, sizeof pending) ||
        rename(r->temp, pending) != 0) {
        Discard(r);
        return 1;
    }
    SyncFolderOf(r->target);
    // From here the sibling is the file's content until the rewrite is done;
    // should the rewrite fail part way, it stays for loads and the next save.
    RewriteOutcome outcome = RewriteFrom(r->fd, r->target, r->old);
    close(r->fd);
    if (outcome != FileTorn) {
        unlink(pending);
        SyncFolderOf(r->target);
    }
    std::free(r);
    return outcome == Rewritten ? 0 : 1;
}

void PlatformAbandonReplacement(PlatformReplacement* r) {
    if (r)
        Discard(r);
}
