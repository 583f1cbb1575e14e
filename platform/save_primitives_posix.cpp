// Linux: the operations a save's transaction (save_transaction.cpp) is
// written over, on what the save lock opened (save_lock_posix.cpp): the
// folder's handle, the file's name in it and the file's own descriptor. A
// rename within that folder can only ever replace an entry of that folder,
// and the file read is the file replaced.
//
// What is Linux's own:
//   - the temporary file is created private (0600) and then given the old
//     file's owner, group, ACL, extended attributes, mode and attribute
//     flags before anything is written to it; where one of them cannot be
//     given the file is rewritten in place, and the journal gets the file's
//     read rights only (its owner where the caller may give it, the mode
//     without write bits for others, its ACL);
//   - a save may go on without the lock when only readers' locks are in
//     the way: it commits by exchange (renameat2 RENAME_EXCHANGE) and checks
//     that what it put aside is the file that was read, and two such saves'
//     in-place rewrites take turns at the journal's name (each journal is
//     write-locked while its save runs);
//   - a file that is a mount point of its own cannot be renamed over
//     (EBUSY) and is rewritten in place instead.
#include "platform/files_posix.h"
#include "platform/platform.h"
#include "platform/save_primitives.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

struct SaveTemporary {
    PlatformSaveLock* lock;
    char temp[kSiblingNameLength + 1];    // its temporary name
    char journal[kSiblingNameLength + 1]; // the journal's name, once it has it
    bool named;                           // whether it is at the journal's name now
    bool hasTurn;                         // a save without the lock: its turn is at the journal's name
    int turn;                             // that turn's file, while it has it
    bool asideToRemove;                   // the old file, put aside at the temporary name by the exchange
    bool noTurns;                         // the file system has no locks that would show a turn held
    bool exists;                          // whether the file existed when the lock was taken
    int fd;                               // open for reading and writing; -1 before it is created
};

namespace {

int Fd(SaveHandle h) {
    return static_cast<int>(h.os);
}

SaveHandle Handle(int fd) {
    return SaveHandle{fd};
}

// The operations below first ask the test seam (InjectedFault), by name.
int Fsync(int fd, const char* operation) {
    return InjectedFault(operation) ? -1 : fsync(fd);
}

int Fchown(int fd, uid_t uid, gid_t gid) {
    return InjectedFault("fchown") ? -1 : fchown(fd, uid, gid);
}

int Fchmod(int fd, mode_t mode) {
    return InjectedFault("fchmod") ? -1 : fchmod(fd, mode);
}

int Fsetxattr(int fd, const char* name, const void* value, size_t size) {
    return InjectedFault("fsetxattr") ? -1 : fsetxattr(fd, name, value, size, 0);
}

int UnlinkAt(int folder, const char* name, const char* operation) {
    return InjectedFault(operation) ? -1 : unlinkat(folder, name, 0);
}

int RenameAt(int folder, const char* from, const char* to, const char* operation) {
    return InjectedFault(operation) ? -1 : renameat(folder, from, folder, to);
}

// ---- Extended attributes (ACLs are the attribute system.posix_acl_access) --

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The names of the attributes of the file fd, as flistxattr gives them;
// false when they cannot be listed. A file system without attributes has
// none.
bool ListAttributes(int fd, char** names, ssize_t* length) {
    *names = nullptr;
    *length = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t n = flistxattr(fd, nullptr, 0);
        if (n < 0)
            return errno == ENOTSUP;
        if (n == 0)
            return true;
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
        if (!buffer)
            return false;
        ssize_t got = flistxattr(fd, buffer, static_cast<size_t>(n));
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

// The value of the attribute name of fd, in a buffer of the size the
// attribute has (std::malloc; *size its length); nullptr with errno set
// when there is none or it cannot be read. The size is asked for once; an
// attribute that grows in between is asked for again.
unsigned char* ReadAttribute(int fd, const char* name, ssize_t* size) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t n = fgetxattr(fd, name, nullptr, 0);
        if (n < 0)
            return nullptr;
        auto* value = static_cast<unsigned char*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
        if (!value) {
            errno = ENOMEM;
            return nullptr;
        }
        ssize_t got = fgetxattr(fd, name, value, static_cast<size_t>(n));
        if (got >= 0) {
            *size = got;
            return value;
        }
        int error = errno;
        std::free(value);
        errno = error;
        if (error != ERANGE)
            return nullptr;
    }
    return nullptr;
}

// Copies one attribute; *missing tells that from has no such attribute.
bool CopyAttribute(int from, int to, const char* name, bool* missing = nullptr) {
    if (missing)
        *missing = false;
    ssize_t size = 0;
    unsigned char* value = ReadAttribute(from, name, &size);
    if (!value) {
        if (missing)
            *missing = errno == ENODATA || errno == ENOTSUP;
        return false;
    }
    bool ok = Fsetxattr(to, name, value, static_cast<size_t>(size)) == 0;
    std::free(value);
    return ok;
}

