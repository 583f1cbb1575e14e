// qvcfg check --fix and --diff end to end: a CR LF preset with every slip
// that has one right answer, and some that have not, against the golden
// files in tests/fixtures/qvcfg/fix (the fixed bytes, the report, the diff).
#include "support/process_runner.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string FixFixture(const std::string& name) {
    return FixturePath("qvcfg/fix/" + name);
}

class QvcfgFix : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
    }
    void Copy(const std::string& from, const std::string& to) { WriteBytes(folder_.Path(to), ReadBytes(FixFixture(from))); }
    std::string File(const std::string& name) { return ReadBytes(folder_.Path(name)); }
    ScratchFolder folder_;
};

TEST_F(QvcfgFix, DiffPrintsTheFixesAndWritesNothing) {
    Copy("fixable.cfg", "fixable.cfg");
    ProcessResult r = Run({"check", "--diff", "fixable.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadBytes(FixFixture("fixable.diff")));
    EXPECT_EQ(File("fixable.cfg"), ReadBytes(FixFixture("fixable.cfg")));
}

TEST_F(QvcfgFix, FixMendsWhatHasOneRightAnswerAndReportsTheRest) {
    // Mended: the byte-order mark, the key above the section, the later
    // level_id, max-bit-rate and "num threads", level_id for 1080p59.94.
    // Left: a bad value under a misspelt key (idr.interval = 12abc), a
    // nearest guess (profle_id), a spelling of a key the file already sets,
    // a key in another section; the line ends stay CR LF.
    Copy("fixable.cfg", "fixable.cfg");
    ProcessResult r = Run({"check", "--fix", "fixable.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadBytes(FixFixture("fixable.fix.txt")));
    EXPECT_EQ(File("fixable.cfg"), ReadBytes(FixFixture("fixable.fixed.cfg")));

    // A second run finds nothing more to mend and leaves the bytes.
    r = Run({"check", "--fix", "fixable.cfg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("4 findings in 1 of 1 file; 0 fixed\n"), std::string::npos) << r.out;
    EXPECT_EQ(File("fixable.cfg"), ReadBytes(FixFixture("fixable.fixed.cfg")));
    r = Run({"check", "--diff", "fixable.cfg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(QvcfgFix, IgnoredAndSuppressedFindingsAreNotFixed) {
    struct {
        std::vector<std::string> options;
        std::string kept; // a line of the original that must stay
    } cases[] = {
        {{"--ignore", "duplicate-key"}, "level_id = 40\r\n"},
        {{"--ignore=level-macroblock-rate"}, "level_id = 41\r\n"},
        {{"--ignore", "unknown-key"}, "max-bit-rate = 20000000\r\n"},
        {{"--ignore", "outside-section"}, "bit_rate = 8000000  # above the section\r\n"},
    };
    for (const auto& c : cases) {
        Copy("fixable.cfg", "fixable.cfg");
        std::vector<std::string> arguments = {"check", "--fix"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("fixable.cfg");
        ProcessResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 1) << c.kept << r.err;
        EXPECT_NE(File("fixable.cfg").find(c.kept), std::string::npos) << c.kept;
    }
    // The same through a comment on the line.
    Copy("fixable.cfg", "fixable.cfg");
    std::string bytes = File("fixable.cfg");
    std::string line = "level_id = 40\r\n";
    bytes.replace(bytes.find(line), line.size(), "level_id = 40 # qvcfg: ignore=duplicate-key\r\n");
    WriteBytes(folder_.Path("fixable.cfg"), bytes);
    ProcessResult r = Run({"check", "--fix", "fixable.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(File("fixable.cfg").find("level_id = 40 # qvcfg: ignore=duplicate-key\r\n"), std::string::npos);
}

TEST_F(QvcfgFix, CleanFilesAndUnreadableOnesAreLeftAlone) {
    Copy("fixable.fixed.cfg", "clean.cfg");
    std::string clean = "[ZOD IZE Settings]\nprofile_id = 100\n";
    WriteBytes(folder_.Path("clean.cfg"), clean);
    ProcessResult r = Run({"check", "--fix", "clean.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(File("clean.cfg"), clean);
    r = Run({"check", "--diff", "clean.cfg", "missing.cfg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(File("clean.cfg"), clean);
}

// A byte-order mark followed by FF FE or FE FF stays: without it the file
// would begin as UTF-16 text does, and the module would load nothing.
TEST_F(QvcfgFix, AByteOrderMarkThatKeepsTheFileFromReadingAsUtf16Stays) {
    for (const char* after : {"\xFF\xFE", "\xFE\xFF"}) {
        std::string bytes = std::string("\xEF\xBB\xBF") + after + "#c\n[ZOD IZE Settings]\nprofile_id = 100\n";
        WriteBytes(folder_.Path("marked.cfg"), bytes);
        ProcessResult r = Run({"check", "--fix", "marked.cfg"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(File("marked.cfg"), bytes);
    }
}

} // namespace
