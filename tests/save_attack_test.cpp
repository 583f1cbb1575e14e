// Attacks on a save and a load, tried on real files: each row prepares a
// file, saves or loads it, and the runner checks the result, the file's
// bytes afterwards (unchanged, or exactly what a save of the same content in
// a plain file gives) and that no file of the save is left in the folder.
#include "config/config_heap.h"
#include "config/config_file_bytes.h"
#include "config/config_line_reader.h"
#include "module/settings_callbacks.h"
#include "platform/platform.h"
#include "support/module_loader.h"
#include "support/process_runner.h"
#include "support/started_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "platform/files_win32.h"
#include <windows.h>
#include <sddl.h>
#else
#include "platform/files_posix.h"
#include "platform/sibling_paths_posix.h"
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

const char kOldFile[] = "# the user's settings\r\n\r\n[ZOD IZE Settings]\r\nprofile_id = 77 # main\r\n"
                        "bit_rate = 4000\r\n\r\n[Other]\r\nname = clip\r\n";

const char* const kHost = QV_TEST_SAVE_HOST;

enum class Action { Save, Load, SaveAsNobody, LoadAsNobody };
enum class Bytes { Unchanged, AsPlainSave, NotAFile };

struct Scene {
    ScratchFolder* folder = nullptr;
    std::string path;                  // what the action is given
    std::string file;                  // whose bytes are checked (the link's target, ...)
    std::vector<std::string> leftovers; // names a save must remove
    std::vector<std::string> extras;    // other names that belong to the scene
    std::string content = kOldFile;     // what a save starts from
    void (*hold)(Scene&) = nullptr;     // taken once the bytes before are known,
    void (*release)(Scene&) = nullptr;  // and given up right after the call
};

struct Attack {
    const char* name;
    void (*prepare)(Scene&);
    Action action;
    int expectedResult;
    Bytes expectedBytes;
    void (*verify)(const Scene&); // more checks, or null
};

// What a host does: load into a zeroed record, change a value, save.
int SaveRound(const std::string& path) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    LoadSettingsFile(&s, path.c_str());
    s.bit_rate += 1;
    return SaveSettingsFile(&s, path.c_str());
}

std::string PlainSaveOf(const std::string& bytes) {
    std::string path = std::filesystem::current_path().generic_string() + "/reference.cfg";
    WriteBytes(path, bytes);
    EXPECT_EQ(SaveRound(path), 0);
    std::string saved = ReadBytes(path);
    std::remove(path.c_str());
    return saved;
}

std::vector<std::string> Names(const ScratchFolder& folder) {
    std::vector<std::string> names;
    std::string listing = folder.Listing();
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(listing.substr(start, end - start));
    return names;
}

// ---- Running the host program --------------------------------------------------

using Child = StartedProcess;

// asNobody: run as uid and gid 65534 (nobody), without supplementary groups.
Child Spawn(const std::vector<std::string>& arguments, bool asNobody = false, const std::string& out = "") {
    std::vector<std::string> line;
#if !defined(_WIN32)
    if (asNobody)
        line = AsNobody();
#else
    (void)asNobody;
#endif
    line.push_back(SystemPath(kHost));
    line.insert(line.end(), arguments.begin(), arguments.end());
    return StartProcess(line, out);
}

int Wait(Child child) {
    return WaitForProcess(child);
}

void Kill(Child child) {
    KillProcess(child);
}

// ---- Preparations -------------------------------------------------------------

void PlainFile(Scene& s) {
    WriteBytes(s.path, kOldFile);
}

void LongName(Scene& s, size_t length) {
    std::string name(length - 4, 'n');
    s.path = s.file = s.folder->Path(name + ".cfg");
    PlainFile(s);
}

void Name250(Scene& s) { LongName(s, 250); }
void Name255(Scene& s) { LongName(s, 255); }

// Files at the names an earlier, predictable scheme would have used next:
// they must not keep a save from finding a name of its own.
void PlantedNames(Scene& s) {
    PlainFile(s);
    for (int i = 1; i <= 100; ++i) {
        std::string name = ".a.cfg." + std::to_string(i) + ".tmp";
        WriteBytes(s.folder->Path(name), "planted");
        s.extras.push_back(name);
    }
}

void FolderAsFile(Scene& s) {
    std::filesystem::create_directory(s.path);
    s.file.clear();
}

#if defined(_WIN32)

std::wstring Wide(const std::string& path) {
    std::string p = SystemPath(path);
    return std::wstring(p.begin(), p.end());
}

// What a save killed after creating its temporary file leaves.
// The name of a temporary file of a save of path (attempt 0: the usual one).
std::string TemporaryName(const std::string& path, int attempt) {
    std::wstring wide = Wide(path);
    wchar_t* temp = TemporarySiblingPath(wide.c_str(), attempt);
    std::wstring name(temp + BaseNameOffset(temp));
    std::free(temp);
    return std::string(name.begin(), name.end());
}

void HardLink(Scene& s) {
    PlainFile(s);
    s.extras.push_back("other.cfg");
    ASSERT_TRUE(CreateHardLinkW(Wide(s.folder->Path("other.cfg")).c_str(), Wide(s.path).c_str(), nullptr));
}

void DeviceName(Scene& s, const char* name) {
    s.path = s.folder->Path(name);
    s.file.clear();
}
void Com1(Scene& s) { DeviceName(s, "COM1.cfg"); }
void Aux(Scene& s) { DeviceName(s, "AUX.cfg"); }
void Nul(Scene& s) { DeviceName(s, "nul.ini"); }

void VerifyLinkSharesTheContent(const Scene& s) {
    EXPECT_EQ(ReadBytes(s.folder->Path("other.cfg")), ReadBytes(s.file));
}

// The name of the pending sibling of the file at path.
std::string PendingName(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    wchar_t* pending = PendingSiblingPath(Wide(path).c_str(), FileIndexOf(info));
    std::wstring name(pending + BaseNameOffset(pending));
    std::free(pending);
    return std::string(name.begin(), name.end());
}

