// A save never destroys the file it replaces, and a failed save says so.
#include "support/process_runner.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Checks what a save through the export leaves on disk, whether it succeeds or fails. Each test
// prepares a path in its own scratch folder, calls the fixture's save once and compares the result
// with 0 for success or 1 for failure. It then looks at what is left: the bytes, the mode or link,
// or the folder's listing, where a stray temporary file would show up as an extra name. The
// failure cases that start from this text expect it back byte for byte.
const char kOldFile[] = "# the user's settings\r\n\r\n[ZOD IZE Settings]\r\nprofile_id = 77\r\n";

class SaveDurability : public ::testing::Test {
protected:
    int Save(const std::string& path) {
        EncoderSettings s = FullySetRecord();
        return ExportedSave()(&s, path.c_str());
    }
    ScratchFolder folder_;
};

TEST_F(SaveDurability, MissingFolderFailsAndCreatesNothing) {
    EXPECT_EQ(Save(folder_.Path("no-such-folder/a.cfg")), 1);
    EXPECT_EQ(folder_.Listing(), "");
}

TEST_F(SaveDurability, FolderInPlaceOfTheFileFailsAndStaysAFolder) {
    std::string path = folder_.Path("settings.cfg");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(Save(path), 1);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(folder_.Listing(), "settings.cfg\n");
}

TEST_F(SaveDurability, SuccessfulSaveReplacesTheFileAndLeavesNoTemporaryFile) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    EXPECT_EQ(Save(path), 0);
    EXPECT_NE(ReadBytes(path), kOldFile);
    // The comment line is not a setting, so finding it again shows that the save carried over the
    // old text instead of writing a fresh file.
    EXPECT_NE(ReadBytes(path).find("# the user's settings\r\n"), std::string::npos);
    EXPECT_EQ(folder_.Listing(), "a.cfg\n");
}

#if defined(_WIN32)

TEST_F(SaveDurability, ReadOnlyFileStaysAsItIs) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Save(path), 1);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(folder_.Listing(), "a.cfg\n");
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

#else

TEST_F(SaveDurability, FileSizeLimitStopsTheWritePartWayAndTheOldFileSurvives) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    // Beyond the limit a write fails with EFBIG instead of ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges. The old file's 62 bytes fit under 1000, so only the new content
    // can hit the limit.
    rlimit limited = old;
    limited.rlim_cur = 1000; // the new content is several kilobytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int result = Save(path);
    // The limit and the handler apply to the whole process, so both are put back before any check
    // can report or return.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(folder_.Listing(), "a.cfg\n");
}

TEST_F(SaveDurability, FileKeepsItsPermissions) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(Save(path), 0);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveDurability, SymbolicLinkStaysALinkAndItsTargetGetsTheContent) {
    std::string target = folder_.Path("real.cfg");
    std::string link = folder_.Path("link.cfg");
    WriteBytes(target, kOldFile);
    // A relative target is resolved from the link's folder, not from the working directory.
    ASSERT_EQ(symlink("real.cfg", link.c_str()), 0);
    ASSERT_EQ(Save(link), 0);
    struct stat st{};
    // stat would follow the link and describe real.cfg; lstat describes the link itself.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadBytes(target), kOldFile);
    EXPECT_EQ(folder_.Listing(), "link.cfg\nreal.cfg\n");
}

TEST_F(SaveDurability, ReadOnlyFileStaysAsItIsEvenForRoot) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    // Root may write despite these bits, and a rename needs rights on the folder only, so the
    // refusal has to come from the save looking at the mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(Save(path), 1);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(folder_.Listing(), "a.cfg\n");
}

TEST_F(SaveDurability, FileThatCannotBeReadWholeIsNotOverwritten) {
    std::string path = folder_.Path("a.cfg");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(chmod(path.c_str(), 0200), 0); // writable, not readable
    // Root reads every file: the save runs in a child as user nobody, who
    // owns the file.
    if (!CanActAsNobody())
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    pid_t child = fork();
    if (child == 0) {
        // The order matters: once the user ID is given up, the process may no longer change its
        // groups. Exit code 99 keeps a failed switch apart from the save's own 0 or 1.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(99);
        // _exit ends the child without running destructors or exit handlers, so the scratch folder
        // and the test's buffered output are left to the parent.
        _exit(Save(path));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code; -1 makes the check below fail.
    int result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(result, 1);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadBytes(path), kOldFile);
}

#endif

} // namespace
