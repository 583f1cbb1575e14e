// Linux: resolving a path, reading a file, and the helpers that the save
// lock and the save's primitives (save_primitives_posix.cpp) share.
#include "platform/files_posix.h"
#include "platform/platform.h"
#include "platform/steady_read.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

// ---- Resolving a path ----------------------------------------------------------

namespace {

constexpr int kMaxLinks = 40;

int OpenFolderHandle(int at, const char* name) {
    return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The kernel's protected_symlinks rule, for every sticky folder that others
// than its owner may write (everyone, as /tmp, or a group, as a team's
// shared folder): there a link is followed only by its owner or when the
// folder's owner made it. The kernel's rule guards only folders that
// everyone may write, but a team member's link in a team folder would
// steer another member's save just the same.
bool MayFollow(int folder, const struct stat& link) {
    struct stat dir;
    if (fstat(folder, &dir) != 0)
        return false;
    if (!(dir.st_mode & S_ISVTX) || !(dir.st_mode & (S_IWGRP | S_IWOTH)))
        return true;
    return link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Puts the link's text in front of what is left of the path: the walk
// continues from the link's folder (or from the root for an absolute link).
int Splice(int* folder, const char* name, const char* rest, char* work, size_t capacity) {
    char target[PATH_MAX];
    ssize_t n = readlinkat(*folder, name, target, sizeof target - 1);
    if (n < 0)
        return errno;
    target[n] = '\0';
    size_t restLength = std::strlen(rest);
    if (static_cast<size_t>(n) + 1 + restLength + 1 > capacity)
        return ENAMETOOLONG;
    // rest may lie inside work: move it first.
    std::memmove(work + n + 1, rest, restLength + 1);
    std::memcpy(work, target, static_cast<size_t>(n));
    work[n] = restLength ? '/' : '\0';
    if (target[0] == '/') {
        int root = OpenFolderHandle(AT_FDCWD, "/");
        if (root < 0)
            return errno;
        close(*folder);
        *folder = root;
    }
    return 0;
}

// The path's folders opened by the kernel in one call that refuses every
// link on the way (openat2 with RESOLVE_NO_SYMLINKS), and the last name
// looked at: a path without links resolves exactly as the walk below would
// resolve it, in two system calls instead of three for each folder. -1 when
// that cannot tell: a link on the way or at the name, a kernel without
// openat2, a folder part longer than the kernel takes; the walk then
// resolves the path (and gives the error, if any). Otherwise 0 or the
// error of looking at the name, which the walk would give as well.
int ResolveWithoutLinks(const char* path, size_t length, ResolvedPath* resolved) {
    size_t nameOffset = BaseNameOffset(path);
    const char* name = path + nameOffset;
    size_t nameLength = length - nameOffset;
    if (nameLength > NAME_MAX || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return -1;
    int folder;
    if (nameOffset == 0) {
        folder = OpenFolderHandle(AT_FDCWD, ".");
    } else {
        char folderPath[PATH_MAX];
        if (nameOffset >= sizeof folderPath)
            return -1;
        std::memcpy(folderPath, path, nameOffset);
        folderPath[nameOffset] = '\0';
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        folder = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, folderPath, &how, sizeof how));
    }
    if (folder < 0)
        return -1;
    struct stat& st = resolved->look;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        if (error == ENOENT) {
            std::memset(&st, 0, sizeof st);
            error = 0; // a file that does not exist yet
        }
        if (error != 0) {
            close(folder);
            return error;
        }
    } else if (S_ISLNK(st.st_mode)) {
        close(folder); // the walk follows it, or refuses it
        return -1;
    } else if (S_ISDIR(st.st_mode)) {
        close(folder);
        return EISDIR;
    }
    std::memcpy(resolved->name, name, nameLength + 1);
    resolved->folder = folder;
    return 0;
}

} // namespace

