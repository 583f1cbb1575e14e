// qvcfg check's stream findings end to end: the built tool over a folder of
// small presets (tests/fixtures/qvcfg/stream), one for each case of the
// rules, against golden outputs in the text and JSON formats.
#include "support/process_runner.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class QvcfgStream : public ::testing::Test {
protected:
    // The presets are copied into the scratch folder so that the names in
    // the output are short and the same everywhere.
    void SetUp() override {
        fs::create_directory(folder_.Path("stream"));
        for (const auto& entry : fs::directory_iterator(FixturePath("qvcfg/stream")))
            fs::copy_file(entry.path(), folder_.Path("stream/" + entry.path().filename().string()));
    }
    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
    }
    static std::string Golden(const std::string& name) { return ReadBytes(FixturePath("qvcfg/" + name)); }
    ScratchFolder folder_;
};

TEST_F(QvcfgStream, EachPresetGivesItsFindingWithTheLevelThatFits) {
    ProcessResult r = Run({"check", "stream"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Golden("stream.check.txt"));
}

TEST_F(QvcfgStream, JsonRecordsCarryTheStreamKind) {
    ProcessResult r = Run({"check", "--format=json", "stream"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Golden("stream.check.json"));
}

TEST_F(QvcfgStream, AssumeZeroJudgesWhatTheFileDoesNotSet) {
    ProcessResult r = Run({"check", "--assume-zero", "stream/unset_interlace.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, Golden("stream.assume-zero.txt"));
}

TEST_F(QvcfgStream, IgnoreLeavesStreamCodesOut) {
    ProcessResult r = Run({"check", "--ignore", "level-macroblock-rate", "stream/1080p5994_level41.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    r = Run({"check", "--ignore=level-bit-rate", "stream/main_bit_rate.cfg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("level-bit-rate:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("level-max-bit-rate:"), std::string::npos) << r.out;
}

// The values and the line of a finding come from the module's own reading,
// past the reader's 64 KiB blocks and over lines longer than it reads.
TEST_F(QvcfgStream, FindingStandsOnItsLineInALargeFile) {
    std::string text = "[ZOD IZE Settings]\r\nprofile_id = 100\r\nlevel_id = 41\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "# a comment line of some forty characters\r\n"; // lines 4 to 2003, 88 KB
    text += "frame_rate = " + std::string(600, '5') + "\r\n";        // too long: never read
    text += "def_horizontal_size = 1920\r\ndef_vertical_size = 1080\r\ninterlace_mode = 0\r\n";
    text += "frame_rate = 59.94\n";                                    // line 2008
    WriteBytes(folder_.Path("large.cfg"), text);
    ProcessResult r = Run({"check", "--ignore", "long-line", "large.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "large.cfg:2008: level-macroblock-rate: level 4.1 allows 245760 macroblocks a second; "
                     "1920x1080 at 59.94 frames a second is 489111: the lowest level that fits is 4.2 (level_id 42)\n"
                     "1 finding in 1 of 1 file\n");
}

TEST_F(QvcfgStream, TheExamplePresetHasNoStreamFinding) {
    fs::copy_file(fs::path(QV_TEST_FIXTURES) / ".." / ".." / "examples" / "encoder.cfg", folder_.Path("encoder.cfg"));
    for (const char* assume : {"--assume-zero", "--quiet"}) {
        ProcessResult r = Run({"check", assume, "encoder.cfg"});
        EXPECT_EQ(r.exitCode, 0) << assume << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << assume;
    }
}

TEST_F(QvcfgStream, HelpStatesHowTheFieldsAreRead) {
    ProcessResult r = Run({"check", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("profile_id is the profile_idc"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--assume-zero"), std::string::npos);
    EXPECT_NE(r.out.find("level-macroblock-rate"), std::string::npos);
}

} // namespace
