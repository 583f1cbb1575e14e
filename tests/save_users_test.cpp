// Saves and loads against other users of the machine: each test plays an
// attacker (a user who cannot write the preset but can create files in its
// folder, hold locks on what she can read, or swap names in a folder of her
// own) against a saver, with real accounts, and checks the result and the
// exact bytes and names afterwards. Also the failures a save must survive
// (injected through the platform's fault seam), hard links in two folders
// saved at once, and a path longer than a temporary name used to allow.
#include "config/config_file_bytes.h"
#include "config/config_heap.h"
#include "module/settings_callbacks.h"
#include "platform/files_posix.h"
#include "platform/platform.h"
#include "support/process_runner.h"
#include "support/started_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <chrono>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char kOldFile[] = "# the user's settings\r\n\r\n[ZOD IZE Settings]\r\nprofile_id = 77 # main\r\n"
                        "bit_rate = 4000\r\n\r\n[Other]\r\nname = clip\r\n";
const char kSecret[] = "# root only\n[ZOD IZE Settings]\nbit_rate = 1\n";
const char kAttackerText[] = "[ZOD IZE Settings]\nbit_rate = 666\n[Attacker]\nx = 1\n";

const char* const kHost = QV_TEST_SAVE_HOST;

// ---- Accounts ----------------------------------------------------------------------

struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

constexpr char kTeam[] = "qvcfg-team";

bool RunShell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The accounts the attacks are played with, made once on the machine:
// alice and bob are members of the team, mallory is not.
User Account(const char* name) {
    static bool made = [] {
        if (!getgrnam(kTeam))
            RunShell(std::string("groupadd --system ") + kTeam + " 2>/dev/null");
        for (const char* user : {"qvcfg-alice", "qvcfg-bob", "qvcfg-mallory"}) {
            if (getpwnam(user))
                continue;
            std::string groups = std::strcmp(user, "qvcfg-mallory") == 0 ? "" : std::string(" -G ") + kTeam;
            RunShell(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin --user-group") + groups +
                " " + user + " 2>/dev/null");
        }
        return true;
    }();
    (void)made;
    User u;
    struct passwd* p = getpwnam(name);
    if (p) {
        u.name = name;
        u.uid = p->pw_uid;
        u.gid = p->pw_gid;
    }
    return u;
}

gid_t TeamGroup() {
    struct group* g = getgrnam(kTeam);
    return g ? g->gr_gid : 0;
}

