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