int ResolvePath(const char* path, ResolvedPath* resolved) {
    resolved->folder = -1;
    resolved->name[0] = '\0';
    std::memset(&resolved->look, 0, sizeof resolved->look);
    if (!path || !*path)
        return ENOENT;
    size_t length = std::strlen(path);
    if (path[length - 1] == '/')
        return EISDIR;
    int quick = ResolveWithoutLinks(path, length, resolved);
    if (quick >= 0) {
        if (quick != 0)
            resolved->name[0] = '\0';
        return quick;
    }
    // Room for the path and for the text of links spliced into it.
    const size_t capacity = 2 * PATH_MAX;
    char* work = static_cast<char*>(std::malloc(capacity));
    if (!work)
        return ENOMEM;
    if (length + 1 > capacity) {
        std::free(work);
        return ENAMETOOLONG;
    }
    std::memcpy(work, path, length + 1);
    int folder = OpenFolderHandle(AT_FDCWD, path[0] == '/' ? "/" : ".");
    int error = folder < 0 ? errno : 0;
    int links = 0;
    char* cursor = work;
    while (error == 0) {
        while (*cursor == '/')
            ++cursor;
        char* end = std::strchr(cursor, '/');
        size_t n = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        if (n == 0) { // only slashes were left: the path names a folder
            error = EISDIR;
            break;
        }
        if (n > NAME_MAX) {
            error = ENAMETOOLONG;
            break;
        }
        char name[NAME_MAX + 1];
        std::memcpy(name, cursor, n);
        name[n] = '\0';
        const char* rest = end ? end + 1 : cursor + n;
        while (*rest == '/')
            ++rest;
        bool last = *rest == '\0';
        if (!last) {
            // A folder on the way: opened at once when it is one (no link
            // opens with O_NOFOLLOW | O_DIRECTORY); looked at only when not.
            int next = OpenFolderHandle(folder, name);
            if (next >= 0) {
                close(folder);
                folder = next;
                cursor = const_cast<char*>(rest);
                continue;
            }
            if (errno != ENOTDIR) {
                error = errno;
                break;
            }
        }
        struct stat& st = resolved->look;
        if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT && last && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
                error = 0; // a file that does not exist yet
                std::memset(&st, 0, sizeof st);
                std::memcpy(resolved->name, name, n + 1);
                break;
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) {
                error = ELOOP;
                break;
            }
            if (!MayFollow(folder, st)) {
                error = EACCES;
                break;
            }
            error = Splice(&folder, name, rest, work, capacity);
            cursor = work;
            continue;
        }
        if (last) {
            if (S_ISDIR(st.st_mode))
                error = EISDIR;
            else
                std::memcpy(resolved->name, name, n + 1);
            break;
        }
        // Not a folder, or a folder put there since the open failed.
        error = ENOTDIR;
    }
    std::free(work);
    if (error != 0) {
        if (folder >= 0)
            close(folder);
        resolved->name[0] = '\0';
        return error;
    }
    resolved->folder = folder;
    return 0;
}

void ReleaseResolvedPath(ResolvedPath* resolved) {
    if (resolved->folder >= 0)
        close(resolved->folder);
    resolved->folder = -1;
}

size_t BaseNameOffset(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// ---- Sibling names -----------------------------------------------------------------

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

// Sixteen lower-case hexadecimal digits of value at to (every load names
// the pending sibling, so this is written out rather than formatted).
char* WriteHex16(char* to, uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i, value >>= 4)
        to[i] = kDigits[value & 0xF];
    return to + 16;
}

// ".<hash>.<middle><suffix>": 16 hexadecimal digits each, and a suffix of
// four characters.
void SiblingName(uint64_t hash, uint64_t middle, const char* suffix, char name[kSiblingNameLength + 1]) {
    static_assert(kSiblingNameLength == 1 + 16 + 1 + 16 + 4, "the sibling name's parts");
    char* at = name;
    *at++ = '.';
    at = WriteHex16(at, hash);
    *at++ = '.';
    at = WriteHex16(at, middle);
    std::memcpy(at, suffix, 4);
    at[4] = '\0';
}

// The pending sibling's first part: from the file itself, not the name it
// is saved through (see PendingSiblingName).
uint64_t InodeHash(uint64_t inode) {
    return (inode ^ 0x5bd1e9955bd1e995ull) * 1099511628211ull;
}

} // namespace