std::vector<std::string> As(const User& user, std::vector<std::string> arguments) {
    std::vector<std::string> line{"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                                  "--regid=" + std::to_string(user.gid), "--init-groups", kHost};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

pid_t Spawn(const std::vector<std::string>& line, const std::string& out = "") {
    return StartProcess(line, out);
}

// What a lock holder has printed once it says it holds its locks, or after
// five seconds, whichever comes first.
std::string WaitForHolder(const std::string& out) {
    for (int i = 0; i < 500 && ReadBytes(out) != "held\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadBytes(out);
}

int Wait(pid_t child) {
    return WaitForProcess(child);
}

int RunAs(const User& user, std::vector<std::string> arguments) {
    return Wait(Spawn(As(user, std::move(arguments))));
}

void Own(const std::string& path, const User& user, mode_t mode, gid_t group = static_cast<gid_t>(-1)) {
    ASSERT_EQ(chown(path.c_str(), user.uid, group == static_cast<gid_t>(-1) ? user.gid : group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

class SaveUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "playing other users needs root (CI runs as root)";
        alice_ = Account("qvcfg-alice");
        bob_ = Account("qvcfg-bob");
        mallory_ = Account("qvcfg-mallory");
        ASSERT_FALSE(alice_.name.empty() || bob_.name.empty() || mallory_.name.empty()) << "useradd failed";
        // Everyone must reach the scratch folder.
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
    }

    std::string Folder(const std::string& name, mode_t mode, const User& owner, gid_t group = static_cast<gid_t>(-1)) {
        std::string path = folder_.Path(name);
        std::filesystem::create_directory(path);
        Own(path, owner, mode, group);
        return path;
    }

    ScratchFolder folder_;
    User alice_, bob_, mallory_;
    const User root_{"root", 0, 0};
};

// What a host does: load into a zeroed record, change a value, save.
int SaveRound(const std::string& path) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    LoadSettingsFile(&s, path.c_str());
    s.bit_rate += 1;
    return SaveSettingsFile(&s, path.c_str());
}

int LoadedBitRate(const std::string& path) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    return LoadSettingsFile(&s, path.c_str()) == 0 ? s.bit_rate : -1;
}

std::string PlainSaveOf(const std::string& bytes) {
    std::string path = std::filesystem::current_path().generic_string() + "/reference.cfg";
    WriteBytes(path, bytes);
    EXPECT_EQ(SaveRound(path), 0);
    std::string saved = ReadBytes(path);
    std::remove(path.c_str());
    return saved;
}

std::string Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::string out;
    for (const std::string& n : names)
        out += n + "\n";
    return out;
}

// A journal of an in-place rewrite of path from its content to now, as its
// writer would leave it (written to a file of its own, for a user to copy).
std::string JournalFile(const std::string& path, const std::string& now, const std::string& where) {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    std::string old = ReadBytes(path);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    unsigned char header[kJournalHeaderSize];
    MakeJournalHeader(fd, st, old.size(), now.size(), header);
    close(fd);
    WriteBytes(where, std::string(reinterpret_cast<char*>(header), sizeof header) + old + now);
    chmod(where.c_str(), 0644);
    return where;
}

std::string PendingName(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    char name[kSiblingNameLength + 1];
    PendingSiblingName(static_cast<uint64_t>(st.st_ino), name);
    return name;
}

// The bytes of the regular file at path, never following a link; empty for
// anything else.
std::string RegularFileAt(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// ---- The file read is the file replaced -------------------------------------------

// A user swaps the name root saves between a link to a root-only file and a
// regular file of her own, for two seconds, while root saves it over and
// over. Her text never reaches the root-only file, and its content never
// reaches hers. (The host loads through the name, then saves through it: the
// values it saves may be those it loaded from her file, as with any file it
// is given; the lines around them are those of the file replaced.) In a sticky folder everyone may write, her link is never
// followed, so the root-only file stays byte for byte.
TEST_F(SaveUsers, SymlinkSwapperNeverSteersTheSave) {
    struct Row {
        const char* name;
        mode_t mode;
        bool hers; // the folder belongs to her (else to root)
    } rows[] = {{"FolderOfHers", 0755, true}, {"StickyFolder", 01777, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string folder = Folder(row.name, row.mode, row.hers ? mallory_ : root_);
        std::string secret = folder_.Path(std::string("secret-") + row.name);
        WriteBytes(secret, kSecret);
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
        std::string path = folder + "/a.cfg";
        // The name is hers from the start (in the sticky folder she could
        // not rename over a file of root's).
        ASSERT_EQ(RunAs(mallory_, {"plant", "file", path, "# mallory's line\n"}), 0);
        pid_t swapper = Spawn(As(mallory_, {"swap", path, secret, "2"}));
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
        int saves = 0;
        while (std::chrono::steady_clock::now() < end) {
            SaveRound(path);
            ++saves;
            std::string theirs = ReadBytes(secret);
            ASSERT_EQ(theirs.find("mallory"), std::string::npos) << "her text reached the root-only file";
            ASSERT_EQ(theirs.compare(0, 11, "# root only"), 0) << theirs;
            if (!row.hers) {
                ASSERT_EQ(theirs, kSecret);
            }
            ASSERT_EQ(RegularFileAt(path).find("# root only"), std::string::npos) << "root's line reached her file";
        }
        EXPECT_EQ(Wait(swapper), 0);
        EXPECT_GT(saves, 20);
        struct stat st{};
        ASSERT_EQ(stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
        // No file of a save is left: only the names she uses.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().compare(0, 5, "a.cfg"), 0) << entry.path();
    }
}

// In a sticky folder everyone may write, a link is followed only when the
// saver or the folder's owner made it (the protected_symlinks rule).
TEST_F(SaveUsers, LinksInAStickyFolderAreFollowedOnlyWhenTheSaverOrTheFolderOwnerMadeThem) {
    enum Who { Root, Mallory, Alice, Bob };
    struct Row {
        const char* name;
        mode_t mode;
        Who folderOwner;
        Who linkOwner;
        int expected;
    } rows[] = {
        {"HersInRootsFolder", 01777, Root, Mallory, 1},
        {"RootsOwn", 01777, Root, Root, 0},
        {"TheFolderOwners", 01777, Mallory, Mallory, 0},
        // A sticky folder that only a group may write (a team's): bob, one
        // of the team, made the link in alice's folder.
        {"ATeamMatesInATeamFolder", 03770, Alice, Bob, 1},
        {"TheTeamFolderOwners", 03770, Alice, Alice, 0},
    };
    auto user = [&](Who who) -> const User& {
        return who == Mallory ? mallory_ : who == Alice ? alice_ : who == Bob ? bob_ : root_;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string folder = Folder(row.name, row.mode, user(row.folderOwner),
                                    row.mode & S_ISGID ? TeamGroup() : static_cast<gid_t>(-1));
        std::string target = folder_.Path(std::string("target-") + row.name + ".cfg");
        WriteBytes(target, kOldFile);
        std::string path = folder + "/a.cfg";
        if (row.linkOwner != Root)
            ASSERT_EQ(RunAs(user(row.linkOwner), {"plant", "link", path, target}), 0);
        else
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        EXPECT_EQ(LoadedBitRate(path), row.expected == 0 ? 4000 : -1);
        EXPECT_EQ(SaveRound(path), row.expected);
        EXPECT_EQ(ReadBytes(target), row.expected == 0 ? PlainSaveOf(kOldFile) : std::string(kOldFile));
        struct stat st{};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(Listing(folder), "a.cfg\n");
    }
}

// Mallory may create files in the folder of alice's preset: a file of hers
// at its journal's name, write-locked by her as a running save's journal
// is, is no journal of the preset, so alice's saves neither wait for it nor
// fail.
TEST_F(SaveUsers, AWriteLockedPlantAtTheJournalsNameKeepsNoSaveWaiting) {
    std::string folder = Folder("sticky-journal", 01777, root_);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    Own(path, alice_, 0644);
    std::string planted = PendingName(path);
    std::string pending = folder + "/" + planted;
    ASSERT_EQ(RunAs(mallory_, {"plant", "file", pending, "not a journal"}), 0);
    std::string out = folder_.Path("writelock.out");
    pid_t holder = Spawn(As(mallory_, {"writelock", pending, "30"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    EXPECT_EQ(RunAs(alice_, {"save", path, "2"}), 0);
    EXPECT_EQ(LoadedBitRate(path), 4002);
    kill(holder, SIGKILL);
    Wait(holder);
    EXPECT_EQ(ReadBytes(pending), "not a journal");
    EXPECT_EQ(Listing(folder), planted + "\na.cfg\n");
}

// What a save kept from the lock by a reader leaves at the journal's name
// while it exchanges its file in: a turn that other saves of the file take
// for a running save's (a regular file of the saver's with one link, that
// no one else may write, write-locked, and that everyone who may read the
// file may open), so that they wait for it.
std::string g_turnPath;
std::string g_turnSeen;

int LookAtTheTurn(const char* operation) {
    if (std::strcmp(operation, "rename") != 0 || !g_turnSeen.empty())
        return 0;
    struct stat st{};
    int fd = open(g_turnPath.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0 || fstat(fd, &st) != 0) {
        g_turnSeen = "no turn at the journal's name";
    } else {
        struct flock probe{};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
        bool trusted = S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
                       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        // Other users' saves must open it to see its lock: it has the
        // file's read rights (the file is 0664).
        bool readable = (st.st_mode & 0044) == 0044;
        g_turnSeen = !trusted    ? "a turn other saves cannot trust"
                     : !locked   ? "a turn no one holds"
                     : !readable ? "a turn other users cannot open"
                                 : "held";
    }
    if (fd >= 0)
        close(fd);
    return 0;
}

TEST_F(SaveUsers, ASaveKeptFromTheLockHoldsItsTurnWhereOtherSavesSeeIt) {
    std::string folder = Folder("turn", 0755, root_);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0); // the turn must not take the file's write bits
    std::string out = folder_.Path("turn-hold.out");
    pid_t holder = Spawn(As(mallory_, {"hold", path, "30"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    g_turnPath = folder + "/" + PendingName(path);
    g_turnSeen.clear();
    PlatformSetFaultSeamForTesting(LookAtTheTurn);
    int result = SaveRound(path);
    PlatformSetFaultSeamForTesting(nullptr);
    kill(holder, SIGKILL);
    Wait(holder);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_turnSeen, "held");
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
    EXPECT_EQ(Listing(folder), "a.cfg\n");
}

// ---- The lock: the file itself, held only by those who may write it -----------

// Names in two folders of one file, read, changed and saved at once through
// each (as qvcfg set does): the saves take turns, every line each of them
// added survives, and the file stays whole.
TEST_F(SaveUsers, HardLinksInTwoFoldersSavedAtOnceLoseNothing) {
    std::string first = Folder("first", 0755, root_), second = Folder("second", 0755, root_);
    std::string a = first + "/a.cfg", b = second + "/b.cfg";
    WriteBytes(a, kOldFile);
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    const int rounds = 40;
    pid_t one = Spawn({kHost, "append", a, "first", std::to_string(rounds)});
    pid_t two = Spawn({kHost, "append", b, "second", std::to_string(rounds)});
    pid_t saver = Spawn({kHost, "save", b, std::to_string(rounds)});
    EXPECT_EQ(Wait(one), 0);
    EXPECT_EQ(Wait(two), 0);
    EXPECT_EQ(Wait(saver), 0);
    std::string bytes = ReadBytes(a);
    for (const char* tag : {"first", "second"})
        for (int i = 0; i < rounds; ++i)
            EXPECT_NE(bytes.find("# " + std::string(tag) + " " + std::to_string(i) + "\r\n"), std::string::npos)
                << tag << " " << i << " lost";
    EXPECT_EQ(LoadedBitRate(a), 4000 + rounds);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(ReadBytes(b), bytes);
    EXPECT_EQ(Listing(first), "a.cfg\n");
    EXPECT_EQ(Listing(second), "b.cfg\n");
}

// A user who may only read the file holds every lock she can take on it
// and on its folder: the save neither waits nor fails.
TEST_F(SaveUsers, AReaderHoldingLocksNeitherStopsNorDelaysASave) {
    std::string folder = Folder("shared", 0755, root_);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string out = folder_.Path("hold.out");
    // She holds them for longer than a save ever waits for a lock: a save
    // that waited for her would fail, and she is still holding when both
    // have succeeded.
    pid_t holder = Spawn(As(mallory_, {"hold", path, "60"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    EXPECT_EQ(SaveRound(path), 0);
    EXPECT_EQ(SaveRound(path), 0);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, WNOHANG), 0) << "the reader let go before the saves were done";
    kill(holder, SIGKILL);
    Wait(holder);
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(PlainSaveOf(kOldFile)));
    EXPECT_EQ(Listing(folder), "a.cfg\n");
}

// A user who may only read the file holds a read lock on it, or takes read
// locks again and again, so the save lock is refused always or mostly: three
// processes that read, change and save the file at once (as qvcfg set does)
// still lose nothing, and none of their saves of a file with one name
// fails. With a second hard link every save rewrites the file in place,
// through one name each, and only under the lock.
TEST_F(SaveUsers, SavesKeptFromTheLockByReadersLoseNothing) {
    // With alice's file, alice and root save it: each must see the other's
    // turn (a private one would pass for something planted, and the save
    // would fail).
    struct Row {
        const char* reader;
        bool hardLinks;
        bool alicesFile;
    } rows[] = {{"relock", false, false}, {"relock", true, false}, {"hold", false, false}, {"relock", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.reader) + (row.hardLinks ? ", hard links" : "") +
                     (row.alicesFile ? ", alice and root" : ""));
        std::string folder = Folder(std::string("relocked-") + row.reader + (row.hardLinks ? "-links" : "") +
                                        (row.alicesFile ? "-alice" : ""),
                                    0755, row.alicesFile ? alice_ : root_);
        std::string path = folder + "/a.cfg";
        std::string other = path;
        WriteBytes(path, kOldFile);
        if (row.alicesFile)
            Own(path, alice_, 0644);
        else
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        if (row.hardLinks) {
            other = folder + "/b.cfg";
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        std::string out = folder_.Path("relock.out");
        std::remove(out.c_str());
        pid_t holder = Spawn(As(mallory_, {row.reader, path, "30"}), out);
        ASSERT_EQ(WaitForHolder(out), "held\n");
        const int rounds = 40;
        // Three at once: by exchange alone, a third could put back a file
        // that one of the others had replaced already.
        const char* tags[] = {"first", "second", "third"};
        const std::string* names[] = {&path, &other, &path};
        pid_t appenders[3];
        for (int k = 0; k < 3; ++k) {
            std::vector<std::string> line{kHost, "append", *names[k], tags[k], std::to_string(rounds)};
            if (row.alicesFile && k != 1)
                line = As(alice_, {"append", *names[k], tags[k], std::to_string(rounds)});
            appenders[k] = Spawn(line, folder_.Path(std::string(tags[k]) + ".out"));
        }
        int exits[3];
        for (int k = 0; k < 3; ++k)
            exits[k] = Wait(appenders[k]);
        kill(holder, SIGKILL);
        Wait(holder);
        std::string bytes = ReadBytes(path);
        for (int k = 0; k < 3; ++k) {
            // How many of its rounds each saved. A file with two names is
            // never saved without the lock, so a reader who takes read locks
            // again and again may keep one of its saves from the lock until
            // the deadline on a busy machine: that save returns 1, and its
            // edit (and the rounds after it) are not in the file. No save
            // that returned 0 may lose its edit.
            long saved = -1;
            std::sscanf(ReadBytes(folder_.Path(std::string(tags[k]) + ".out")).c_str(), "appended %ld", &saved);
            if (!row.hardLinks) {
                EXPECT_EQ(exits[k], 0) << tags[k] << ": a save failed";
                EXPECT_EQ(saved, rounds) << tags[k];
            }
            for (int i = 0; i < rounds; ++i)
                EXPECT_EQ(bytes.find("# " + std::string(tags[k]) + " " + std::to_string(i) + "\r\n") !=
                              std::string::npos,
                          i < saved)
                    << tags[k] << " " << i << (i < saved ? " lost" : " there, though its save failed");
        }
        EXPECT_EQ(bytes.find('\0'), std::string::npos) << "the file holds zero bytes";
        EXPECT_EQ(ReadBytes(other), bytes);
        EXPECT_EQ(Listing(folder), row.hardLinks ? "a.cfg\nb.cfg\n" : "a.cfg\n");
    }
}

// Alice's preset has a second name in a team folder mallory may write, and
// mallory renames that name back and forth without pause (each rename
// changes the file's change time). Alice's saves through her own name
// neither fail nor lose a round's change.
TEST_F(SaveUsers, RenamingAnotherNameOfTheFileDisturbsNoSave) {
    std::string own = Folder("own", 0755, alice_);
    std::string team = Folder("team", 0777, root_);
    std::string path = own + "/p.cfg";
    WriteBytes(path, kOldFile);
    Own(path, alice_, 0644);
    ASSERT_EQ(link(path.c_str(), (team + "/p.cfg").c_str()), 0);
    std::string out = folder_.Path("rename.out");
    pid_t renamer = Spawn(As(mallory_, {"rename", team + "/p.cfg", team + "/q.cfg", "30"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    const int rounds = 100;
    EXPECT_EQ(RunAs(alice_, {"save", path, std::to_string(rounds)}), 0);
    kill(renamer, SIGKILL);
    Wait(renamer);
    std::string expected = folder_.Path("expected.cfg");
    WriteBytes(expected, kOldFile);
    for (int i = 0; i < rounds; ++i)
        ASSERT_EQ(SaveRound(expected), 0);
    EXPECT_EQ(ReadBytes(path), ReadBytes(expected));
}

// A file with two hard links in two folders is rewritten in place, where
// nothing but the lock keeps two saves through the two names apart: while
// a reader holds a read lock on it for good, a save waits for the lock
// until its deadline and then fails, and the file stays byte for byte.
TEST_F(SaveUsers, AHardLinkedFileIsNeverSavedWithoutTheLock) {
    std::string first = Folder("links-first", 0755, root_);
    std::string second = Folder("links-second", 0755, root_);
    std::string path = first + "/a.cfg";
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(link(path.c_str(), (second + "/b.cfg").c_str()), 0);
    std::string out = folder_.Path("hold.out");
    pid_t holder = Spawn(As(mallory_, {"hold", path, "60"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    EXPECT_NE(SaveRound(second + "/b.cfg"), 0);
    kill(holder, SIGKILL);
    Wait(holder);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(Listing(first), "a.cfg\n");
    EXPECT_EQ(Listing(second), "b.cfg\n");
    EXPECT_EQ(SaveRound(second + "/b.cfg"), 0) << "once the reader is gone";
}

// ---- What another user plants beside the file ---------------------------------------

// In a sticky folder, mallory plants things at the name of the pending
// sibling of alice's hard-linked file (its inode number shows in ls -i).
// Alice's load reads her file, her save succeeds, and the planted thing is
// left as it was.
TEST_F(SaveUsers, WhatAnotherUserPlantsAtThePendingNameIsIgnored) {
    struct Row {
        const char* kind;
        const char* text;
    } rows[] = {{"file", kAttackerText}, {"folder", ""}, {"fifo", ""}, {"link", "/etc/passwd"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        std::string folder = Folder(std::string("sticky-") + row.kind, 01777, root_);
        std::string path = folder + "/a.cfg";
        WriteBytes(path, kOldFile);
        Own(path, alice_, 0644);
        ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
        std::string planted = folder + "/" + PendingName(path);
        ASSERT_EQ(RunAs(mallory_, {"plant", row.kind, planted, row.text}), 0);
        std::string before = Listing(folder);
        EXPECT_EQ(RunAs(alice_, {"load", path}), 0);
        EXPECT_EQ(LoadedBitRate(path), 4000);
        EXPECT_EQ(RunAs(alice_, {"save", path, "1"}), 0);
        EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
        EXPECT_EQ(ReadBytes(folder + "/b.cfg"), PlainSaveOf(kOldFile));
        EXPECT_EQ(Listing(folder), before);
        if (std::strcmp(row.kind, "file") == 0) {
            EXPECT_EQ(ReadBytes(planted), kAttackerText);
        }
    }
}

// Mallory, who may only read alice's preset, holds a read lock on it (which
// keeps saves from the save lock) and puts a folder at its journal's name
// (which is what keeps two such saves apart, in place or by exchange). A
// save then fails with the file unchanged instead of running unguarded;
// once she lets go, it goes through.
TEST_F(SaveUsers, AnUnlockedSaveWithoutItsJournalNameFailsAndChangesNothing) {
    // Bob writes alice's 0666 file and cannot give a new file her identity:
    // he rewrites it in place. Alice's own 0644 file is replaced by
    // exchange, taking its turn at the journal's name.
    struct Row {
        const char* name;
        mode_t mode;
        bool byBob;
    } rows[] = {{"InPlace", 0666, true}, {"ByExchange", 0644, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string folder = Folder(std::string("blocked-journal-") + row.name, 01777, root_);
        std::string path = folder + "/a.cfg";
        WriteBytes(path, kOldFile);
        Own(path, alice_, row.mode);
        const User& saver = row.byBob ? bob_ : alice_;
        std::string planted = folder + "/" + PendingName(path);
        ASSERT_EQ(RunAs(mallory_, {"plant", "folder", planted}), 0);
        std::string before = Listing(folder);
        std::string out = folder_.Path("blocked-journal.out");
        std::remove(out.c_str());
        pid_t holder = Spawn(As(mallory_, {"hold", path, "30"}), out);
        ASSERT_EQ(WaitForHolder(out), "held\n");
        EXPECT_NE(RunAs(saver, {"save", path, "1"}), 0);
        EXPECT_EQ(ReadBytes(path), kOldFile);
        EXPECT_EQ(Listing(folder), before);
        kill(holder, SIGKILL);
        Wait(holder);
        EXPECT_EQ(RunAs(saver, {"save", path, "1"}), 0);
        EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
        EXPECT_EQ(Listing(folder), before);
    }
}

// A setgid folder gives every new file its group: a file that mallory, who
// is not in the team, plants as the pending sibling of the team's preset
// gets the team's group, and must still not stand for the preset. One that
// bob, who may write the preset, left is the preset's content. Where the
// preset has an ACL, the ACL decides who may write it (named users, groups
// and the mask), not the group bits of its mode.
TEST_F(SaveUsers, OnlyASiblingOfSomeoneWhoMayWriteTheFileStandsForIt) {
    struct Row {
        const char* name;
        bool byBob;      // else mallory planted it
        const char* acl; // the preset's ACL entries (setfacl -m), if any
        bool stands;     // whether the planter may write the preset
    } rows[] = {
        {"Outsider", false, "", false},
        {"TeamMember", true, "", true},
        // The mode's group bits are the ACL's mask: the ACL decides.
        {"TeamMemberWhomTheAclLetsOnlyRead", true, "g::r--,u:qvcfg-mallory:rw-", false},
        {"TeamMemberNamedReadOnlyInTheAcl", true, "u:qvcfg-bob:r--", false},
        {"OutsiderWhomTheAclLetsWrite", false, "g::r--,u:qvcfg-mallory:rw-", true},
        {"OutsiderWhomTheMaskStops", false, "u:qvcfg-mallory:rw-,m::r--", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string folder = Folder(row.name, 03777, root_, TeamGroup());
        std::string path = folder + "/team.cfg";
        // The rewrite that the journal tells of was under way: the file
        // holds the new content's first bytes and the old content's rest.
        const std::string old = "[ZOD IZE Settings]\nbit_rate = 4000\n# the team's preset\n";
        const std::string torn = std::string(kAttackerText).substr(0, 31) + old.substr(31);
        WriteBytes(path, old);
        Own(path, alice_, 0664, TeamGroup());
        if (*row.acl) {
            ASSERT_TRUE(RunShell(std::string("setfacl -m ") + row.acl + " '" + path + "'"));
        }
        std::string planted = folder + "/" + PendingName(path);
        std::string journal = JournalFile(path, kAttackerText, folder_.Path(std::string("journal-") + row.name));
        WriteBytes(path, torn);
        ASSERT_EQ(RunAs(row.byBob ? bob_ : mallory_, {"plant", "copy", planted, journal}), 0);
        std::string planting = ReadBytes(planted);
        struct stat st{};
        ASSERT_EQ(stat(planted.c_str(), &st), 0);
        ASSERT_EQ(st.st_gid, TeamGroup()) << "the setgid folder gave its group";
        EXPECT_EQ(LoadedBitRate(path), row.stands ? 666 : 6000);
        EXPECT_EQ(RunAs(alice_, {"save", path, "1"}), 0);
        EXPECT_EQ(ReadBytes(path), PlainSaveOf(row.stands ? std::string(kAttackerText) : torn));
        // Alice may not remove another's file in the sticky folder; bob's no
        // longer fits the file once she has saved it.
        EXPECT_EQ(Listing(folder), planted.substr(folder.size() + 1) +
                                       "\nteam.cfg\n");
        EXPECT_EQ(ReadBytes(planted), planting);
        EXPECT_EQ(LoadedBitRate(path), row.stands ? 667 : 6001);
    }
}

// Root's in-place saves of alice's private, hard-linked preset, killed at
// random moments: whatever is left, her own saves go on working and leave
// only her files.
TEST_F(SaveUsers, KilledSavesOfRootNeverLockTheOwnerOut) {
    std::string folder = Folder("alices", 0755, alice_);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    Own(path, alice_, 0600);
    ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
    for (int round = 0; round < 10; ++round) {
        pid_t saver = Spawn({kHost, "save", path, "100000"});
        usleep(static_cast<useconds_t>(3000 + 2500 * round));
        kill(saver, SIGKILL);
        Wait(saver);
        ASSERT_EQ(RunAs(alice_, {"save", path, "1"}), 0) << "round " << round;
        // Her save cleared whatever root's killed save left.
        EXPECT_EQ(Listing(folder), "a.cfg\nb.cfg\n") << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            struct stat st{};
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, alice_.uid) << entry.path() << " is not hers";
        }
    }
    EXPECT_EQ(Listing(folder), "a.cfg\nb.cfg\n");
    EXPECT_EQ(ReadBytes(path), ReadBytes(folder + "/b.cfg"));
}

// ---- Failures part way -----------------------------------------------------------

const char* g_failing[2] = {nullptr, nullptr};
int g_error = 0;

int FailNamed(const char* operation) {
    for (const char* name : g_failing)
        if (name && std::strcmp(name, operation) == 0)
            return g_error;
    return 0;
}

struct SeamGuard {
    SeamGuard(const char* first, const char* second, int error) {
        g_failing[0] = first;
        g_failing[1] = second;
        g_error = error;
        PlatformSetFaultSeamForTesting(FailNamed);
    }
    ~SeamGuard() { PlatformSetFaultSeamForTesting(nullptr); }
};

// Each operation of a save failing with EIO and with ENOSPC, for an in-place
// rewrite (a hard-linked file) and a replacement by rename: a save that
// returns 1 leaves what every load reads exactly as before, one that returns
// 0 leaves all of the new content, and no file of the save is left.
TEST(SaveFaults, AFailedSaveLeavesWhatLoadsReadAsBefore) {
    struct Row {
        const char* first;
        const char* second;
        bool hardLinked;
        int expected;
        bool journalStays = false; // voided: it no longer stands for the file
    } rows[] = {
        {"fallocate", nullptr, true, 1},
        {"pwrite", nullptr, true, 1},
        {"ftruncate", nullptr, true, 1},
        {"fsync", nullptr, true, 1},
        {"write", nullptr, true, 1},
        {"fsync temporary", nullptr, true, 1},
        // Without the sibling's name the rewrite still goes ahead.
        {"rename pending", nullptr, true, 0},
        {"write", nullptr, false, 1},
        {"fsync temporary", nullptr, false, 1},
        {"rename", nullptr, false, 1},
        // The journal cannot be removed, after the rewrite or after its undo.
        {"unlink journal", nullptr, true, 0, true},
        {"pwrite", "unlink journal", true, 1, true},
        {"ftruncate", "unlink journal", true, 1, true},
    };
    for (int error : {EIO, ENOSPC}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.first) + (row.hardLinked ? " in place" : " by rename") + " errno " +
                         std::to_string(error));
            ScratchFolder folder;
            std::string path = folder.Path("a.cfg");
            WriteBytes(path, kOldFile);
            if (row.hardLinked) {
                ASSERT_EQ(link(path.c_str(), folder.Path("other.cfg").c_str()), 0);
            }
            std::string names = folder.Listing();
            int result;
            {
                SeamGuard seam(row.first, row.second, error);
                result = SaveRound(path);
            }
            EXPECT_EQ(result, row.expected);
            EXPECT_EQ(ReadBytes(path), row.expected == 0 ? PlainSaveOf(kOldFile) : std::string(kOldFile));
            EXPECT_EQ(LoadedBitRate(path), row.expected == 0 ? 4001 : 4000);
            if (row.journalStays) {
                EXPECT_EQ(folder.Listing(), PendingName(path) + "\n" + names);
                // The next save removes it and starts from what loads read.
                EXPECT_EQ(SaveRound(path), 0);
                EXPECT_EQ(LoadedBitRate(path), row.expected == 0 ? 4002 : 4001);
            }
            EXPECT_EQ(folder.Listing(), names);
        }
    }
}

// A file that is a mount point of its own (one file bind-mounted, as a
// container's volume of one file is) cannot be renamed over (EBUSY): the save
// rewrites it in place, with its journal, and leaves nothing beside it.
// Through the seam, and through a real bind mount where the system lets
// this process mount.
void ExpectSavedInPlace(const ScratchFolder& folder, const std::string& path, const std::string& names) {
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(SaveRound(path), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten";
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
    EXPECT_EQ(LoadedBitRate(path), 4001);
    EXPECT_EQ(folder.Listing(), names);
}

TEST(SaveFaults, AFileTheRenameCannotReplaceIsRewrittenInPlace) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    SeamGuard seam("rename", nullptr, EBUSY);
    ExpectSavedInPlace(folder, path, "a.cfg\n");
}

TEST(SaveFaults, ABindMountedFileIsSaved) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.Path("in").c_str(), 0755), 0);
    std::string source = folder.Path("source.cfg"), path = folder.Path("in/a.cfg");
    WriteBytes(source, kOldFile);
    WriteBytes(path, "");
    if (mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this process may not mount (" << std::strerror(errno)
                     << "): only the seam's row of a refused rename ran";
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    int result = SaveRound(path);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    std::string seen = ReadBytes(path);
    DIR* dir = opendir(folder.Path("in").c_str());
    std::vector<std::string> names;
    while (struct dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    EXPECT_EQ(umount(path.c_str()), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(seen, PlainSaveOf(kOldFile));
    EXPECT_EQ(ReadBytes(source), PlainSaveOf(kOldFile));
    EXPECT_EQ(names, std::vector<std::string>{"a.cfg"});
    EXPECT_EQ(ReadBytes(path), "");
}

// The journal of an in-place rewrite of a file with a long ACL (more
// entries than a small fixed buffer holds) has the file's ACL from the start,
// so that everyone whom the file's ACL lets read may read the journal too.
std::string g_journalPath;
std::string g_journalAcl;

std::string AccessAcl(const std::string& path) {
    char value[65536];
    ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return n < 0 ? "none: " + std::string(std::strerror(errno)) : std::string(value, static_cast<size_t>(n));
}

int RecordJournalAcl(const char* operation) {
    if (std::strcmp(operation, "pwrite") == 0 && g_journalAcl.empty())
        g_journalAcl = AccessAcl(g_journalPath);
    return 0;
}

TEST(SaveFaults, AJournalHasALongAclOfItsFile) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(link(path.c_str(), folder.Path("other.cfg").c_str()), 0); // rewritten in place
    std::string entries = "m::r";
    for (int i = 0; i < 80; ++i)
        entries += ",u:" + std::to_string(20000 + i) + ":r";
    ASSERT_TRUE(RunShell("chmod 0640 '" + path + "' && setfacl -m " + entries + " '" + path + "'"));
    std::string acl = AccessAcl(path);
    ASSERT_EQ(acl.size(), 4u + 8u * 84u); // owner, 80 users, group, mask, other
    g_journalPath = folder.Path(PendingName(path));
    g_journalAcl.clear();
    PlatformSetFaultSeamForTesting(RecordJournalAcl);
    int result = SaveRound(path);
    PlatformSetFaultSeamForTesting(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_journalAcl, acl) << "the journal lacks the file's ACL while the file is rewritten";
    EXPECT_EQ(AccessAcl(path), acl);
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
    EXPECT_EQ(folder.Listing(), "a.cfg\nother.cfg\n");
}

// Another save replaces the file just before this one's exchange (the seam
// does it at "rename"), and putting that save's file back fails in part or
// in whole: the other save's content goes back to the name and this save
// starts again from it, or, when nothing can put it back, this save's
// content stays and is reported as saved. Nothing is left beside the file.
std::string g_otherSave;
std::string g_otherSavePath;
const char* g_failingBack[2] = {nullptr, nullptr};

int AnotherSaveJustBefore(const char* operation) {
    if (std::strcmp(operation, "rename") == 0 && !g_otherSavePath.empty()) {
        std::string theirs = g_otherSavePath + ".theirs";
        WriteBytes(theirs, g_otherSave);
        EXPECT_EQ(std::rename(theirs.c_str(), g_otherSavePath.c_str()), 0);
        g_otherSavePath.clear();
        return 0;
    }
    for (const char* name : g_failingBack)
        if (name && std::strcmp(name, operation) == 0)
            return EIO;
    return 0;
}

// The bytes a host's save (bit_rate one up from kOldFile's) makes of a file
// that holds bytes.
std::string HostSaveOver(const std::string& bytes) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    std::string path = std::filesystem::current_path().generic_string() + "/reference.cfg";
    WriteBytes(path, kOldFile);
    EXPECT_EQ(LoadSettingsFile(&s, path.c_str()), 0);
    s.bit_rate += 1;
    WriteBytes(path, bytes);
    EXPECT_EQ(SaveSettingsFile(&s, path.c_str()), 0);
    std::string saved = ReadBytes(path);
    std::remove(path.c_str());
    return saved;
}

TEST(SaveFaults, AnotherSavesFilePutAsideGoesBackOrNothingIsLeft) {
    const std::string theirs = "[ZOD IZE Settings]\r\nbit_rate = 7000\r\n; the other save's\r\n";
    struct Row {
        const char* first;
        const char* second;
        bool theirsStays;
    } rows[] = {
        {"exchange back", nullptr, true},
        {"exchange back", "rename back", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + (row.second ? std::string(" and ") + row.second : ""));
        ScratchFolder folder;
        std::string path = folder.Path("a.cfg");
        WriteBytes(path, kOldFile);
        g_otherSave = theirs;
        g_otherSavePath = path;
        g_failingBack[0] = row.first;
        g_failingBack[1] = row.second;
        PlatformSetFaultSeamForTesting(AnotherSaveJustBefore);
        int result = SaveRound(path);
        PlatformSetFaultSeamForTesting(nullptr);
        g_otherSavePath.clear();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadBytes(path), row.theirsStays ? HostSaveOver(theirs) : PlainSaveOf(kOldFile));
        EXPECT_EQ(folder.Listing(), "a.cfg\n");
    }
}

// Neither the new content nor the old one can be written back: the sibling
// that holds the whole new content stands for the file, so the save reports
// success, every load reads the new content, and the next save finishes it.
TEST(SaveFaults, ARewriteThatCannotBeUndoneLeavesTheWholeNewContent) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(link(path.c_str(), folder.Path("other.cfg").c_str()), 0);
    {
        SeamGuard seam("fsync", "undo pwrite", EIO);
        EXPECT_EQ(SaveRound(path), 0);
    }
    EXPECT_EQ(LoadedBitRate(path), 4001);
    EXPECT_EQ(LoadedBitRate(folder.Path("other.cfg")), 4001);
    EXPECT_EQ(SaveRound(path), 0);
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(PlainSaveOf(kOldFile)));
    EXPECT_EQ(folder.Listing(), "a.cfg\nother.cfg\n");
}

#if defined(QV_TEST_QVCFG)
// qvcfg reads and writes a file as the module does: while an in-place save
// is unfinished, get and check read its whole new content (not the torn
// file), and set finishes it first and edits that content.
TEST(SaveTool, QvcfgSeesAndEditsWhatTheModuleReads) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    std::string whole = PlainSaveOf(kOldFile);
    WriteBytes(path, kOldFile);
    ASSERT_EQ(link(path.c_str(), folder.Path("b.cfg").c_str()), 0);
    std::string journal = JournalFile(path, whole, folder.Path("journal"));
    ASSERT_EQ(rename(journal.c_str(), folder.Path(PendingName(path)).c_str()), 0);
    WriteBytes(path, whole.substr(0, 512)); // torn by the crash
    ProcessResult get = RunProcess(QV_TEST_QVCFG, {"get", path, "bit_rate"}, folder.Root());
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "4001\n");
    ProcessResult set = RunProcess(QV_TEST_QVCFG, {"set", path, "level_id=41"}, folder.Root());
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(LoadedBitRate(path), 4001);
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    ASSERT_EQ(LoadSettingsFile(&s, path.c_str()), 0);
    EXPECT_EQ(s.level_id, 41);
    EXPECT_EQ(s.profile_id, 77);
    EXPECT_EQ(ReadBytes(folder.Path("b.cfg")), ReadBytes(path));
    EXPECT_EQ(folder.Listing(), "a.cfg\nb.cfg\n");
}
#endif

#if defined(QV_TEST_QVCFG)
// Mallory, who may only read the preset, takes read locks on it again and
// again, so the save lock is mostly refused: three loops of qvcfg set, each
// of its own key, all succeed, and the file ends as the last set of each
// leaves it (a set that another replaced between its reads starts again).
TEST_F(SaveUsers, QvcfgSetsKeptFromTheLockByAReaderAllSucceed) {
    std::string folder = Folder("relocked-qvcfg", 0755, root_);
    std::string path = folder + "/p.cfg";
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string out = folder_.Path("relock.out");
    pid_t holder = Spawn(As(mallory_, {"relock", path, "60"}), out);
    ASSERT_EQ(WaitForHolder(out), "held\n");
    const char* keys[] = {"bit_rate", "level_id", "idr_interval"};
    std::vector<pid_t> loops;
    for (const char* key : keys) {
        std::string script = std::string("for i in $(seq 1 30); do '") + QV_TEST_QVCFG + "' set '" + path + "' " + key +
                             "=$i >/dev/null || exit 1; done";
        loops.push_back(Spawn({"/bin/sh", "-c", script}));
    }
    for (pid_t loop : loops)
        EXPECT_EQ(Wait(loop), 0) << "a set failed";
    kill(holder, SIGKILL);
    Wait(holder);
    // The keys were added in the order their first sets landed: the file is
    // what the last sets give in one of those orders.
    std::string bytes = ReadBytes(path);
    std::vector<std::string> order(std::begin(keys), std::end(keys));
    std::sort(order.begin(), order.end());
    bool matched = false;
    do {
        std::string expected = folder_.Path("expected.cfg");
        WriteBytes(expected, kOldFile);
        for (const std::string& key : order)
            ASSERT_EQ(RunProcess(QV_TEST_QVCFG, {"set", expected, key + "=30"}, folder_.Root()).exitCode, 0);
        matched = matched || ReadBytes(expected) == bytes;
    } while (!matched && std::next_permutation(order.begin(), order.end()));
    EXPECT_TRUE(matched) << bytes;
    EXPECT_EQ(Listing(folder), "p.cfg\n");
}

// In a sticky folder everyone may write, mallory's link to her FIFO: the
// module refuses to follow it, and qvcfg never opens its target either (a
// writer waiting at the FIFO is released only by the test itself).
TEST_F(SaveUsers, QvcfgNeverOpensALinkTheModuleRefuses) {
    std::string folder = Folder("sticky-fifo", 01777, root_);
    std::string fifo = folder + "/pipe", path = folder + "/x.cfg";
    ASSERT_EQ(RunAs(mallory_, {"plant", "fifo", fifo, ""}), 0);
    ASSERT_EQ(RunAs(mallory_, {"plant", "link", path, fifo}), 0);
    std::atomic<bool> testOpens{false}, releasedByOther{false};
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        releasedByOther = !testOpens.load();
        if (fd >= 0)
            close(fd);
    });
    for (const char* command : {"get", "set"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments{command, path, std::string("bit_rate") + (command[0] == 's' ? "=1" : "")};
        ProcessResult r = RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
    testOpens = true;
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0)
        close(reader);
    EXPECT_FALSE(releasedByOther) << "qvcfg opened the link's target";
    EXPECT_EQ(Listing(folder), "pipe\nx.cfg\n");
}
#endif

// The journal an in-place save leaves (here: neither the rewrite nor its
// undo could be flushed) carries the file's rights from its creation: it
// belongs to the file's owner when root saves, and the file's ACL keeps a
// user it denies from reading it.
TEST_F(SaveUsers, TheJournalOfAnInPlaceSaveHasTheFilesRights) {
    std::string folder = Folder("acl", 0755, alice_);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    Own(path, alice_, 0644);
    ASSERT_TRUE(RunShell("setfacl -m u:qvcfg-mallory:--- '" + path + "'"));
    ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
    std::string journal = folder + "/" + PendingName(path);
    {
        SeamGuard seam("fsync", "undo pwrite", EIO);
        EXPECT_EQ(SaveRound(path), 0);
    }
    struct stat st{};
    ASSERT_EQ(stat(journal.c_str(), &st), 0) << "the journal stays for loads";
    EXPECT_EQ(st.st_uid, alice_.uid);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~0022u);
    char fileAcl[256], journalAcl[256];
    ssize_t a = getxattr(path.c_str(), "system.posix_acl_access", fileAcl, sizeof fileAcl);
    ssize_t b = getxattr(journal.c_str(), "system.posix_acl_access", journalAcl, sizeof journalAcl);
    ASSERT_GT(a, 0);
    ASSERT_EQ(b, a);
    EXPECT_EQ(std::memcmp(fileAcl, journalAcl, static_cast<size_t>(a)), 0);
    std::string copy = Folder("drop", 01777, root_) + "/copied"; // where she may create files
    ASSERT_EQ(RunAs(mallory_, {"plant", "copy", copy, "/etc/hostname"}), 0);
    std::remove(copy.c_str());
    EXPECT_NE(RunAs(mallory_, {"plant", "copy", copy, journal}), 0) << "the ACL lets her read it";
    EXPECT_FALSE(FileExists(copy));
    // Her own next save finishes it.
    EXPECT_EQ(RunAs(alice_, {"save", path, "1"}), 0);
    EXPECT_EQ(Listing(folder), "a.cfg\nb.cfg\n");
    EXPECT_EQ(LoadedBitRate(path), 4002);
}

// Acts as user within this process (for the fault seam), without
// supplementary groups, until destroyed.
struct ActingAs {
    explicit ActingAs(const User& user) {
        EXPECT_EQ(setgroups(0, nullptr), 0);
        EXPECT_EQ(setegid(user.gid), 0);
        EXPECT_EQ(seteuid(user.uid), 0);
    }
    ~ActingAs() {
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
        gid_t root = 0;
        EXPECT_EQ(setgroups(1, &root), 0);
    }
};

// Mallory may write alice's preset only through its ACL and is no member
// of its group; the setgid folder gives the journal of her in-place save
// the folder's group (bob's) instead. That group gets nothing from the
// preset's rights: bob, who may not read the preset, cannot read the
// journal either (here it stays: neither the rewrite nor its undo could be
// flushed).
TEST_F(SaveUsers, AJournalInAnotherGroupGrantsThatGroupNothing) {
    std::string folder = Folder("setgid", 03777, root_, bob_.gid);
    std::string path = folder + "/a.cfg";
    WriteBytes(path, kOldFile);
    Own(path, alice_, 0640, alice_.gid);
    ASSERT_TRUE(RunShell("setfacl -m u:qvcfg-mallory:rw- '" + path + "'"));
    ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
    std::string journal = folder + "/" + PendingName(path);
    std::string before = ReadBytes(path);
    {
        ActingAs mallory(mallory_);
        SeamGuard seam("fsync", "undo pwrite", EIO);
        EXPECT_EQ(SaveRound(path), 0);
    }
    struct stat st{};
    ASSERT_EQ(stat(journal.c_str(), &st), 0) << "the journal stays for loads";
    EXPECT_EQ(st.st_gid, bob_.gid);
    std::string copy = folder + "/copied"; // where bob may create files
    ASSERT_EQ(RunAs(bob_, {"plant", "copy", copy, "/etc/hostname"}), 0);
    std::remove(copy.c_str());
    EXPECT_NE(RunAs(bob_, {"plant", "copy", copy, journal}), 0) << "the journal's group may read it";
    EXPECT_FALSE(FileExists(copy));
    EXPECT_NE(RunAs(bob_, {"plant", "copy", copy, path}), 0);
}

// The second block's write of the rewrite and the undo fail: the file is
// torn (the new content's first block, the old content's rest), and the
// journal stays for loads.
int g_rewriteWrites = 0;
int TearTheRewrite(const char* operation) {
    if (std::strcmp(operation, "pwrite") == 0)
        return ++g_rewriteWrites == 2 ? EIO : 0;
    return std::strcmp(operation, "undo pwrite") == 0 ? EIO : 0;
}

// Mallory writes alice's preset through its ACL; the journal of her torn
// in-place save is hers (she cannot give it to alice), yet alice, whom the
// file's rights make "other" to it, reads it: her load reads the whole new
// content, and her next save finishes the rewrite.
TEST_F(SaveUsers, TheOwnerReadsTheJournalOfAnAclWritersTornSave) {
    std::string folder = Folder("acl-writer", 0777, root_); // she may remove what mallory left
    std::string path = folder + "/a.cfg";
    std::string old = kOldFile;
    for (int i = 0; i < 1200; ++i)
        old += "# a line of notes that keeps the preset past one block of the rewrite: " + std::to_string(i) + "\r\n";
    WriteBytes(path, old);
    Own(path, alice_, 0640, alice_.gid);
    ASSERT_TRUE(RunShell("setfacl -m u:qvcfg-mallory:rw- '" + path + "'"));
    ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
    std::string whole = PlainSaveOf(old);
    {
        ActingAs mallory(mallory_);
        g_rewriteWrites = 0;
        PlatformSetFaultSeamForTesting(TearTheRewrite);
        EXPECT_EQ(SaveRound(path), 0);
        PlatformSetFaultSeamForTesting(nullptr);
    }
    ASSERT_NE(ReadBytes(path), whole) << "the file is not torn";
    {
        ActingAs alice(alice_);
        char* bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(ConfigReadFileBytes(path.c_str(), &bytes, &size), ConfigReadOk);
        EXPECT_EQ(std::string(bytes, size), whole);
        ConfigHeapFree(bytes);
        EXPECT_EQ(SaveRound(path), 0);
    }
    EXPECT_EQ(ReadBytes(path), PlainSaveOf(whole));
    EXPECT_EQ(Listing(folder), "a.cfg\nb.cfg\n");
}

// A killed in-place save on a small ext4 of the test's own, where a freed
// inode number comes back at once: both names are deleted, a new preset is
// created and gets the number. The dead file's journal, named after the
// number, does not fit the new file: a load reads the new file, a save
// writes its own lines and removes the journal.
TEST_F(SaveUsers, AJournalNeverGivesADeadFileToOneThatReusesItsInode) {
    std::string image = folder_.Path("ext4.img"), mount = folder_.Path("mnt");
    std::filesystem::create_directory(mount);
    ASSERT_TRUE(RunShell("truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1"));
    if (!RunShell("mount -o loop '" + image + "' '" + mount + "' 2>/dev/null"))
        GTEST_SKIP() << "no loop device can be had here";
    struct Unmount {
        std::string at;
        ~Unmount() { RunShell("umount '" + at + "'"); }
    } unmount{mount};
    std::string path = mount + "/a.cfg", other = mount + "/b.cfg";
    WriteBytes(path, kOldFile);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    struct stat dead{};
    ASSERT_EQ(stat(path.c_str(), &dead), 0);
    std::string journal = mount + "/" + PendingName(path);
    ASSERT_EQ(rename(JournalFile(path, PlainSaveOf(kOldFile), mount + "/journal").c_str(), journal.c_str()), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(unlink(other.c_str()), 0);
    const char fresh[] = "[ZOD IZE Settings]\nbit_rate = 999\n";
    std::string preset = mount + "/new.cfg";
    WriteBytes(preset, fresh);
    struct stat born{};
    ASSERT_EQ(stat(preset.c_str(), &born), 0);
    ASSERT_EQ(born.st_ino, dead.st_ino) << "the file system did not reuse the inode number";
    ASSERT_TRUE(FileExists(mount + "/" + PendingName(preset))) << "the dead file's journal has the new file's name";
    EXPECT_EQ(LoadedBitRate(preset), 999);
    EXPECT_EQ(SaveRound(preset), 0);
    EXPECT_EQ(ReadBytes(preset), PlainSaveOf(fresh));
    EXPECT_EQ(Listing(mount), "lost+found\nnew.cfg\n");
}

// ---- Paths -----------------------------------------------------------------------

// A path of 4,086 bytes with a short name: the temporary name, made beside
// the file through the folder's handle, no longer has to fit in PATH_MAX.
TEST(SavePaths, APathNearTheLimitWithAShortNameIsSaved) {
    ScratchFolder folder;
    std::string path = folder.Root();
    std::vector<std::string> levels;
    int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    while (path.size() + 1 + 200 + 6 < 4086) {
        std::string name(std::min<size_t>(200, 4086 - path.size() - 1 - 6 - 1), 'd');
        ASSERT_EQ(mkdirat(dir, name.c_str(), 0755), 0);
        int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = next;
        path += "/" + name;
        levels.push_back(name);
    }
    while (path.size() + 6 < 4086) { // one level more to reach the length exactly
        std::string name(4086 - path.size() - 6 - 1, 'e');
        ASSERT_EQ(mkdirat(dir, name.c_str(), 0755), 0);
        int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = next;
        path += "/" + name;
        levels.push_back(name);
    }
    path += "/a.cfg";
    ASSERT_EQ(path.size(), 4086u);
    int fd = openat(dir, "a.cfg", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, kOldFile, sizeof kOldFile - 1), static_cast<ssize_t>(sizeof kOldFile - 1));
    close(fd);
    EXPECT_EQ(SaveRound(path), 0);
    EXPECT_EQ(LoadedBitRate(path), 4001);
    std::string saved;
    fd = openat(dir, "a.cfg", O_RDONLY);
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
        saved.append(block, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(saved, PlainSaveOf(kOldFile));
    // Only the file is left in its folder; then the tree goes, deepest first.
    int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY);
    DIR* d = fdopendir(listing);
    std::set<std::string> names;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.insert(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::set<std::string>{"a.cfg"});
    unlinkat(dir, "a.cfg", 0);
    for (size_t i = levels.size(); i-- > 0;) {
        int parent = openat(dir, "..", O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = parent;
        unlinkat(dir, levels[i].c_str(), AT_REMOVEDIR);
    }
    close(dir);
}

} // namespace

// ---- No moment at which a save's own file is open to more users -------------------

// At every operation of a save (through the fault seam, which fails
// nothing here), each file the save made beside the preset is either
// private (no group or other bits) or already carries an ACL, so a user
// whom the preset's ACL keeps out never gets to open one and read the
// content written to it later.
std::string g_watched;
std::vector<std::string> g_exposed;

int WatchSiblings(const char* operation) {
    for (const auto& entry : std::filesystem::directory_iterator(g_watched)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.')
            continue;
        struct stat st{};
        if (lstat(entry.path().c_str(), &st) != 0)
            continue;
        bool hasAcl = getxattr(entry.path().c_str(), "system.posix_acl_access", nullptr, 0) > 0;
        if ((st.st_mode & 077) != 0 && !hasAcl)
            g_exposed.push_back(name + " at " + operation);
    }
    return 0;
}

TEST_F(SaveUsers, ASavesOwnFilesNeverGrantMoreThanTheFilesAcl) {
    for (bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "in place" : "by rename");
        std::string folder = Folder(hardLinked ? "acl-linked" : "acl", 0755, alice_);
        std::string path = folder + "/a.cfg";
        WriteBytes(path, kOldFile);
        Own(path, alice_, 0644);
        ASSERT_TRUE(RunShell("setfacl -m u:qvcfg-mallory:--- '" + path + "'"));
        if (hardLinked) {
            ASSERT_EQ(link(path.c_str(), (folder + "/b.cfg").c_str()), 0);
        }
        g_watched = folder;
        g_exposed.clear();
        PlatformSetFaultSeamForTesting(WatchSiblings);
        int result = SaveRound(path);
        PlatformSetFaultSeamForTesting(nullptr);
        EXPECT_EQ(result, 0);
        std::string exposed;
        for (const std::string& e : g_exposed)
            exposed += e + "\n";
        EXPECT_EQ(exposed, "");
        EXPECT_EQ(ReadBytes(path), PlainSaveOf(kOldFile));
    }
}