// The journal an in-place rewrite of path from old to now leaves beside it.
// The system keeps no birth that a write leaves alone, so there is none to
// record of another file (bornOf).
std::string WriteJournal(const std::string& path, const std::string& old, const std::string& now,
                         const std::string& = "") {
    std::string name = PendingName(path);
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    unsigned char header[kJournalHeaderSize];
    WriteJournalHeader(BindingOf(info, old.size(), now.size()), header);
    WriteBytes(path.substr(0, path.find_last_of("/\\") + 1) + name,
               std::string(reinterpret_cast<char*>(header), sizeof header) + old + now);
    return name;
}

// Another process plants a file with two links at the pending name of a
// hard-linked preset: neither a load nor a save takes it for the preset.
void PlantedSiblingWithTwoLinks(Scene& s) {
    HardLink(s);
    std::string planted = PendingName(s.path);
    WriteBytes(s.folder->Path("planted.cfg"), "[ZOD IZE Settings]\r\nbit_rate = 666\r\n");
    ASSERT_TRUE(CreateHardLinkW(Wide(s.folder->Path(planted)).c_str(), Wide(s.folder->Path("planted.cfg")).c_str(),
                                nullptr));
    s.extras.push_back(planted);
    s.extras.push_back("planted.cfg");
}

// A folder at the pending name: the in-place save still succeeds.
void FolderAtThePendingName(Scene& s) {
    HardLink(s);
    std::string planted = PendingName(s.path);
    std::filesystem::create_directory(s.folder->Path(planted));
    s.extras.push_back(planted);
}

void VerifyLoadReadsTheFile(const Scene& s) {
    EncoderSettings settings;
    std::memset(&settings, 0, sizeof settings);
    EXPECT_EQ(LoadSettingsFile(&settings, s.path.c_str()), 0);
    EXPECT_EQ(settings.bit_rate, 4001);
}

// A preset that only administrators may change, with nothing inherited.
const wchar_t kPrivateRights[] = L"D:P(A;;FA;;;BA)(A;;FR;;;WD)";