// Drops an ACL that the folder's default ACL gave the new file.
bool DropInheritedAcl(int to) {
    return (InjectedFault("fremovexattr") ? -1 : fremovexattr(to, kAccessAcl)) == 0 || errno == ENODATA ||
           errno == ENOTSUP;
}

// Gives the temporary file exactly the attributes of the old file: copies
// each, and drops an ACL that the folder's default ACL gave the new file
// where the old file had none.
bool CopyAttributes(int from, int to) {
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
    return ok && (hasAcl || DropInheritedAcl(to));
}

// Gives the temporary file the old file's attribute flags (those chattr
// sets, such as no-dump), which a rename would otherwise drop; false when
// one of them cannot be given. A file system without such flags has none.
bool CopyFlags(int from, int to) {
    int old = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
    int now = 0;
    if (ioctl(to, FS_IOC_GETFLAGS, &now) != 0)
        return false;
    int wanted = old & FS_FL_USER_MODIFIABLE;
    if ((now & FS_FL_USER_MODIFIABLE) == wanted)
        return true;
    int flags = (now & ~FS_FL_USER_MODIFIABLE) | wanted;
    return !InjectedFault("set flags") && ioctl(to, FS_IOC_SETFLAGS, &flags) == 0;
}

// Whether the temporary file now stands for the old one in every respect
// that decides who may use it. It was created private (0600, the saver's):
// the owner and group come first (a private file grants the group
// nothing), then the ACL, which sets the mode's permission bits with it, so
// the temporary file never lets anyone open it whom the file's ACL keeps
// out; then the mode, for the set-id bits that a change of owner clears.
bool GiveIdentity(int fd, int file, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && Fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return CopyAttributes(file, fd) && Fchmod(fd, old.st_mode & 07777) == 0 && CopyFlags(file, fd);
}

// Gives fd the file's access ACL with every write right taken out but its
// owner's; *missing tells that the file has none.
// groupGiven: the copy has the file's group; where it has another (the
// saver is no member of the file's group, and a setgid folder or her own
// group gave it one), the owning group's entry grants nothing, since it
// would grant it to that other group.
bool CopyAclForReading(int file, int fd, bool* missing, bool groupGiven) {
    *missing = false;
    ssize_t size = 0;
    unsigned char* acl = ReadAttribute(file, kAccessAcl, &size);
    if (!acl) {
        *missing = errno == ENODATA || errno == ENOTSUP;
        return false;
    }
    if (size < 4 || (size - 4) % 8 != 0) {
        std::free(acl);
        return false;
    }
    for (ssize_t at = 4; at < size; at += 8) {
        bool owner = acl[at] == 0x01 && acl[at + 1] == 0; // user_obj (little-endian tag)
        bool owningGroup = acl[at] == 0x04 && acl[at + 1] == 0; // group_obj
        if (owningGroup && !groupGiven)
            acl[at + 2] = acl[at + 3] = 0;
        else if (!owner)
            acl[at + 2] &= static_cast<unsigned char>(~0x02); // the write bit of the permissions
    }
    bool given = Fsetxattr(fd, kAccessAcl, acl, static_cast<size_t>(size)) == 0;
    std::free(acl);
    return given;
}
struct AclEntry {
    uint16_t tag, perm;
    uint32_t id;
};