void SiblingPrefix(const char* baseName, char prefix[19]) {
    prefix[0] = '.';
    WriteHex16(prefix + 1, NameHash(baseName));
    prefix[17] = '.';
    prefix[18] = '\0';
}

void TemporarySiblingName(const char* baseName, int attempt, char name[kSiblingNameLength + 1]) {
    SiblingName(NameHash(baseName), attempt == 0 ? 0 : RandomNumber(), ".tmp", name);
}

void PendingSiblingName(uint64_t inode, char name[kSiblingNameLength + 1]) {
    // Named after the file (its inode), not after the name it is saved
    // through, so that a load or save through any of a hard-linked file's
    // names in this folder finds a rewrite that did not finish.
    SiblingName(InodeHash(inode), inode, ".new", name);
}

// ---- Who may stand for a file --------------------------------------------------------

namespace {

constexpr char kAccessAclName[] = "system.posix_acl_access";

// Whether the user uid belongs to group gid (as its primary group or one of
// its supplementary groups).
bool UserInGroup(uid_t uid, gid_t gid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t bufferSize = size > 0 ? static_cast<size_t>(size) : 16384;
    char* buffer = static_cast<char*>(std::malloc(bufferSize));
    if (!buffer)
        return false;
    struct passwd entry;
    struct passwd* found = nullptr;
    bool member = false;
    if (getpwuid_r(uid, &entry, buffer, bufferSize, &found) == 0 && found) {
        member = found->pw_gid == gid;
        int count = 64;
        for (int attempt = 0; !member && attempt < 4; ++attempt) {
            gid_t* groups = static_cast<gid_t*>(std::malloc(sizeof(gid_t) * static_cast<size_t>(count)));
            if (!groups)
                break;
            int n = count;
            int got = getgrouplist(found->pw_name, found->pw_gid, groups, &n);
            for (int i = 0; got >= 0 && i < n && !member; ++i)
                member = groups[i] == gid;
            std::free(groups);
            if (got >= 0)
                break;
            count = n > count ? n : count * 4;
        }
    }
    std::free(buffer);
    return member;
}

// The access ACL of a file as the kernel keeps it in the attribute
// system.posix_acl_access: a 4-byte version, then entries of a 16-bit tag,
// 16-bit permissions and a 32-bit user or group id, little-endian.
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOther = 0x20;
constexpr uint16_t kAclWrite = 0x02;

uint32_t LittleEndian(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// Whether uid, who is not the file's owner, may write the file by the
// entries of its ACL (the rule of the kernel's access check: a named user
// entry, else the owning group and named groups uid belongs to, each limited
// by the mask, else the others' entry). False for bytes that are no ACL.
bool AclLetsWrite(const unsigned char* acl, size_t size, uid_t uid, const struct stat& file) {
    if (size < 4 || (size - 4) % 8 != 0 || LittleEndian(acl, 4) != kAclVersion)
        return false;
    uint16_t mask = 0x07, other = 0;
    bool namedUser = false, userWrites = false, inAGroup = false, groupWrites = false;
    for (size_t at = 4; at < size; at += 8) {
        uint16_t tag = static_cast<uint16_t>(LittleEndian(acl + at, 2));
        uint16_t perm = static_cast<uint16_t>(LittleEndian(acl + at + 2, 2));
        uint32_t id = LittleEndian(acl + at + 4, 4);
        if (tag == kAclMask)
            mask = perm;
        else if (tag == kAclOther)
            other = perm;
        else if (tag == kAclUser && id == uid) {
            namedUser = true;
            userWrites = (perm & kAclWrite) != 0;
        } else if ((tag == kAclGroupObj && UserInGroup(uid, file.st_gid)) ||
                   (tag == kAclGroup && UserInGroup(uid, static_cast<gid_t>(id)))) {
            inAGroup = true;
            groupWrites = groupWrites || (perm & kAclWrite) != 0;
        } else if (tag != kAclUserObj && tag != kAclUser && tag != kAclGroupObj && tag != kAclGroup) {
            return false;
        }
    }
    if (namedUser)
        return userWrites && (mask & kAclWrite);
    if (inAGroup)
        return groupWrites && (mask & kAclWrite);
    return (other & kAclWrite) != 0;
}

} // namespace

bool UserMayWriteFile(uid_t uid, int fileFd, const struct stat& file) {
    // Root may write any file, and its owner may give herself the right.
    if (uid == 0 || uid == file.st_uid)
        return true;
    unsigned char fixed[4 + 8 * 32];
    unsigned char* acl = fixed;
    ssize_t size = fgetxattr(fileFd, kAccessAclName, fixed, sizeof fixed);
    if (size < 0 && errno == ERANGE) {
        ssize_t need = fgetxattr(fileFd, kAccessAclName, nullptr, 0);
        acl = need > 0 ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(need))) : nullptr;
        size = acl ? fgetxattr(fileFd, kAccessAclName, acl, static_cast<size_t>(need)) : -1;
        if (!acl)
            return false;
    }
    bool writes;
    if (size >= 0)
        writes = AclLetsWrite(acl, static_cast<size_t>(size), uid, file);
    else if (errno == ENODATA || errno == ENOTSUP)
        // No ACL: the mode alone, group bits for a member of the file's group.
        writes = UserInGroup(uid, file.st_gid) ? (file.st_mode & S_IWGRP) != 0 : (file.st_mode & S_IWOTH) != 0;
    else
        writes = false;
    if (acl != fixed)
        std::free(acl);
    return writes;
}