std::wstring RightsOf(const std::string& path) {
    DWORD needed = 0;
    std::wstring wide = Wide(path);
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<char> descriptor(needed ? needed : 1);
    wchar_t* text = nullptr;
    if (!needed || !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"(unreadable)";
    std::wstring rights(text);
    LocalFree(text);
    return rights;
}

std::wstring g_rightsBefore;

void PrivateRights(Scene& s) {
    PlainFile(s);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateRights, SDDL_REVISION_1, &descriptor,
                                                                     nullptr));
    BOOL set = SetFileSecurityW(Wide(s.path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    ASSERT_TRUE(set);
    g_rightsBefore = RightsOf(s.path);
    ASSERT_TRUE(g_rightsBefore != L"(unreadable)");
}

void VerifyRights(const Scene& s) {
    EXPECT_TRUE(RightsOf(s.file) == g_rightsBefore);
}

// Another process (a virus scanner, say) holds the file open without
// sharing it for longer than a load or save waits.
HANDLE g_holder = INVALID_HANDLE_VALUE;
DWORD g_holderAccess = 0;

void HeldWithoutSharing(Scene& s) {
    PlainFile(s);
    s.hold = [](Scene& scene) {
        g_holder = CreateFileW(Wide(scene.path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(g_holder, INVALID_HANDLE_VALUE);
    };
    s.release = [](Scene&) {
        CloseHandle(g_holder);
        g_holder = INVALID_HANDLE_VALUE;
    };
}


// The same for 50 ms only: the load or save waits and then succeeds.
std::thread g_releaser;

void HeldBriefly(Scene& s) {
    HeldWithoutSharing(s);
    s.hold = [](Scene& scene) {
        g_holder = CreateFileW(Wide(scene.path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(g_holder, INVALID_HANDLE_VALUE);
        g_releaser = std::thread([] {
            Sleep(50);
            CloseHandle(g_holder);
        });
    };
    s.release = [](Scene&) { g_releaser.join(); };
}

// What a save before this lock waited for: a mutex named after the file's
// volume and index, which anyone who may open the file could take. Another
// thread holds it throughout the save: nothing waits for it any more.
HANDLE g_oldMutex = nullptr;
HANDLE g_oldMutexRelease = nullptr;
std::thread g_oldMutexHolder;

void MutexOfAnOlderLockHeld(Scene& s) {
    PlainFile(s);
    s.hold = [](Scene& scene) {
        HANDLE h = CreateFileW(Wide(scene.path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_TRUE(GetFileInformationByHandle(h, &info));
        CloseHandle(h);
        uint64_t key = (FileIndexOf(info) ^ (static_cast<uint64_t>(info.dwVolumeSerialNumber) << 17)) *
                       1099511628211ull;
        wchar_t name[64];
        std::swprintf(name, 64, L"Global\\qv_config_save_%08lx%08lx", static_cast<unsigned long>(key >> 32),
                      static_cast<unsigned long>(key & 0xFFFFFFFFu));
        std::wstring taken(name);
        HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_oldMutexRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_oldMutexHolder = std::thread([taken, held] {
            g_oldMutex = CreateMutexW(nullptr, TRUE, taken.c_str());
            SetEvent(held);
            WaitForSingleObject(g_oldMutexRelease, INFINITE);
            ReleaseMutex(g_oldMutex);
            CloseHandle(g_oldMutex);
        });
        WaitForSingleObject(held, INFINITE);
        CloseHandle(held);
        ASSERT_NE(g_oldMutex, nullptr);
    };
    s.release = [](Scene&) {
        SetEvent(g_oldMutexRelease);
        g_oldMutexHolder.join();
        CloseHandle(g_oldMutexRelease);
    };
}

// Another program keeps the file open throughout the save, sharing
// everything: the system refuses to replace an open file, so the save
// rewrites it in place.
void OpenElsewhere(Scene& s, DWORD access) {
    PlainFile(s);
    g_holderAccess = access;
    s.hold = [](Scene& scene) {
        g_holder = CreateFileW(Wide(scene.path).c_str(), g_holderAccess,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(g_holder, INVALID_HANDLE_VALUE);
    };
    s.release = [](Scene&) {
        CloseHandle(g_holder);
        g_holder = INVALID_HANDLE_VALUE;
    };
}
void OpenForAttributesElsewhere(Scene& s) { OpenElsewhere(s, FILE_READ_ATTRIBUTES); }
void OpenForReadingElsewhere(Scene& s) { OpenElsewhere(s, GENERIC_READ); }

// Runs a Unix program under Wine in folder, and waits until done() holds
// (Wine gives no handle to wait on for it).
template <typename Done>
bool RunUnixProgram(const std::string& folder, const wchar_t* command, Done done) {
    std::wstring line(command);
    std::wstring where = Wide(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, where.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int i = 0; i < 200 && !done(); ++i)
        Sleep(25);
    return done();
}

// A Unix symbolic link (Wine shows it as the file it leads to): the save
// replaces the link's target, and the link stays.
void UnixLink(Scene& s) {
    PlainFile(s);
    s.path = s.folder->Path("link.cfg");
    std::string link = s.path;
    ASSERT_TRUE(RunUnixProgram(s.folder->Root(), L"/bin/ln -s a.cfg link.cfg",
                               [&] { return std::filesystem::exists(link); }))
        << "no Unix link could be made";
}

// The link still leads to the file: both names give one file index. (Wine
// cannot remove a Unix link, so rm does, for the scratch folder's sake.)
void VerifyStillTheSameFile(const Scene& s) {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    for (auto [path, info] : {std::pair<std::string, BY_HANDLE_FILE_INFORMATION*>{s.path, &a}, {s.file, &b}}) {
        HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_TRUE(GetFileInformationByHandle(h, info));
        CloseHandle(h);
    }
    EXPECT_EQ(FileIndexOf(a), FileIndexOf(b)) << "the link was replaced by a file of its own";
    EXPECT_EQ(ReadBytes(s.path), ReadBytes(s.file));
    std::string link = s.path;
    EXPECT_TRUE(RunUnixProgram(s.folder->Root(), L"/bin/rm -f link.cfg",
                               [&] { return !std::filesystem::exists(link); }));
}
#else

// The name of a temporary file of a save of path (attempt 0: the usual one).
std::string TemporaryName(const std::string& path, int attempt) {
    char temp[4096];
    EXPECT_TRUE(TemporarySiblingPath(path.c_str(), attempt, temp, sizeof temp));
    return temp + BaseNameOffset(temp);
}

// The journal an in-place rewrite of path from old to now leaves beside it;
// bornOf names the file whose birth it records (path's own unless given).
std::string WriteJournal(const std::string& path, const std::string& old, const std::string& now,
                         const std::string& bornOf = "") {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    char pending[4096];
    EXPECT_TRUE(PendingSiblingPath(path.c_str(), st.st_ino, pending, sizeof pending));
    int fd = open((bornOf.empty() ? path : bornOf).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    unsigned char header[kJournalHeaderSize];
    MakeJournalHeader(fd, st, old.size(), now.size(), header);
    close(fd);
    WriteBytes(pending, std::string(reinterpret_cast<char*>(header), sizeof header) + old + now);
    return pending + BaseNameOffset(pending);
}

// A preset in a shared folder, writable through its group, saved by a user
// who is not its owner.
void SharedPreset(Scene& s) {
    ASSERT_EQ(chmod(s.folder->Root().c_str(), 0777), 0);
    PlainFile(s);
    ASSERT_EQ(chown(s.path.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(s.path.c_str(), 0664), 0);
}

void VerifyOwnerGroupMode(const Scene& s) {
    struct stat st{};
    ASSERT_EQ(stat(s.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

void PrivateToRoot(Scene& s) {
    ASSERT_EQ(chmod(s.folder->Root().c_str(), 0777), 0);
    PlainFile(s);
    ASSERT_EQ(chmod(s.path.c_str(), 0600), 0);
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

std::string g_aclBefore;

void WithAcl(Scene& s) {
    PlainFile(s);
    ASSERT_EQ(std::system(("setfacl -m u:nobody:rw '" + s.path + "'").c_str()), 0);
    g_aclBefore = Attribute(s.path, "system.posix_acl_access");
    ASSERT_NE(g_aclBefore, "(none)");
}

void VerifyAcl(const Scene& s) {
    EXPECT_EQ(Attribute(s.file, "system.posix_acl_access"), g_aclBefore);
}

void WithAttribute(Scene& s) {
    PlainFile(s);
    ASSERT_EQ(setxattr(s.path.c_str(), "user.origin", "camera 7", 8, 0), 0);
}

void VerifyAttribute(const Scene& s) {
    EXPECT_EQ(Attribute(s.file, "user.origin"), "camera 7");
}

int Flags(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        close(fd);
    return flags;
}

// chattr +d: a rename must not drop it.
void NoDumpFlag(Scene& s) {
    PlainFile(s);
    int fd = open(s.path.c_str(), O_RDONLY);
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << "the test folder's file system keeps no flags";
    flags |= FS_NODUMP_FL;
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
}

void VerifyNoDumpFlag(const Scene& s) {
    EXPECT_NE(Flags(s.file) & FS_NODUMP_FL, 0);
}

void HardLink(Scene& s) {
    PlainFile(s);
    ASSERT_EQ(link(s.path.c_str(), s.folder->Path("other.cfg").c_str()), 0);
    s.extras.push_back("other.cfg");
}

void VerifyLinkSharesTheContent(const Scene& s) {
    struct stat a{}, b{};
    ASSERT_EQ(stat(s.file.c_str(), &a), 0);
    ASSERT_EQ(stat(s.folder->Path("other.cfg").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(ReadBytes(s.folder->Path("other.cfg")), ReadBytes(s.file));
}

void Fifo(Scene& s) {
    ASSERT_EQ(mkfifo(s.path.c_str(), 0666), 0);
    s.file.clear();
}

void LinkTo(Scene& s, const char* device) {
    ASSERT_EQ(symlink(device, s.path.c_str()), 0);
    s.file.clear();
}
void DevZero(Scene& s) { LinkTo(s, "/dev/zero"); }
void DevUrandom(Scene& s) { LinkTo(s, "/dev/urandom"); }

void VerifyStillAFifo(const Scene& s) {
    struct stat st{};
    ASSERT_EQ(lstat(s.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

void VerifyStillALink(const Scene& s) {
    struct stat st{};
    ASSERT_EQ(lstat(s.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

#endif

// ---- Journals of in-place rewrites, as a crash or another program leaves them ----

void MakeHardLink(const std::string& existing, const std::string& name) {
#if defined(_WIN32)
    ASSERT_TRUE(CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr));
#else
    ASSERT_EQ(link(existing.c_str(), name.c_str()), 0);
#endif
}

// A crash in the middle of an in-place rewrite: the file is torn (its first
// block holds the new content), the journal holds the whole new content.
void InterruptedInPlaceSave(Scene& s) {
    PlainFile(s);
    std::string whole = PlainSaveOf(kOldFile);
    s.leftovers.push_back(WriteJournal(s.path, kOldFile, whole));
    WriteBytes(s.path, whole.substr(0, 512));
    s.content = whole;
}

// A crash after a rewrite to shorter content, before the truncation: the
// file holds the new content followed by the old bytes after its end.
void InterruptedShrinkingRewrite(Scene& s) {
    std::string old = kOldFile + std::string("# ") + std::string(8000, 'x') + "\r\n";
    WriteBytes(s.path, old);
    std::string whole = PlainSaveOf(kOldFile);
    ASSERT_LT(whole.size() + 600, old.size());
    WriteJournal(s.path, old, whole);
    WriteBytes(s.path, whole + old.substr(whole.size()));
    s.content = whole;
}

// What every load reads from the file: exactly the scene's content.
void VerifyLoadsReadTheContent(const Scene& s) {
    char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(ConfigReadFileBytes(s.path.c_str(), &bytes, &size), ConfigReadOk);
    EXPECT_EQ(std::string(bytes, size), s.content);
    ConfigHeapFree(bytes);
}

// A journal of this inode number, but of another file's rewrite (the file
// it was made for was deleted and the number reused), or one that the
// file's content no longer fits (another program changed it after the
// crash): never read or applied, and removed by the next save.
void JournalOfAReusedInode(Scene& s) {
    PlainFile(s);
    s.leftovers.push_back(WriteJournal(s.path, "[ZOD IZE Settings]\nbit_rate = 111\n",
                                       "[ZOD IZE Settings]\nbit_rate = 112\n# dead file\n"));
}

void JournalOfAReusedInodeSeenByALoad(Scene& s) {
    JournalOfAReusedInode(s);
    s.leftovers.clear();
}

void JournalOfContentChangedSince(Scene& s) {
    InterruptedInPlaceSave(s);
    WriteBytes(s.path, kOldFile + std::string("# edited after the crash\r\n"));
    s.content = ReadBytes(s.path);
}

// A journal whose file no longer holds anything its rewrite leaves: never
// applied; loads read the file itself, and a save removes the journal.
void StaleJournalOver(Scene& s, const std::string& fileBytes) {
    PlainFile(s);
    s.leftovers.push_back(WriteJournal(s.path, kOldFile, PlainSaveOf(kOldFile)));
    WriteBytes(s.path, fileBytes);
    s.content = fileBytes;
}

void StaleJournalOfAnEmptiedFile(Scene& s) { StaleJournalOver(s, ""); }
void StaleJournalOfAFileCutShort(Scene& s) { StaleJournalOver(s, std::string(kOldFile).substr(0, 40)); }
// The same bytes as the old content: the rewrite never began.
void StaleJournalOfAnUntouchedFile(Scene& s) { StaleJournalOver(s, kOldFile); }

template <void (*Prepare)(Scene&)>
void SeenByALoad(Scene& s) {
    Prepare(s);
    s.leftovers.clear();
}

#if !defined(_WIN32)
// A file that got the inode number of a file whose in-place save was
// killed, holding exactly what that rewrite would have left: the journal
// records the dead file's birth, so it never stands for this one.
void JournalOfAFileBornBefore(Scene& s) {
    std::string dead = s.folder->Path("dead.cfg");
    WriteBytes(dead, kOldFile);
    PlainFile(s);
    std::string whole = PlainSaveOf(kOldFile);
    s.leftovers.push_back(WriteJournal(s.path, kOldFile, whole, dead));
    std::remove(dead.c_str());
    WriteBytes(s.path, whole.substr(0, 512));
    s.content = whole.substr(0, 512);
}
#endif

void VerifyLoadReadsTheFileItself(const Scene& s) {
    EncoderSettings settings;
    std::memset(&settings, 0, sizeof settings);
    EXPECT_EQ(LoadSettingsFile(&settings, s.path.c_str()), 0);
    EXPECT_EQ(settings.bit_rate, 4000);
}

// A load meanwhile reads the whole new content and leaves the repair to
// the next save.
void InterruptedInPlaceSaveSeenByALoad(Scene& s) {
    InterruptedInPlaceSave(s);
    s.leftovers.clear();
}

void VerifyLoadReadsTheNewContent(const Scene& s) {
    EncoderSettings settings;
    std::memset(&settings, 0, sizeof settings);
    EXPECT_EQ(LoadSettingsFile(&settings, s.path.c_str()), 0);
    EXPECT_EQ(settings.bit_rate, 4001);
    EXPECT_EQ(settings.profile_id, 77);
}

// The same crash in a hard-linked file, met through its other name: the
// pending content belongs to the file, whichever name it is reached by.
void InterruptedInPlaceSaveOfALink(Scene& s) {
    InterruptedInPlaceSave(s);
    MakeHardLink(s.path, s.folder->Path("other.cfg"));
    s.path = s.folder->Path("other.cfg");
}

void InterruptedInPlaceSaveOfALinkSeenByALoad(Scene& s) {
    InterruptedInPlaceSaveOfALink(s);
    s.leftovers.clear();
}

// What a save killed while writing leaves.
void KilledSaveLeftover(Scene& s) {
    PlainFile(s);
    std::string name = TemporaryName(s.path, 0);
    WriteBytes(s.folder->Path(name), "half a settings fi");
    s.leftovers.push_back(name);
}

// Something at the usual temporary name that a save cannot remove (anyone
// who may create files in the folder can plant it): the save takes another
// name and does not search the folder, which in a folder of many files would
// make every save slow. A file under a random name of this file's saves
// therefore stays: only a killed save's file at the usual name starts a
// search.
void FolderAtTheUsualTemporaryName(Scene& s) {
    PlainFile(s);
    std::string usual = TemporaryName(s.path, 0);
    std::filesystem::create_directory(s.folder->Path(usual));
    s.extras.push_back(usual);
    WriteBytes(s.folder->Path(TemporaryName(s.path, 1)), "half a settings fi");
}

#if !defined(_WIN32)
// Another user's file at the usual temporary name, in a folder others may
// create files in: the save removes it and takes the name, but it is no sign
// of a killed save of this file, so the folder is not searched either.
void OtherUsersFileAtTheUsualTemporaryName(Scene& s) {
    PlainFile(s);
    std::string usual = TemporaryName(s.path, 0);
    WriteBytes(s.folder->Path(usual), "planted");
    ASSERT_EQ(chown(s.folder->Path(usual).c_str(), 65534, 65534), 0);
    s.leftovers.push_back(usual);
    WriteBytes(s.folder->Path(TemporaryName(s.path, 1)), "half a settings fi");
}
#endif

// Rows for text a save must keep (a byte-order mark, long comment lines,
// UTF-16 and zero bytes) belong here as well, with the same runner.
const Attack kAttacks[] = {
    {"FolderInPlaceOfTheFile_Load", FolderAsFile, Action::Load, 1, Bytes::NotAFile, nullptr},
    {"FolderInPlaceOfTheFile_Save", FolderAsFile, Action::Save, 1, Bytes::NotAFile, nullptr},
    {"Name250Characters", Name250, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"Name255Characters", Name255, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"HundredPlantedTemporaryNames", PlantedNames, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"SaveAfterAKilledSave", KilledSaveLeftover, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"FolderAtTheUsualTemporaryName", FolderAtTheUsualTemporaryName, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"HardLink", HardLink, Action::Save, 0, Bytes::AsPlainSave, VerifyLinkSharesTheContent},
    {"InterruptedInPlaceSave_Load", InterruptedInPlaceSaveSeenByALoad, Action::Load, 0, Bytes::Unchanged,
     VerifyLoadReadsTheNewContent},
    {"InterruptedInPlaceSave_Save", InterruptedInPlaceSave, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"InterruptedShrinkingRewrite_Load", InterruptedShrinkingRewrite, Action::Load, 0, Bytes::Unchanged,
     VerifyLoadsReadTheContent},
    {"JournalOfAReusedInode_Load", JournalOfAReusedInodeSeenByALoad, Action::Load, 0, Bytes::Unchanged,
     VerifyLoadReadsTheFileItself},
    {"JournalOfAReusedInode_Save", JournalOfAReusedInode, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"JournalOfContentChangedSince_Save", JournalOfContentChangedSince, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"StaleJournalOfAnEmptiedFile_Load", SeenByALoad<StaleJournalOfAnEmptiedFile>, Action::Load, 0,
     Bytes::Unchanged, VerifyLoadsReadTheContent},
    {"StaleJournalOfAnEmptiedFile_Save", StaleJournalOfAnEmptiedFile, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"StaleJournalOfAFileCutShort_Load", SeenByALoad<StaleJournalOfAFileCutShort>, Action::Load, 0, Bytes::Unchanged,
     VerifyLoadsReadTheContent},
    {"StaleJournalOfAFileCutShort_Save", StaleJournalOfAFileCutShort, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"StaleJournalOfAnUntouchedFile_Load", SeenByALoad<StaleJournalOfAnUntouchedFile>, Action::Load, 0,
     Bytes::Unchanged, VerifyLoadsReadTheContent},
    {"StaleJournalOfAnUntouchedFile_Save", StaleJournalOfAnUntouchedFile, Action::Save, 0, Bytes::AsPlainSave,
     nullptr},
    {"InterruptedInPlaceSaveOfALink_LoadThroughTheOtherName", InterruptedInPlaceSaveOfALinkSeenByALoad, Action::Load,
     0, Bytes::Unchanged, VerifyLoadReadsTheNewContent},
    {"InterruptedInPlaceSaveOfALink_SaveThroughTheOtherName", InterruptedInPlaceSaveOfALink, Action::Save, 0,
     Bytes::AsPlainSave, VerifyLinkSharesTheContent},
#if defined(_WIN32)
    {"MutexOfAnOlderLockHeld_Save", MutexOfAnOlderLockHeld, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"OpenForAttributesElsewhere_Save", OpenForAttributesElsewhere, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"OpenForReadingElsewhere_Save", OpenForReadingElsewhere, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"UnixLink_Save", UnixLink, Action::Save, 0, Bytes::AsPlainSave, VerifyStillTheSameFile},
    {"UnixLink_Load", UnixLink, Action::Load, 0, Bytes::Unchanged, VerifyStillTheSameFile},
    {"Com1_Load", Com1, Action::Load, 1, Bytes::NotAFile, nullptr},
    {"Com1_Save", Com1, Action::Save, 1, Bytes::NotAFile, nullptr},
    {"Aux_Save", Aux, Action::Save, 1, Bytes::NotAFile, nullptr},
    {"Nul_Save", Nul, Action::Save, 1, Bytes::NotAFile, nullptr},
    {"PrivateAccessRights", PrivateRights, Action::Save, 0, Bytes::AsPlainSave, VerifyRights},
    {"PlantedSiblingWithTwoLinks_Save", PlantedSiblingWithTwoLinks, Action::Save, 0, Bytes::AsPlainSave,
     VerifyLoadReadsTheFile},
    {"FolderAtThePendingName_Save", FolderAtThePendingName, Action::Save, 0, Bytes::AsPlainSave,
     VerifyLinkSharesTheContent},
    {"HeldWithoutSharing_Load", HeldWithoutSharing, Action::Load, 1, Bytes::Unchanged, nullptr},
    {"HeldWithoutSharing_Save", HeldWithoutSharing, Action::Save, 1, Bytes::Unchanged, nullptr},
    {"HeldBriefly_Load", HeldBriefly, Action::Load, 0, Bytes::Unchanged, nullptr},
    {"HeldBriefly_Save", HeldBriefly, Action::Save, 0, Bytes::AsPlainSave, nullptr},
#else
    {"OtherUsersFileAtTheUsualTemporaryName", OtherUsersFileAtTheUsualTemporaryName, Action::Save, 0,
     Bytes::AsPlainSave, nullptr},
    {"JournalOfAFileBornBefore_Load", SeenByALoad<JournalOfAFileBornBefore>, Action::Load, 0, Bytes::Unchanged,
     VerifyLoadsReadTheContent},
    {"JournalOfAFileBornBefore_Save", JournalOfAFileBornBefore, Action::Save, 0, Bytes::AsPlainSave, nullptr},
    {"OtherUserSavesASharedPreset", SharedPreset, Action::SaveAsNobody, 0, Bytes::AsPlainSave, VerifyOwnerGroupMode},
    {"UnreadableExistingFile_Load", PrivateToRoot, Action::LoadAsNobody, 1, Bytes::Unchanged, nullptr},
    {"UnreadableExistingFile_Save", PrivateToRoot, Action::SaveAsNobody, 1, Bytes::Unchanged, nullptr},
    {"AclEntry", WithAcl, Action::Save, 0, Bytes::AsPlainSave, VerifyAcl},
    {"UserAttribute", WithAttribute, Action::Save, 0, Bytes::AsPlainSave, VerifyAttribute},
    {"NoDumpFlag", NoDumpFlag, Action::Save, 0, Bytes::AsPlainSave, VerifyNoDumpFlag},
    {"Fifo_Load", Fifo, Action::Load, 1, Bytes::NotAFile, VerifyStillAFifo},
    {"Fifo_Save", Fifo, Action::Save, 1, Bytes::NotAFile, VerifyStillAFifo},
    {"LinkToDevZero_Load", DevZero, Action::Load, 1, Bytes::NotAFile, VerifyStillALink},
    {"LinkToDevZero_Save", DevZero, Action::Save, 1, Bytes::NotAFile, VerifyStillALink},
    {"LinkToDevUrandom_Save", DevUrandom, Action::Save, 1, Bytes::NotAFile, VerifyStillALink},
#endif
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class SaveAttack : public ::testing::TestWithParam<Attack> {};

int Act(Action action, const std::string& path, bool* recordUnchanged) {
    *recordUnchanged = true;
    switch (action) {
    case Action::Save:
        return SaveRound(path);
    case Action::Load: {
        std::vector<unsigned char> record(8192, 0xAB);
        int result = LoadSettingsFile(reinterpret_cast<EncoderSettings*>(record.data()), path.c_str());
        *recordUnchanged = std::all_of(record.begin(), record.end(), [](unsigned char b) { return b == 0xAB; });
        return result;
    }
    case Action::SaveAsNobody:
    case Action::LoadAsNobody: {
#if defined(_WIN32)
        return -1;
#else
        bool save = action == Action::SaveAsNobody;
        std::string out = std::filesystem::current_path().generic_string() + "/host.out";
        Child child = Spawn(save ? std::vector<std::string>{"save", path, "1"}
                                 : std::vector<std::string>{"load", path},
                            true, save ? "" : out);
        int code = Wait(child);
        if (!save) {
            *recordUnchanged = ReadBytes(out).find("unchanged 1") != std::string::npos;
            std::remove(out.c_str());
        }
        return code;
#endif
    }
    }
    return -1;
}

TEST_P(SaveAttack, ResultBytesAndNoLeftovers) {
    const Attack& attack = GetParam();
#if !defined(_WIN32)
    if ((attack.action == Action::SaveAsNobody || attack.action == Action::LoadAsNobody) && !CanActAsNobody())
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
#endif
    ScratchFolder folder;
    Scene scene;
    scene.folder = &folder;
    scene.path = scene.file = folder.Path("a.cfg");
    attack.prepare(scene);
    if (HasFatalFailure())
        return;
    std::vector<std::string> expectedNames = Names(folder);
    for (const std::string& gone : scene.leftovers)
        expectedNames.erase(std::remove(expectedNames.begin(), expectedNames.end(), gone), expectedNames.end());
    std::string before = scene.file.empty() ? "" : ReadBytes(scene.file);
    if (scene.hold)
        scene.hold(scene);
    if (HasFatalFailure())
        return;

    auto start = std::chrono::steady_clock::now();
    bool recordUnchanged = true;
    int result = Act(attack.action, scene.path, &recordUnchanged);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (scene.release)
        scene.release(scene);

    EXPECT_EQ(result, attack.expectedResult);
    EXPECT_LT(seconds, 5.0) << "the call must return at once";
    if (attack.expectedResult != 0) {
        EXPECT_TRUE(recordUnchanged) << "a failed load changed the record";
    }
    switch (attack.expectedBytes) {
    case Bytes::Unchanged:
        EXPECT_EQ(ReadBytes(scene.file), before);
        break;
    case Bytes::AsPlainSave:
        EXPECT_EQ(ReadBytes(scene.file), PlainSaveOf(scene.content));
        break;
    case Bytes::NotAFile:
        break;
    }
    EXPECT_EQ(Names(folder), expectedNames) << "a save left or removed a file";
    if (attack.verify)
        attack.verify(scene);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveAttack, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<Attack>& row) { return std::string(row.param.name); });

// ---- Processes against one file -------------------------------------------------

// Two processes that read, change and save one file under the save lock, and
// a host that saves it through the module, all at once: every line each of
// them added survives, and the module's value counts every one of its saves.
TEST(SaveAttackProcesses, ConcurrentSaversLoseNothing) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    const int rounds = 40;
    std::string count = std::to_string(rounds);
    std::string target = SystemPath(path);
    Child saver = Spawn({"save", target, count});
    Child first = Spawn({"append", target, "first", count});
    Child second = Spawn({"append", target, "second", count});
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    std::string bytes = ReadBytes(path);
    for (const char* tag : {"first", "second"})
        for (int i = 0; i < rounds; ++i)
            EXPECT_NE(bytes.find("# " + std::string(tag) + " " + std::to_string(i) + "\r\n"), std::string::npos)
                << tag << " " << i << " lost";
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    ASSERT_EQ(LoadSettingsFile(&s, path.c_str()), 0);
    EXPECT_EQ(s.bit_rate, 4000 + rounds);
    EXPECT_EQ(folder.Listing(), "a.cfg\n");
}

// Names of one file in two folders, read, changed and saved at once through
// each: the lock belongs to the file, not to a folder or a name, so the
// saves take turns and every line survives.
TEST(SaveAttackProcesses, HardLinksInTwoFoldersSavedAtOnceLoseNothing) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("first"));
    std::filesystem::create_directory(folder.Path("second"));
    std::string a = folder.Path("first/a.cfg"), b = folder.Path("second/b.cfg");
    WriteBytes(a, kOldFile);
#if defined(_WIN32)
    ASSERT_TRUE(CreateHardLinkW(Wide(b).c_str(), Wide(a).c_str(), nullptr));
#else
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
#endif
    const int rounds = 30;
    std::string count = std::to_string(rounds);
    Child first = Spawn({"append", SystemPath(a), "first", count});
    Child second = Spawn({"append", SystemPath(b), "second", count});
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    std::string bytes = ReadBytes(a);
    for (const char* tag : {"first", "second"})
        for (int i = 0; i < rounds; ++i)
            EXPECT_NE(bytes.find("# " + std::string(tag) + " " + std::to_string(i) + "\r\n"), std::string::npos)
                << tag << " " << i << " lost";
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(ReadBytes(b), bytes);
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(LoadSettingsFile(&s, a.c_str()), 0);
    EXPECT_EQ(s.bit_rate, 4000);
}

// A host saving from two threads at once: each save waits for the other,
// every one succeeds and the file stays whole.
TEST(SaveAttackProcesses, TwoThreadsOfOneHostSaveInTurn) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    int failures[2] = {0, 0};
    auto saver = [&](int which) {
        for (int i = 0; i < 25; ++i) {
            EncoderSettings s;
            std::memset(&s, 0, sizeof s);
            s.profile_id = 77;
            s.bit_rate = which;
            failures[which] += SaveSettingsFile(&s, path.c_str()) != 0;
        }
    };
    std::thread first(saver, 0), second(saver, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    ASSERT_EQ(LoadSettingsFile(&s, path.c_str()), 0);
    EXPECT_EQ(s.profile_id, 77);
    EXPECT_NE(ReadBytes(path).find("[Other]\r\nname"), std::string::npos);
    EXPECT_EQ(folder.Listing(), "a.cfg\n");
}

// Saves killed at random moments: the file is always whole (the old or the
// new content), and the next save leaves nothing else in the folder.
TEST(SaveAttackProcesses, KilledSavesLeaveTheFileWholeAndTheNextSaveCleansUp) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    std::string target = SystemPath(path);
    for (int round = 0; round < 12; ++round) {
        Child saver = Spawn({"save", target, "100000"});
#if defined(_WIN32)
        Sleep(static_cast<DWORD>(30 + 7 * round));
#else
        usleep(static_cast<useconds_t>(5000 + 3000 * round));
#endif
        Kill(saver);
        EncoderSettings s;
        std::memset(&s, 0, sizeof s);
        ASSERT_EQ(LoadSettingsFile(&s, path.c_str()), 0);
        EXPECT_EQ(s.profile_id, 77) << "round " << round;
        EXPECT_NE(ReadBytes(path).find("[Other]\r\nname"), std::string::npos) << "round " << round;
    }
    EXPECT_EQ(SaveRound(path), 0);
    EXPECT_EQ(folder.Listing(), "a.cfg\n");
}

// A load that found no journal and reads a file larger than a rewrite's
// block while an in-place save (a hard-linked file) rewrites it, the save
// stopping after its first block until the load has read: the load reads
// the old or the new content whole, never the new first block and the old
// rest.
struct Choreography {
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0; // 1: the load is about to read; 2: the file is torn; 3: the load is done
    int writes = 0;
};
Choreography* g_dance = nullptr;

void AwaitStep(Choreography* d, std::unique_lock<std::mutex>& held, int step) {
    d->changed.wait_for(held, std::chrono::seconds(5), [&] { return d->step >= step; });
}

int Dance(const char* operation) {
    Choreography* d = g_dance;
    std::unique_lock<std::mutex> held(d->mutex);
    if (std::strcmp(operation, "read file") == 0 && d->step == 0) {
        d->step = 1;
        d->changed.notify_all();
        AwaitStep(d, held, 2);
    } else if (std::strcmp(operation, "pwrite") == 0 && ++d->writes == 2) {
        d->step = 2;
        d->changed.notify_all();
        AwaitStep(d, held, 3);
    }
    return 0;
}

TEST(SaveAttackProcesses, ALoadDuringAnInPlaceRewriteReadsTheOldOrTheNewContentWhole) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    std::string old = kOldFile + std::string("# ") + std::string(150000, 'x') + "\r\n";
    WriteBytes(path, old);
#if defined(_WIN32)
    ASSERT_TRUE(CreateHardLinkW(Wide(folder.Path("other.cfg")).c_str(), Wide(path).c_str(), nullptr));
#else
    ASSERT_EQ(link(path.c_str(), folder.Path("other.cfg").c_str()), 0);
#endif
    Choreography dance;
    g_dance = &dance;
    PlatformSetFaultSeamForTesting(Dance);
    std::string loaded;
    ConfigReadStatus status = ConfigReadFailed;
    std::thread load([&] {
        char* bytes = nullptr;
        size_t size = 0;
        status = ConfigReadFileBytes(path.c_str(), &bytes, &size);
        if (bytes)
            loaded.assign(bytes, size);
        ConfigHeapFree(bytes);
        std::lock_guard<std::mutex> held(dance.mutex);
        dance.step = 3;
        dance.changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> held(dance.mutex);
        AwaitStep(&dance, held, 1);
    }
    int saved = SaveRound(path);
    load.join();
    PlatformSetFaultSeamForTesting(nullptr);
    g_dance = nullptr;
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dance.step, 3) << "the load never waited before its read, or the save never stopped";
    std::string now = ReadBytes(path);
    EXPECT_NE(now, old);
    EXPECT_EQ(status, ConfigReadOk);
    EXPECT_TRUE(loaded == old || loaded == now) << "the load read a mix of " << loaded.size() << " bytes";
    EXPECT_EQ(folder.Listing(), "a.cfg\nother.cfg\n");
}

#if defined(_WIN32)
// Each operation of an in-place rewrite (a hard-linked file) and of a
// replacement by rename failing: a save that returns 1 leaves what every
// load reads, and the file, exactly as before; one that returns 0 leaves
// the whole new content for every load. The new content is longer than the
// old, so the rewrite first grows the file.
const char* g_failing[2] = {nullptr, nullptr};

int FailNamed(const char* operation) {
    for (const char* name : g_failing)
        if (name && std::strcmp(name, operation) == 0)
            return 1;
    return 0;
}

int LoadedBitRate(const std::string& path) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    return LoadSettingsFile(&s, path.c_str()) == 0 ? s.bit_rate : -1;
}

TEST(SaveAttackProcesses, AFailedSaveLeavesWhatLoadsReadAsBefore) {
    enum Raw { Old, New, Torn };
    struct Row {
        const char* first;
        const char* second;
        bool hardLinked;
        int expected;
        Raw raw;
        bool journalStays;
    } rows[] = {
        {"fallocate", nullptr, true, 1, Old, false},
        {"pwrite", nullptr, true, 1, Old, false},
        {"ftruncate", nullptr, true, 1, Old, false},
        {"fsync", nullptr, true, 1, Old, false},
        {"write", nullptr, true, 1, Old, false},
        {"fsync temporary", nullptr, true, 1, Old, false},
        // Without the journal's name the rewrite still goes ahead.
        {"rename pending", nullptr, true, 0, New, false},
        // Neither the new nor the old content can be written: the journal
        // holds the whole new content, which loads read.
        {"pwrite", "undo pwrite", true, 0, Torn, true},
        {"fsync", "undo pwrite", true, 0, New, true},
        // The journal cannot be removed: it is voided and stays.
        {"unlink journal", nullptr, true, 0, New, true},
        {"write", nullptr, false, 1, Old, false},
        {"fsync temporary", nullptr, false, 1, Old, false},
        {"rename", nullptr, false, 1, Old, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + (row.second ? std::string(" and ") + row.second : "") +
                     (row.hardLinked ? " in place" : " by rename"));
        ScratchFolder folder;
        std::string path = folder.Path("a.cfg");
        WriteBytes(path, kOldFile);
        if (row.hardLinked) {
            ASSERT_TRUE(CreateHardLinkW(Wide(folder.Path("other.cfg")).c_str(), Wide(path).c_str(), nullptr));
        }
        std::string names = folder.Listing();
        std::string journal = PendingName(path);
        g_failing[0] = row.first;
        g_failing[1] = row.second;
        PlatformSetFaultSeamForTesting(FailNamed);
        int result = SaveRound(path);
        PlatformSetFaultSeamForTesting(nullptr);
        EXPECT_EQ(result, row.expected);
        std::string raw = ReadBytes(path);
        if (row.raw == Old)
            EXPECT_EQ(raw, std::string(kOldFile));
        else if (row.raw == New)
            EXPECT_EQ(raw, PlainSaveOf(kOldFile));
        else
            EXPECT_NE(raw, PlainSaveOf(kOldFile));
        EXPECT_EQ(LoadedBitRate(path), row.expected == 0 ? 4001 : 4000);
        if (row.journalStays) {
            EXPECT_EQ(folder.Listing(), journal + "\n" + names);
            // The next save finishes or removes it and starts from what loads read.
            EXPECT_EQ(SaveRound(path), 0);
            EXPECT_EQ(LoadedBitRate(path), 4002);
        }
        EXPECT_EQ(folder.Listing(), names);
    }
}
#endif

#if !defined(_WIN32)
// A file with two names is rewritten in place, so its device and inode stay.
// Each rewrite must still change what the same-file check looks at (size
// and modification time), even one of as many bytes right after the write
// before, within one tick of the file system's clock: else a save that read
// the file before it would take the file for unchanged and set its lines
// over the older content.
TEST(SaveAttackProcesses, AnInPlaceRewriteAlwaysChangesTheModificationTime) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(link(path.c_str(), folder.Path("b.cfg").c_str()), 0);
    ASSERT_EQ(SaveRound(path), 0); // from here on every save writes as many bytes
    for (int round = 0; round < 20; ++round) {
        struct stat before{}, after{};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ASSERT_EQ(SaveRound(path), 0);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        EXPECT_TRUE(after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            << "round " << round;
    }
}
#endif

#if defined(_WIN32)
// Another thread swaps the names of two folders, each with a preset x.cfg
// (d to t, e to d, t to e, again and again), while a host loads and saves
// d\x.cfg. A save may fail while a folder is away or being renamed, but
// some go through, and each file stays in its own folder: no save reads the
// file in one folder and replaces the file of that name in the other. Each
// folder's mark file says which preset belongs to it.
TEST(SaveAttackProcesses, FoldersSwappedDuringSavesNeverTradeContent) {
    ScratchFolder folder;
    const std::string d = folder.Path("d"), e = folder.Path("e"), t = folder.Path("t");
    for (const char* name : {"one", "two"}) {
        std::string at = std::string(name) == "one" ? d : e;
        ASSERT_TRUE(CreateDirectoryW(Wide(at).c_str(), nullptr));
        WriteBytes(at + "/mark", name);
        WriteBytes(at + "/x.cfg", std::string("# ") + name + "\r\n[ZOD IZE Settings]\r\nbit_rate = 100\r\n");
    }
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        std::wstring wd = Wide(d), we = Wide(e), wt = Wide(t);
        while (!stop) {
            if (!MoveFileW(wd.c_str(), wt.c_str()))
                continue; // held by a save
            while (!MoveFileW(we.c_str(), wd.c_str()) && !stop)
                ;
            while (!MoveFileW(wt.c_str(), we.c_str()) && !stop)
                ;
            ++swaps;
            Sleep(1); // now and then a save gets the folders as they are
        }
    });
    int saved = 0;
    for (int round = 0; round < 400; ++round)
        saved += SaveRound(d + "/x.cfg") == 0 ? 1 : 0;
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(saved, 0);
    for (const std::string& at : {d, e}) {
        std::string mark = ReadBytes(at + "/mark");
        std::string bytes = ReadBytes(at + "/x.cfg");
        EXPECT_EQ(bytes.rfind("# " + mark + "\r\n", 0), 0u) << at << " (mark " << mark << ") holds the other folder's preset:\n" << bytes.substr(0, 60);
        EXPECT_EQ(bytes.find('\0'), std::string::npos);
    }
    EXPECT_EQ(folder.Listing(), "d\ne\n");
}
#endif

} // namespace