// GiveOwnerReadingAcl's entries from the file's ACL raw (nullptr: none, the
// mode stands for it), written to out; *outSize its length.
bool AclForOwnerReading(const unsigned char* raw, ssize_t size, const struct stat& old, bool groupGiven,
                        AclEntry* entries, unsigned char* out, mode_t* groupBits, ssize_t* outSize) {
    using Entry = AclEntry;
    constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
    constexpr uint32_t kNoId = 0xFFFFFFFFu;
    size_t count = 0;
    if (raw && size >= 4 && (size - 4) % 8 == 0) {
        for (ssize_t at = 4; at < size; at += 8, ++count) {
            std::memcpy(&entries[count].tag, raw + at, 2);
            std::memcpy(&entries[count].perm, raw + at + 2, 2);
            std::memcpy(&entries[count].id, raw + at + 4, 4);
        }
    } else if (!raw) {
        entries[count++] = {kUserObj, static_cast<uint16_t>((old.st_mode >> 6) & 7), kNoId};
        entries[count++] = {kGroupObj, static_cast<uint16_t>((old.st_mode >> 3) & 7), kNoId};
        entries[count++] = {kOther, static_cast<uint16_t>(old.st_mode & 7), kNoId};
    } else {
        return false;
    }
    uint16_t oldMask = 7;
    for (size_t i = 0; i < count; ++i)
        if (entries[i].tag == kMask)
            oldMask = entries[i].perm;
    bool ownerListed = false;
    for (size_t i = 0; i < count; ++i) {
        Entry& e = entries[i];
        if (e.tag != kUserObj)
            e.perm &= static_cast<uint16_t>(~2u);
        if (e.tag == kGroupObj && !groupGiven)
            e.perm = 0;
        if (e.tag == kUser || e.tag == kGroupObj || e.tag == kGroup)
            e.perm &= oldMask; // explicit, as the mask is raised below
        if (e.tag == kUser && e.id == static_cast<uint32_t>(old.st_uid)) {
            e.perm |= 4;
            ownerListed = true;
        }
    }
    if (!ownerListed)
        entries[count++] = {kUser, 4, static_cast<uint32_t>(old.st_uid)};
    uint16_t mask = 0;
    bool hasMask = false;
    for (size_t i = 0; i < count; ++i)
        if (entries[i].tag == kUser || entries[i].tag == kGroupObj || entries[i].tag == kGroup)
            mask |= entries[i].perm;
    for (size_t i = 0; i < count; ++i)
        if (entries[i].tag == kMask) {
            entries[i].perm = mask;
            hasMask = true;
        }
    if (!hasMask)
        entries[count++] = {kMask, mask, kNoId};
    // The order the system asks for: by tag, then by id.
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && (entries[j].tag < entries[j - 1].tag ||
                                     (entries[j].tag == entries[j - 1].tag && entries[j].id < entries[j - 1].id));
             --j) {
            Entry swap = entries[j];
            entries[j] = entries[j - 1];
            entries[j - 1] = swap;
        }
    uint32_t version = 2;
    std::memcpy(out, &version, 4);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + 4 + 8 * i, &entries[i].tag, 2);
        std::memcpy(out + 4 + 8 * i + 2, &entries[i].perm, 2);
        std::memcpy(out + 4 + 8 * i + 4, &entries[i].id, 4);
    }
    *groupBits = static_cast<mode_t>(mask & 4) << 3;
    *outSize = static_cast<ssize_t>(4 + 8 * count);
    return true;
}

// An ACL for a journal whose owner is the saver, not the file's owner (she
// writes through the ACL): the file's entries (or its mode's) without write
// rights, the owning group's entry empty where the group is another, and a
// named entry that lets the file's owner read it, so that her loads read it
// after a crash. The named entries' rights stay within the file's mask.
// Fills *groupBits with the mask, for the mode.
bool GiveOwnerReadingAcl(int file, int fd, const struct stat& old, bool groupGiven, mode_t* groupBits) {
    using Entry = AclEntry;
    ssize_t size = -1;
    unsigned char* raw = ReadAttribute(file, kAccessAcl, &size);
    if (!raw && errno != ENODATA && errno != ENOTSUP)
        return false;
    // The file's entries, or the mode's three, and room for the owner's
    // named entry and a mask.
    size_t room = (raw && size >= 4 ? static_cast<size_t>(size - 4) / 8 : 3) + 2;
    auto* entries = static_cast<Entry*>(std::malloc(room * sizeof(Entry)));
    auto* out = static_cast<unsigned char*>(std::malloc(4 + 8 * room));
    bool ok = entries && out && AclForOwnerReading(raw, size, old, groupGiven, entries, out, groupBits, &size) &&
              Fsetxattr(fd, kAccessAcl, out, static_cast<size_t>(size)) == 0;
    std::free(raw);
    std::free(entries);
    std::free(out);
    return ok;
}

void GiveReadRights(int fd, int file, const struct stat& old) {
    if (Fchown(fd, old.st_uid, old.st_gid) != 0 && Fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a member of the file's group: the sibling keeps the caller's.
    }
    struct stat now;
    bool known = fstat(fd, &now) == 0;
    bool groupGiven = known && now.st_gid == old.st_gid;
    bool ownerGiven = known && now.st_uid == old.st_uid;
    bool ok;
    mode_t mode;
    if (!ownerGiven) {
        // The file's owner is "other" to this journal: a named entry lets her read it.
        mode_t groupBits = 0;
        ok = GiveOwnerReadingAcl(file, fd, old, groupGiven, &groupBits);
        mode = (old.st_mode & 0604) | groupBits;
    } else {
        bool missing = false;
        bool acl = CopyAclForReading(file, fd, &missing, groupGiven);
        ok = acl || (missing && DropInheritedAcl(fd));
        // The group's bits are the ACL's mask where there is one; without one
        // they would let the wrong group read.
        mode = old.st_mode & ((acl || groupGiven) ? 0644 : 0604);
    }
    ok = ok && Fchmod(fd, mode) == 0;
    if (!ok && fchmod(fd, 0600) != 0) {
        // Created 0600 or by the umask of a new file: nothing more to take away.
    }
}