bool PendingSiblingTrusted(const struct stat& sibling, int fileFd, const struct stat& file) {
    if (!S_ISREG(sibling.st_mode) || sibling.st_nlink != 1 || sibling.st_dev != file.st_dev ||
        (sibling.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    // The sibling's group says nothing (a setgid folder gives every new file
    // its own group): only its owner counts.
    return UserMayWriteFile(sibling.st_uid, fileFd, file);
}

// ---- Opening and syncing -----------------------------------------------------------

int OpenRegularAt(int folder, const char* name, int flags, struct stat* st) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
    // Something that is no regular file is refused before it is opened, so a
    // device never sees an open by the module.
    struct stat look;
    if (fstatat(folder, name, &look, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(look.st_mode)) {
        errno = S_ISLNK(look.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    int fd = openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool SyncFolder(int folder) {
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL; // EINVAL: a file system that cannot sync a folder
    close(fd);
    return ok;
}

// ---- Reading -----------------------------------------------------------------

struct PlatformFile {
    int fd;               // -1 for a file read whole into bytes
    long long size;
    off_t offset;         // read with pread, so a descriptor shared with a save lock keeps its own place
    unsigned char* bytes; // the file as a load read it whole, or null
};

PlatformFile* NewPlatformFile(int fd, long long size, off_t offset) {
    auto* handle = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!handle) {
        close(fd);
        return nullptr;
    }
    handle->fd = fd;
    handle->size = size;
    handle->offset = offset;
    handle->bytes = nullptr;
    return handle;
}

namespace {

PlatformFile* NewPlatformFileInMemory(unsigned char* bytes, size_t size) {
    auto* handle = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
    if (!handle) {
        std::free(bytes);
        return nullptr;
    }
    handle->fd = -1;
    handle->size = static_cast<long long>(size);
    handle->offset = 0;
    handle->bytes = bytes;
    return handle;
}

} // namespace

// ---- The journal of an in-place rewrite ------------------------------------------

bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t got = pread(fd, at, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

namespace {

// What tells this file from a later one that gets its inode number: its
// birth time and its inode generation, where the file system keeps them
// (zeros where not). 16 bytes: seconds (64 bits), nanoseconds and
// generation (32 bits each), in the machine's order.
void FileBirth(int fd, unsigned char birth[16]) {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0, generation = 0;
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        seconds = sx.stx_btime.tv_sec;
        nanoseconds = sx.stx_btime.tv_nsec;
    }
    int version = 0;
    if (ioctl(fd, FS_IOC_GETVERSION, &version) == 0)
        generation = static_cast<uint32_t>(version);
    std::memcpy(birth, &seconds, 8);
    std::memcpy(birth + 8, &nanoseconds, 4);
    std::memcpy(birth + 12, &generation, 4);
}

JournalBinding BindingOf(int fd, const struct stat& file, uint64_t oldSize, uint64_t newSize) {
    JournalBinding binding;
    binding.volume = static_cast<uint64_t>(file.st_dev);
    binding.number = static_cast<uint64_t>(file.st_ino);
    binding.oldSize = oldSize;
    binding.newSize = newSize;
    FileBirth(fd, binding.birth);
    return binding;
}


// Whether the journal (status st) fits the file as it is now.
bool JournalFits(int journal, const struct stat& st, int fileFd, const struct stat& file, off_t* newOffset,
                 uint64_t* newSize) {
    unsigned char header[kJournalHeaderSize];
    JournalBinding found;
    if (!ReadAt(journal, header, sizeof header, 0) || !ReadJournalHeader(header, &found))
        return false;
    JournalBinding self = BindingOf(fileFd, file, 0, 0);
    // Another birth time or generation: a later file that reuses the inode number.
    if (!JournalNamesTheFile(found, self, static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(file.st_size)))
        return false;
    uint64_t oldSize = found.oldSize, size = found.newSize;
    size_t fileSize = static_cast<size_t>(file.st_size);
    size_t total = fileSize + static_cast<size_t>(oldSize + size);
    auto* bytes = static_cast<unsigned char*>(std::malloc(total ? total : 1));
    bool fits = bytes && ReadAt(fileFd, bytes, fileSize, 0) &&
                ReadAt(journal, bytes + fileSize, static_cast<size_t>(oldSize + size), kJournalHeaderSize) &&
                TornByTheRewrite(bytes, fileSize, bytes + fileSize, static_cast<size_t>(oldSize),
                                 bytes + fileSize + oldSize, static_cast<size_t>(size));
    std::free(bytes);
    if (fits) {
        *newOffset = static_cast<off_t>(kJournalHeaderSize + oldSize);
        *newSize = size;
    }
    return fits;
}

} // namespace

void MakeJournalHeader(int fileFd, const struct stat& file, uint64_t oldSize, uint64_t newSize,
                       unsigned char header[kJournalHeaderSize]) {
    WriteJournalHeader(BindingOf(fileFd, file, oldSize, newSize), header);
}

JournalState OpenPendingJournal(int folder, int fileFd, const struct stat& file, int* journal, off_t* newOffset,
                                uint64_t* newSize) {
    *journal = -1;
    char name[kSiblingNameLength + 1];
    PendingSiblingName(static_cast<uint64_t>(file.st_ino), name);
    struct stat st;
    int fd = OpenRegularAt(folder, name, O_RDONLY, &st);
    if (fd < 0)
        return NoJournal;
    if (!PendingSiblingTrusted(st, fileFd, file)) {
        close(fd);
        return NoJournal;
    }
    if (!JournalFits(fd, st, fileFd, file, newOffset, newSize)) {
        close(fd);
        return JournalStale;
    }
    *journal = fd;
    return JournalStands;
}

namespace {

// The file's bytes up to its end, which may lie before or after the size st
// shows (the file changed meanwhile; the caller compares). A read that
// stops short once it has all the bytes st shows is the end: the caller's
// look at the file afterwards tells whether it grew. Null when they cannot
// be read or held.
unsigned char* ReadWholeFile(int fd, const struct stat& st, size_t* length) {
    size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    size_t capacity = expected + 1;
    auto* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    size_t done = 0;
    while (bytes) {
        if (done == capacity) {
            // Grown since: read on, so the caller sees the change.
            auto* bigger = static_cast<unsigned char*>(std::realloc(bytes, capacity * 2));
            if (!bigger)
                break;
            bytes = bigger;
            capacity *= 2;
        }
        size_t want = capacity - done;
        ssize_t got = pread(fd, bytes + done, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        done += static_cast<size_t>(got);
        if (got == 0 || (static_cast<size_t>(got) < want && done >= expected)) {
            *length = done;
            return bytes;
        }
    }
    std::free(bytes);
    return nullptr;
}

// Not the change time: renaming, linking or unlinking any other name of the
// file changes it, which whoever may write one of its folders can do at
// will; every write of the content changes the modification time.
bool SameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

namespace {

// A load's file for ReadSteadily (steady_read.h): its descriptor, the folder
// it was found in and its state when the read began.
struct LoadedFile {
    int fd;
    int folder;
    struct stat before;
    struct stat after; // the look after the read

    bool LookAgain(int attempt) {
        struct timespec pause = {0, 1000000L * attempt};
        nanosleep(&pause, nullptr);
        return fstat(fd, &before) == 0;
    }
    unsigned char* ReadWhole(size_t* length) {
        return InjectedFault("read file") ? nullptr : ReadWholeFile(fd, before, length);
    }
    AfterTheRead LookAfterRead(size_t length) {
        if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode))
            return AfterTheRead::NoLongerAFile; // something was put at the name since the walk
        bool same = SameState(before, after) && static_cast<off_t>(length) == after.st_size;
        return same ? AfterTheRead::Unchanged : AfterTheRead::Changed;
    }
    JournalState OpenJournal(PlatformFile** file) {
        int journal = -1;
        off_t offset = 0;
        uint64_t size = 0;
        JournalState state = OpenPendingJournal(folder, fd, after, &journal, &offset, &size);
        if (state == JournalStands)
            *file = NewPlatformFile(journal, static_cast<long long>(size), offset);
        return state;
    }
    PlatformFile* InMemory(unsigned char* bytes, size_t length) {
        return NewPlatformFileInMemory(bytes, length);
    }
};

} // namespace

PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file) {
    *file = nullptr;
    ResolvedPath at;
    int error = ResolvePath(path, &at);
    if (error != 0)
        return (error == ENOENT || error == ENOTDIR) ? PlatformNotFound : PlatformOpenFailed;
    // The walk has looked at the name: only a regular file is opened, so a
    // device never sees an open by a load. O_NONBLOCK keeps a FIFO put there
    // since from blocking the open; a regular file's reads ignore it, so it
    // stays set.
    int fd = -1;
    if (at.look.st_mode == 0)
        error = ENOENT;
    else if (!S_ISREG(at.look.st_mode))
        error = EINVAL;
    else if ((fd = openat(at.folder, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0)
        error = errno;
    if (fd < 0) {
        ReleaseResolvedPath(&at);
        return error == ENOENT ? PlatformNotFound : PlatformOpenFailed;
    }
    // Read whole and looked at after the read, as steady_read.h says; the
    // state before is the walk's look at the name.
    LoadedFile loaded{fd, at.folder, at.look, {}};
    PlatformOpenResult result = ReadSteadily(loaded, file);
    close(fd);
    ReleaseResolvedPath(&at);
    return result;
}

long PlatformRead(PlatformFile* file, void* buffer, size_t capacity) {
    if (file->bytes) {
        size_t left = static_cast<size_t>(file->size - file->offset);
        size_t n = capacity < left ? capacity : left;
        std::memcpy(buffer, file->bytes + file->offset, n);
        file->offset += static_cast<off_t>(n);
        return static_cast<long>(n);
    }
    for (;;) {
        ssize_t got = pread(file->fd, buffer, capacity, file->offset);
        if (got >= 0) {
            file->offset += got;
            return static_cast<long>(got);
        }
        if (errno != EINTR)
            return -1;
    }
}

const unsigned char* PlatformTakeHeldBytes(PlatformFile* file, size_t* size) {
    if (!file->bytes)
        return nullptr;
    *size = static_cast<size_t>(file->size - file->offset);
    const unsigned char* held = file->bytes + file->offset;
    file->offset = static_cast<off_t>(file->size);
    return held;
}

long long PlatformFileSize(PlatformFile* file) {
    return file->size;
}

void PlatformClose(PlatformFile* file) {
    if (!file)
        return;
    if (file->fd >= 0)
        close(file->fd);
    std::free(file->bytes);
    std::free(file);
}
