// qvcfg fmt end to end: a hand-edited preset against its golden files in
// tests/fixtures/qvcfg/fmt, and the promise that fmt gives what the module
// itself writes, so that a host's later save of the record changes nothing.
#include "support/process_runner.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"
#include "support/timed_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string FmtFixture(const std::string& name) {
    return FixturePath("qvcfg/fmt/" + name);
}

class QvcfgFmt : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
    }
    std::string File(const std::string& name) { return ReadBytes(folder_.Path(name)); }
    ScratchFolder folder_;
};

TEST_F(QvcfgFmt, AHandEditedPresetGetsItsGoldenForm) {
    WriteBytes(folder_.Path("messy.cfg"), ReadBytes(FmtFixture("messy.cfg")));
    ProcessResult r = Run({"fmt", "--check", "messy.cfg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qvcfg: messy.cfg: not formatted\n");
    r = Run({"fmt", "--diff", "messy.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, ReadBytes(FmtFixture("messy.fmt.diff")));
    EXPECT_EQ(File("messy.cfg"), ReadBytes(FmtFixture("messy.cfg")));

    r = Run({"fmt", "messy.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(File("messy.cfg"), ReadBytes(FmtFixture("messy.fmt.cfg")));
    for (const char* option : {"--check", "--diff"}) {
        r = Run({"fmt", option, "messy.cfg"});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_EQ(r.out + r.err, "") << option;
    }
}

// A file the module saved is formatted; one whose spacing was spoilt gets
// the module's bytes back from fmt, and a save then changes nothing.
TEST_F(QvcfgFmt, FmtGivesWhatTheModuleWrites) {
    std::string path = folder_.Path("saved.cfg");
    WriteBytes(path, ReadBytes(FixturePath("../../examples/encoder.cfg")));
    EncoderSettings record{};
    ASSERT_EQ(ExportedLoad()(&record, path.c_str()), 0);
    ASSERT_EQ(ExportedSave()(&record, path.c_str()), 0);
    std::string saved = File("saved.cfg");
    ProcessResult r = Run({"fmt", "--check", "saved.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Every other key line without its padding, empty lines in between.
    std::string spoilt;
    size_t start = 0;
    int n = 0;
    while (start < saved.size()) {
        size_t end = saved.find('\n', start) + 1;
        std::string line = saved.substr(start, end - start);
        size_t equals = line.find(" = ");
        if (equals != std::string::npos && line[0] != '#' && ++n % 2) {
            size_t keyEnd = line.find_last_not_of(' ', equals) + 1;
            line = line.substr(0, keyEnd) + "=" + line.substr(equals + 3);
            line += "\r\n\r\n"; // empty lines, which the module drops
        }
        spoilt += line;
        start = end;
    }
    ASSERT_NE(spoilt, saved);
    WriteBytes(path, spoilt);
    r = Run({"fmt", "saved.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(File("saved.cfg") == saved); // (the whole file: too long to print)
    ASSERT_EQ(ExportedSave()(&record, path.c_str()), 0);
    EXPECT_TRUE(File("saved.cfg") == saved);
}

TEST_F(QvcfgFmt, StandardInputAndErrors) {
    // Standard input goes to standard output in its formatted form.
    TimedProcess p;
    p.program = QV_TEST_QVCFG;
    p.arguments = {"fmt", "-"};
    p.folder = folder_.Root();
    p.inputPath = FmtFixture("messy.cfg");
    ProcessResult r = RunTimedProcess(p);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, WithoutCarriageReturns(ReadBytes(FmtFixture("messy.fmt.cfg"))));
    p.arguments = {"fmt", "--check", "-"};
    r = RunTimedProcess(p);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qvcfg: <stdin>: not formatted\n");

    WriteBytes(folder_.Path("in.cfg"), "[ZOD IZE Settings]\nlevel_id=41\n");
    struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"fmt"}, "qvcfg: fmt needs a FILE or DIR (see qvcfg fmt --help)\n"},
        {{"fmt", "--tidy", "in.cfg"}, "qvcfg: unknown option '--tidy' for fmt (see qvcfg fmt --help)\n"},
        {{"fmt", "missing.cfg"}, "qvcfg: missing.cfg: no such file\n"},
    };
    for (const auto& c : cases) {
        r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(File("in.cfg"), "[ZOD IZE Settings]\nlevel_id=41\n");
}

} // namespace