// Whether a save holds its write lock on the open journal or turn (only
// someone who opened it for writing can; readers' locks never count).
bool WriteLockedByItsSave(int fd) {
    struct flock probe{};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Whether name has the form of a journal's name: ".", 16 hex digits, ".",
// 16 hex digits, ".new" (only such names are swept for dead turns).
bool IsJournalName(const char* name, size_t length) {
    if (length != kSiblingNameLength || name[0] != '.' || name[17] != '.' || std::strcmp(name + 34, ".new") != 0)
        return false;
    for (size_t i = 1; i < 34; ++i)
        if (i != 17 && !((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false; // SiblingName writes lower-case hex
    return true;
}

// Whether name still gives the file open as st, with a link left (asked
// while the caller holds it open, so its inode cannot go to another file;
// a file being removed just now may still show at its name for an instant,
// with no link).
bool StillAtName(int folder, const char* name, const struct stat& st) {
    struct stat named;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
           named.st_ino == st.st_ino && named.st_nlink > 0;
}

// A turn that a save killed after its exchange left at the journal's name
// of the file it replaced: empty (no journal is), of the file's owner or of
// this saver, and held by no running save. Nothing looks for it by that
// name again.
bool DeadTurnAt(int folder, const char* name, uid_t owner) {
    struct stat st;
    int fd = OpenRegularAt(folder, name, O_RDONLY, &st);
    if (fd < 0)
        return false;
    bool dead = st.st_size == 0 && (st.st_uid == owner || st.st_uid == geteuid()) && !WriteLockedByItsSave(fd) &&
                StillAtName(folder, name, st);
    close(fd);
    return dead;
}

// Removes what earlier saves of this file left: temporary files of killed
// saves, and the turns of saves killed after their exchange. (A pending
// ".new" journal is named after the file's inode, not its name; a save of
// the file finishes it rather than removing it.)
void RemoveLeftovers(int folder, const char* baseName, uid_t owner) {
    char prefix[19];
    SiblingPrefix(baseName, prefix);
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        size_t length = std::strlen(name);
        if (length != kSiblingNameLength)
            continue;
        if (std::strncmp(name, prefix, 18) == 0 && std::strcmp(name + length - 4, ".tmp") == 0)
            unlinkat(folder, name, 0);
        else if (IsJournalName(name, length) && DeadTurnAt(folder, name, owner))
            unlinkat(folder, name, 0);
    }
    closedir(dir);
}

// The name still refers to the file that was read, and nothing changed it
// since: a save that could not lock (a reader's lock was in the way), or a
// writer who ignores the lock, cannot make this save replace other content.
// (Not the change time: a rename of another of the file's names changes it,
// and anyone who may write one of its folders can do that at will.)
bool StillTheFileRead(const PlatformSaveLock* lock) {
    struct stat named, now;
    const struct stat& read = lock->file;
    return fstatat(lock->at.folder, lock->at.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == read.st_dev && named.st_ino == read.st_ino && fstat(lock->fd, &now) == 0 &&
           now.st_size == read.st_size && now.st_mtim.tv_sec == read.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

const char* NameOf(const SaveTemporary* t) {
    return t->named ? t->journal : t->temp;
}

// Renames from to to in the folder only where to is free (EEXIST where it
// is not). A file system without RENAME_NOREPLACE gets a hard link, which
// is made only where the name is free too, and from removed.
int RenameWhereFree(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (linkat(folder, from, folder, to, 0) != 0)
        return -1;
    unlinkat(folder, from, 0);
    return 0;
}

// Puts a new file at a name that was free: only while it is still free.
int CreateAt(SaveTemporary* t) {
    if (InjectedFault("rename"))
        return PlatformCommitFailed;
    if (RenameWhereFree(t->lock->at.folder, t->temp, t->lock->at.name) == 0)
        return PlatformCommitted;
    return errno == EEXIST ? PlatformCommitFileAppeared : PlatformCommitFailed;
}

// The commit of a file that exists: the new file and the file at the name
// trade places in one step, and the file put aside must be the one that
// was read, unchanged (its ctime changes with the exchange; its size and
// modification time do not). Another save that replaced the file in
// between (one that held no lock) is undone again by a second exchange,
// and this save starts again from what that one wrote. A file system
// without RENAME_EXCHANGE gets the plain rename after the same-file check.
//
// A file that is a mount point of its own (a single file bind-mounted, as a
// container's volume of one file is) cannot be renamed over: EBUSY, and the
// file is rewritten in place instead.
int ExchangeIfStillTheFileRead(SaveTemporary* t) {
    int folder = t->lock->at.folder;
    const char* name = t->lock->at.name;
    if (InjectedFault("rename") || renameat2(folder, t->temp, folder, name, RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) // the file or this save's own removed meanwhile
            return PlatformCommitFileAppeared;
        if (errno == EBUSY)
            return kCommitInPlaceInstead;
        if (errno != EINVAL && errno != ENOSYS)
            return PlatformCommitFailed;
        if (renameat(folder, t->temp, folder, name) == 0)
            return PlatformCommitted;
        return errno == EBUSY ? kCommitInPlaceInstead : PlatformCommitFailed;
    }
    struct stat aside;
    const struct stat& read = t->lock->file;
    bool same = fstatat(folder, t->temp, &aside, AT_SYMLINK_NOFOLLOW) == 0 && aside.st_dev == read.st_dev &&
                aside.st_ino == read.st_ino && aside.st_size == read.st_size &&
                aside.st_mtim.tv_sec == read.st_mtim.tv_sec && aside.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
    if (same) {
        t->asideToRemove = true; // the old file, removed once the turn is given up
        return PlatformCommitted;
    }
    // Another save's content, put aside: back to the name, by exchange or
    // else by a plain rename over this save's (which starts again anyway).
    if ((InjectedFault("exchange back") ? -1 : renameat2(folder, t->temp, folder, name, RENAME_EXCHANGE)) == 0)
        return PlatformCommitFileAppeared;
    if (RenameAt(folder, t->temp, name, "rename back") == 0)
        return PlatformCommitFileAppeared;
    // Neither: this save's content stays at the name, which is what every
    // load reads now, and so what this save reports; the other save's file
    // is removed, since no later save would take it for one of its own.
    unlinkat(folder, t->temp, 0);
    return PlatformCommitted;
}

// What holds the journal's name when this save cannot take it. A running
// save's journal or turn is write-locked before it is put at the name and
// removed before its lock is let go, so a trusted file seen unlocked while
// it is still at the name (the open descriptor keeps its inode from being
// given to another file) is a dead save's; one seen unlocked and then gone
// was a save's that finished just now.
enum JournalNameHolder { HolderGone, HolderRunningSave, HolderOther };

JournalNameHolder WhatHoldsJournalName(const SaveTemporary* t) {
    int folder = t->lock->at.folder;
    struct stat st;
    int fd = OpenRegularAt(folder, t->journal, O_RDONLY, &st);
    if (fd < 0)
        return errno == ENOENT ? HolderGone : HolderOther; // a folder, a link, one she may not read
    bool running = PendingSiblingTrusted(st, t->lock->fd, t->lock->file) && WriteLockedByItsSave(fd);
    bool stayed = StillAtName(folder, t->journal, st);
    close(fd);
    if (running)
        return HolderRunningSave;
    return stayed ? HolderOther : HolderGone;
}

// Takes the journal's name for this save by take (which acts only where the
// name is free), taking turns with other saves of the file there: another
// running save's journal or turn (it holds a write lock on what it put
// there) is waited for, up to a second, and once it is gone (or after that
// second) this save starts again from what that save wrote. Anything else
// at the name (a killed save's journal that this caller may not remove,
// something planted there) blocks it.
JournalName TakeTurnAtJournalName(SaveTemporary* t, bool (*take)(SaveTemporary*)) {
    int folder = t->lock->at.folder;
    constexpr long kWaitMilliseconds = 1000;
    for (long waited = 0;; ++waited) {
        if (take(t))
            return JournalNameMine;
        if (errno != EEXIST || waited >= 10 * kWaitMilliseconds)
            return JournalNameBlocked;
        JournalNameHolder holder = WhatHoldsJournalName(t);
        if (holder == HolderGone)
            continue; // let go just now: try again
        if (holder == HolderOther)
            return JournalNameBlocked;
        // Still running after a second (a busy machine): never alongside
        // it; this save starts again, within its own deadline.
        if (waited >= kWaitMilliseconds)
            return JournalNameStartAgain;
        struct timespec pause = {0, 1000000L};
        nanosleep(&pause, nullptr);
        struct stat there;
        if (fstatat(folder, t->journal, &there, AT_SYMLINK_NOFOLLOW) != 0)
            return JournalNameStartAgain; // gone: that save is done, and this one starts again from it
    }
}

// Renames the temporary file to the journal's name, only where that is free.
bool RenameToJournalName(SaveTemporary* t) {
    return !InjectedFault("rename pending") && RenameWhereFree(t->lock->at.folder, t->temp, t->journal) == 0;
}

JournalName TakeJournalName(SaveTemporary* t) {
    return TakeTurnAtJournalName(t, RenameToJournalName);
}

} // namespace

// ---- The locked file ---------------------------------------------------------------

bool LockedFileExists(const PlatformSaveLock* lock) {
    return lock->fd >= 0;
}

bool LockHeld(const PlatformSaveLock* lock) {
    return lock->locked;
}

bool LockedFileReadOnly(const PlatformSaveLock* lock) {
    return (lock->file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool LockedFileHasOtherNames(const PlatformSaveLock* lock) {
    return lock->file.st_nlink > 1;
}

uint64_t LockedFileSize(const PlatformSaveLock* lock) {
    return lock->file.st_size > 0 ? static_cast<uint64_t>(lock->file.st_size) : 0;
}

SaveHandle LockedFileHandle(const PlatformSaveLock* lock) {
    return Handle(lock->fd);
}

void LockedFileJournalHeader(const PlatformSaveLock* lock, uint64_t oldSize, uint64_t newSize,
                             unsigned char header[kJournalHeaderSize]) {
    MakeJournalHeader(lock->fd, lock->file, oldSize, newSize, header);
}

bool NameStillTheFileRead(const PlatformSaveLock* lock) {
    return StillTheFileRead(lock);
}

bool RefreshLockedFile(PlatformSaveLock* lock) {
    return fstat(lock->fd, &lock->file) == 0;
}

void SyncFolderOf(const PlatformSaveLock* lock) {
    SyncFolder(lock->at.folder);
}

void MarkLockedFileChanged(const PlatformSaveLock* lock) {
    const struct timespec& read = lock->file.st_mtim;
    for (int tries = 0; tries < 100; ++tries) {
        struct stat now;
        if (fstat(lock->fd, &now) != 0 || now.st_mtim.tv_sec != read.tv_sec || now.st_mtim.tv_nsec != read.tv_nsec)
            return;
        // Still the tick of the write before: the time again once the clock
        // has moved on (setting it to now is what anyone who may write the
        // file may do).
        struct timespec pause = {0, 1000000L};
        nanosleep(&pause, nullptr);
        futimens(lock->fd, nullptr);
    }
}

// ---- Reading and writing an open file --------------------------------------------------

bool ReadExactlyAt(SaveHandle file, void* buffer, size_t size, uint64_t offset) {
    return ReadAt(Fd(file), buffer, size, static_cast<off_t>(offset));
}

bool WriteAllAt(SaveHandle file, const void* data, size_t size, uint64_t offset, const char* operation) {
    auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = InjectedFault(operation) ? -1 : pwrite(Fd(file), at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool SizeOf(SaveHandle file, uint64_t* size) {
    struct stat st;
    if (fstat(Fd(file), &st) != 0 || st.st_size < 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool Reserve(SaveHandle file, uint64_t, uint64_t size, bool* grown) {
    *grown = false; // FALLOC_FL_KEEP_SIZE: the blocks, not the length
    return (!InjectedFault("fallocate") && fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) ||
           errno == EOPNOTSUPP || errno == ENOSYS;
}

bool CutAt(SaveHandle file, uint64_t size, const char* operation) {
    return !InjectedFault(operation) && ftruncate(Fd(file), static_cast<off_t>(size)) == 0;
}

bool Flush(SaveHandle file, const char* operation) {
    return Fsync(Fd(file), operation) == 0;
}

// ---- The temporary file ------------------------------------------------------------------

const size_t kSaveTemporarySize = sizeof(SaveTemporary);

SaveTemporary* StartTemporary(PlatformSaveLock* lock, void* storage) {
    auto* t = static_cast<SaveTemporary*>(storage);
    t->lock = lock;
    t->fd = -1;
    t->exists = lock->fd >= 0;
    return t;
}

bool ClearUsualTemporary(const PlatformSaveLock* lock) {
    // A regular file of the file's owner or of the saver is what a killed
    // save left; anything else is cleared where the saver may remove it,
    // but never starts a search of the folder.
    char usual[kSiblingNameLength + 1];
    TemporarySiblingName(lock->at.name, 0, usual);
    struct stat there;
    bool ours = fstatat(lock->at.folder, usual, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
                (there.st_uid == lock->file.st_uid || there.st_uid == geteuid());
    return unlinkat(lock->at.folder, usual, 0) == 0 && ours;
}

void RemoveLeftovers(const PlatformSaveLock* lock) {
    RemoveLeftovers(lock->at.folder, lock->at.name, lock->file.st_uid);
}

TemporaryCreation CreateTemporary(SaveTemporary* t, int attempt) {
    int folder = t->lock->at.folder;
    TemporarySiblingName(t->lock->at.name, attempt, t->temp);
    // Private until it has the old file's rights, before any content.
    t->fd = openat(folder, t->temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, t->exists ? 0600 : 0666);
    if (t->fd < 0)
        return errno == EEXIST || errno == EISDIR || errno == ELOOP ? TemporaryNameTaken : TemporaryRefused;
    // Held until this save's file is gone or in place: should it become the
    // journal of an in-place rewrite, it tells other saves that this one is
    // still running (PendingJournalOfARunningSave). Taken while the file is
    // still private, so no reader's lock can come first.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(t->fd, F_OFD_SETLK, &whole) != 0 && errno != EINVAL && errno != ENOLCK) {
        if (TemporaryStillMine(t))
            unlinkat(folder, t->temp, 0);
        close(t->fd);
        t->fd = -1;
        return TemporaryRefused;
    }
    return TemporaryCreated;
}

bool GiveTemporaryIdentity(SaveTemporary* t) {
    return GiveIdentity(t->fd, t->lock->fd, t->lock->file);
}

void GiveTemporaryReadRights(SaveTemporary* t) {
    GiveReadRights(t->fd, t->lock->fd, t->lock->file);
}

bool PrepareTemporaryForRename(SaveTemporary*) {
    return true; // the identity was given before any content
}

SaveHandle TemporaryHandle(const SaveTemporary* t) {
    return Handle(t->fd);
}

// A saver that ignored the lock could have removed it and started its own
// there.
bool TemporaryStillMine(const SaveTemporary* t) {
    struct stat mine, named;
    return fstat(t->fd, &mine) == 0 &&
           fstatat(t->lock->at.folder, NameOf(t), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
}

namespace {

// The commit by exchange. Nothing else keeps saves that readers' locks kept
// from the lock apart, and by exchange alone three of them at once could
// trade files among their temporary names and put back a file that another
// had replaced already, undoing a save that succeeded; a save under the
// lock could exchange the file while one of them rewrites it in place. So
// every exchange takes its turn at the journal's name as in-place saves
// do: the turn is an empty file of this save's there, with the file's read
// rights, write-locked while it commits (loads pass over it, and saves and
// in-place rewrites of the file wait for it), and the name must still give
// the file that was read once the turn is this save's. Where something else
// keeps the name (planted there), a save without the lock fails with the
// file unchanged, as an in-place save without the lock does.
//
// The turn is made under a random name of this save's and write-locked
// before it is renamed to the journal's name (only where that is free):
// seen there unlocked for an instant, it would pass for something planted.
bool CreateTurn(SaveTemporary* t) {
    int folder = t->lock->at.folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char own[kSiblingNameLength + 1];
        TemporarySiblingName(t->lock->at.name, 1, own);
        int fd = openat(folder, own, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST || errno == EISDIR || errno == ELOOP)
                continue; // someone else's name: another random one
            return false; // no turn (a full disk, say): the save fails
        }
        struct flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
            // A file system without such locks: no turn that others could
            // see, and none that they take either.
            unlinkat(folder, own, 0);
            close(fd);
            t->noTurns = true;
            errno = ENOLCK;
            return false;
        }
        // Whoever may save the file may read it, and must be able to open
        // the turn to see its lock, or it would take it for something
        // planted: the turn has the file's read rights (and, where the
        // saver may give it, the file's owner, who may then remove it after
        // a crash even in a sticky folder), as every file a save makes.
        GiveReadRights(fd, t->lock->fd, t->lock->file);
        if (RenameWhereFree(folder, own, t->journal) == 0) {
            t->turn = fd;
            t->hasTurn = true;
            return true;
        }
        int error = errno;
        unlinkat(folder, own, 0);
        close(fd);
        if (error != ENOENT) {
            errno = error; // EEXIST: the name is taken, which the caller looks into
            return false;
        }
        // ENOENT: a locked save's sweep of leftovers took it: make another.
    }
    errno = EAGAIN;
    return false;
}

int ExchangeInTurn(SaveTemporary* t) {
    JournalName taken = TakeTurnAtJournalName(t, CreateTurn);
    if (taken == JournalNameStartAgain)
        return PlatformCommitFileAppeared;
    // Without its turn nothing would keep a save kept from the lock apart
    // from another such save: it fails with the file unchanged rather than
    // risk undoing another's. One that holds the lock goes ahead: nobody
    // else can make it fail, and the saves that could run beside it are
    // kept from the lock, and so fail the same way.
    if (taken == JournalNameBlocked && !t->noTurns && !t->lock->locked)
        return PlatformCommitFailed;
    int result = StillTheFileRead(t->lock) ? ExchangeIfStillTheFileRead(t) : PlatformCommitFileAppeared;
    if (t->hasTurn) {
        unlinkat(t->lock->at.folder, t->journal, 0); // this save's turn
        close(t->turn);
        t->hasTurn = false;
    }
    // After the turn: a save killed before this leaves the old file at its
    // temporary name, which starts the next save's sweep (and that removes
    // a turn left too).
    if (t->asideToRemove)
        unlinkat(t->lock->at.folder, t->temp, 0);
    return result;
}

} // namespace

int CommitTemporaryByRename(SaveTemporary* t) {
    // A save under the lock commits by exchange too, and in its turn: a save
    // that a reader's lock kept from it may have replaced the file after the
    // check before, or be rewriting it in place.
    if (!t->exists)
        return CreateAt(t);
    PendingSiblingName(static_cast<uint64_t>(t->lock->file.st_ino), t->journal);
    return ExchangeInTurn(t);
}

// The rename never replaces what is at the journal's name: the name is also
// what keeps two in-place saves of the file apart when a reader's lock kept
// them from the save lock. One that finds another saver's journal there
// waits for it to go and starts again; one that got the name (or went
// without it) checks once more that the file is still what it read
// (another save may have finished just before). A save without the lock
// that cannot have the name fails (the transaction's rule).
JournalName NameTemporaryAsJournal(SaveTemporary* t) {
    PendingSiblingName(static_cast<uint64_t>(t->lock->file.st_ino), t->journal);
    JournalName taken = TakeJournalName(t);
    t->named = taken == JournalNameMine;
    if (taken == JournalNameBlocked && !t->lock->locked)
        return taken;
    if (taken == JournalNameStartAgain || !StillTheFileRead(t->lock)) {
        if (t->named)
            RenameAt(t->lock->at.folder, t->journal, t->temp, "rename back");
        t->named = false;
        return JournalNameStartAgain;
    }
    return taken;
}

bool RemoveTemporary(SaveTemporary* t, const char* operation) {
    return UnlinkAt(t->lock->at.folder, NameOf(t), operation) == 0;
}

void CloseTemporary(SaveTemporary* t) {
    if (t->fd >= 0)
        close(t->fd);
    t->fd = -1;
}

void DiscardTemporary(SaveTemporary* t) {
    if (t->fd >= 0 && TemporaryStillMine(t))
        unlinkat(t->lock->at.folder, NameOf(t), 0);
    CloseTemporary(t);
}

// ---- A pending journal --------------------------------------------------------------------

// The save that wrote the journal holds a write lock on it until it is done
// (only someone who opened it for writing can, and readers' locks never
// count). Only a file that may stand for the locked file (its owner could
// write it) is asked: anyone who may create files in the folder can put a
// file of her own there and hold a write lock on it.
bool PendingJournalOfARunningSave(const PlatformSaveLock* lock) {
    char pending[kSiblingNameLength + 1];
    PendingSiblingName(static_cast<uint64_t>(lock->file.st_ino), pending);
    struct stat st;
    int fd = OpenRegularAt(lock->at.folder, pending, O_RDONLY, &st);
    if (fd < 0)
        return false;
    bool running = PendingSiblingTrusted(st, lock->fd, lock->file) && WriteLockedByItsSave(fd);
    close(fd);
    return running;
}

// The running-save probe before came too early for a journal or turn that
// another save put at the name just after it: the file opened here is asked
// again. A running save's is never applied here (its own save finishes it)
// nor removed; the steps after this one wait for it.
JournalState OpenPendingJournalOf(const PlatformSaveLock* lock, SaveHandle* journal, uint64_t* from,
                                  uint64_t* size) {
    int fd = -1;
    off_t offset = 0;
    JournalState state = OpenPendingJournal(lock->at.folder, lock->fd, lock->file, &fd, &offset, size);
    if (state == JournalStands && WriteLockedByItsSave(fd)) {
        close(fd);
        fd = -1;
        state = NoJournal;
    }
    *journal = Handle(fd);
    *from = static_cast<uint64_t>(offset);
    return state;
}

void ClosePendingJournal(SaveHandle journal) {
    close(Fd(journal));
}

// Only what no running save holds: a journal or turn put there since the
// caller judged the name is another save's, and stays.
void RemovePendingJournal(const PlatformSaveLock* lock) {
    char pending[kSiblingNameLength + 1];
    PendingSiblingName(static_cast<uint64_t>(lock->file.st_ino), pending);
    struct stat st;
    int fd = OpenRegularAt(lock->at.folder, pending, O_RDONLY, &st);
    if (fd >= 0) {
        bool keep = WriteLockedByItsSave(fd) || !StillAtName(lock->at.folder, pending, st);
        close(fd);
        if (keep)
            return;
    }
    unlinkat(lock->at.folder, pending, 0);
}
