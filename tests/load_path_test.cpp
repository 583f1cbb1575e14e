// A load finds the file the path names, however it is spelled: folders and
// links on the way, relative names, "." and "..", paths longer than the
// kernel takes in one call; and it refuses what the save refuses.
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kFile[] = "[ZOD IZE Settings]\nbit_rate = 4000\n";

// What a load gives: the bit rate read, 0 for a missing file (nothing read,
// result 0), -1 when the load fails.
int LoadedBitRate(const std::string& path) {
    EncoderSettings s;
    std::memset(&s, 0, sizeof s);
    return ExportedLoad()(&s, path.c_str()) == 0 ? s.bit_rate : -1;
}

class LoadPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(folder_.Path("sub").c_str(), 0755), 0);
        WriteBytes(folder_.Path("a.cfg"), kFile);
        WriteBytes(folder_.Path("sub/b.cfg"), kFile);
    }
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    void Link(const std::string& text, const std::string& name) const {
        ASSERT_EQ(symlink(text.c_str(), Path(name).c_str()), 0) << name;
    }
    ScratchFolder folder_;
};

TEST_F(LoadPath, NamesOnTheWayResolveToTheFile) {
    Link("sub", "via");
    Link(Path("sub"), "absolute");
    Link("a.cfg", "link.cfg");
    Link("link.cfg", "chain.cfg");
    Link("via/b.cfg", "through.cfg");
    Link("nowhere.cfg", "dangling.cfg");
    Link("loop.cfg", "loop.cfg");
    ASSERT_EQ(mkdir(Path("folder.cfg").c_str(), 0755), 0);
    struct Row {
        const char* name;
        std::string path;
        int expected;
    } rows[] = {
        {"PlainPath", Path("a.cfg"), 4000},
        {"DotAndDotDot", Path("sub/./../sub/b.cfg"), 4000},
        {"RepeatedSlashes", Path("sub//b.cfg"), 4000},
        {"LinkedFolderOnTheWay", Path("via/b.cfg"), 4000},
        {"AbsoluteLinkOnTheWay", Path("absolute/b.cfg"), 4000},
        {"DotDotAfterALinkedFolder", Path("via/../a.cfg"), 4000}, // the link's target's parent
        {"LinkAtTheName", Path("link.cfg"), 4000},
        {"ChainOfLinks", Path("chain.cfg"), 4000},
        {"LinkThroughALinkedFolder", Path("through.cfg"), 4000},
        {"DanglingLink", Path("dangling.cfg"), 0},
        {"MissingFile", Path("none.cfg"), 0},
        {"MissingFolder", Path("none/a.cfg"), 0},
        {"FileAsAFolderOnTheWay", Path("a.cfg/b.cfg"), 0},
        {"LinkToItself", Path("loop.cfg"), -1},
        {"FolderAtTheName", Path("folder.cfg"), -1},
        {"FolderAtTheNameThroughALink", Path("via/../folder.cfg"), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LoadedBitRate(row.path), row.expected) << row.path;
    }
}

TEST_F(LoadPath, RelativePathsStartAtTheCurrentFolder) {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(Path("sub").c_str()), 0);
    int bare = LoadedBitRate("b.cfg");
    int up = LoadedBitRate("../a.cfg");
    int dot = LoadedBitRate("./b.cfg");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(bare, 4000);
    EXPECT_EQ(up, 4000);
    EXPECT_EQ(dot, 4000);
}

// Twenty folders of 250 characters: more than the kernel resolves in one
// call (PATH_MAX), which the load walks one name at a time.
TEST_F(LoadPath, PathLongerThanTheKernelTakesInOneCall) {
    std::string name(250, 'f');
    std::string path = folder_.Root();
    int folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0) << std::strerror(errno);
        int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        path += "/" + name;
    }
    int fd = openat(folder, "deep.cfg", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    close(folder);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kFile, sizeof kFile - 1), static_cast<ssize_t>(sizeof kFile - 1));
    close(fd);
    path += "/deep.cfg";
    ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(LoadedBitRate(path), 4000);
}

// A link on the way in a sticky folder that everyone may write is followed
// only when the caller or the folder's owner made it: one of another user's
// (here nobody's, made so by root) is refused wherever it lies on the path.
TEST_F(LoadPath, OthersLinkInAStickyFolderIsRefusedOnTheWayToo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root (CI runs as root)";
    std::string sticky = Path("sticky");
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    Link("../sub", "sticky/nobodys");
    Link("../sub", "sticky/roots");
    ASSERT_EQ(lchown(Path("sticky/nobodys").c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadedBitRate(Path("sticky/nobodys/b.cfg")), -1);
    EXPECT_EQ(LoadedBitRate(Path("sticky/roots/b.cfg")), 4000);
    Link("../a.cfg", "sticky/nobodys.cfg");
    ASSERT_EQ(lchown(Path("sticky/nobodys.cfg").c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadedBitRate(Path("sticky/nobodys.cfg")), -1);
}

} // namespace
