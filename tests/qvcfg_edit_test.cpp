// qvcfg's edits end to end: set, unset, get, set --from-json, --dry-run and
// diff, run as a user who keeps presets in git runs them. Every result file
// is compared whole with a golden file in tests/fixtures/qvcfg/edit (or byte
// for byte with the file before), on a partial preset (CR LF), a full one
// (examples/encoder.cfg, CR LF), an LF file without a final line end, and a
// file without the settings section.
#include "support/process_runner.h"
#include "support/test_files.h"
#include "support/timed_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
    return FixturePath("qvcfg/" + name);
}

// Where each preset of the cases comes from.
std::string Source(const std::string& name) {
    if (name == "encoder.cfg")
        return FixturePath("../../examples/encoder.cfg");
    if (name == "partial.cfg" || name == "a.cfg" || name == "b.cfg")
        return Fixture(name);
    return Fixture("edit/" + name);
}

class QvcfgEdit : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
    }
    void Copy(const std::string& name) { WriteBytes(folder_.Path(name), ReadBytes(Source(name))); }
    // set --from-json with the JSON in a file: a command line under Windows
    // would need its quotes escaped.
    ProcessResult SetFromJson(const std::string& file, const std::string& json) {
        WriteBytes(folder_.Path("change.json"), json);
        return Run({"set", file, "--from-json", "change.json"});
    }
    std::string File(const std::string& name) { return ReadBytes(folder_.Path(name)); }
    ScratchFolder folder_;
};

TEST_F(QvcfgEdit, EachCommandGivesItsGoldenFileAndOutput) {
    struct {
        std::string file;
        std::vector<std::string> arguments; // after the command and FILE
        const char* command;
        int exitCode;
        std::string goldenFile; // empty: the file must stay byte for byte
        std::string goldenOut;  // empty: nothing on standard output
    } cases[] = {
        // Only the named values' texts change; 0x29 and 29.97 of the others stay.
        {"partial.cfg", {"level_id=42", "max_frame_size={5,6,7}", "frame_rate=25"}, "set", 0, "partial.set.cfg", ""},
        {"partial.cfg", {"--dry-run", "level_id=42", "max_frame_size={5,6,7}", "frame_rate=25"}, "set", 0, "",
         "partial.set.diff"},
        {"partial.cfg", {"level_id", "max_frame_size"}, "unset", 0, "partial.unset.cfg", ""},
        {"partial.cfg", {"--dry-run", "level_id", "max_frame_size"}, "unset", 0, "", "partial.unset.diff"},
        // LF stays LF, the missing last line end stays missing, the key in
        // [Output] stays; a key without "=" gets one before its "#"; a key
        // the file lacks goes to the end of the section's last kept line; a
        // shorter list keeps the elements the file sets beyond it.
        {"lf.cfg", {"bit_rate=8000000", "profile_id=100", "num_threads=4", "max_frame_size={5}", "frame_rate=25"},
         "set", 0, "lf.set.cfg", ""},
        {"lf.cfg",
         {"--dry-run", "bit_rate=8000000", "profile_id=100", "num_threads=4", "max_frame_size={5}", "frame_rate=25"},
         "set", 0, "", "lf.set.diff"},
        {"lf.cfg", {"num_threads", "bit_rate", "level_id"}, "unset", 0, "lf.unset.cfg", ""},
        {"lf.cfg", {"--dry-run", "num_threads", "bit_rate", "level_id"}, "unset", 0, "", "lf.unset.diff"},
        {"encoder.cfg", {"level_id=40", "frame_rate=25"}, "set", 0, "encoder.set.cfg", ""},
        {"encoder.cfg", {"--dry-run", "level_id=40", "frame_rate=25"}, "set", 0, "", "encoder.set.diff"},
        {"encoder.cfg", {"bit_rate"}, "unset", 0, "encoder.unset.cfg", ""},
        {"nosection.cfg", {"bit_rate=1", "level_id=40"}, "set", 0, "nosection.set.cfg", ""},
        {"nosection.cfg", {"--dry-run", "bit_rate=1", "level_id=40"}, "set", 0, "", "nosection.set.diff"},
        {"lf.cfg", {"--json"}, "show", 0, "", "lf.show.json"},
        {"a.cfg", {"b.cfg", "--json"}, "diff", 1, "", "a_b.diff.json"},
    };
    for (const auto& c : cases) {
        std::string label = std::string(c.command) + " " + c.file + " " + c.arguments.back();
        Copy(c.file);
        Copy("b.cfg");
        std::string before = File(c.file);
        std::vector<std::string> arguments{c.command, c.file};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProcessResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.err;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.out, c.goldenOut.empty() ? std::string() : ReadBytes(Fixture("edit/" + c.goldenOut))) << label;
        EXPECT_EQ(File(c.file), c.goldenFile.empty() ? before : ReadBytes(Fixture("edit/" + c.goldenFile))) << label;
    }
}

// --dry-run prints a diff that patch and git apply turn into exactly the
// bytes the edit writes: CR LF, LF, a lone CR (which patch reads as part of
// the line) and a last line without an end alike.
TEST_F(QvcfgEdit, DryRunDiffAppliesToTheFileByteForByte) {
    struct {
        std::string content; // empty: no file yet
        std::vector<std::string> edit;
    } cases[] = {
        {ReadBytes(Source("partial.cfg")), {"set", "level_id=42", "max_frame_size={5,6,7}"}},
        {ReadBytes(Source("partial.cfg")), {"unset", "level_id", "max_frame_size"}},
        {ReadBytes(Source("lf.cfg")), {"set", "bit_rate=8000000", "num_threads=4", "frame_rate=25"}},
        {"# one\r[ZOD IZE Settings]\rbit_rate = 5\r\nlevel_id = 3\r\n# end", {"set", "bit_rate=77", "level_id=9"}},
        {"[ZOD IZE Settings]\r\nbit_rate = 5", {"set", "profile_id=77"}},
        {"", {"set", "profile_id=77"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> dry = {c.edit[0], "f.cfg", "--dry-run"}, real = {c.edit[0], "e.cfg"};
        dry.insert(dry.end(), c.edit.begin() + 1, c.edit.end());
        real.insert(real.end(), c.edit.begin() + 1, c.edit.end());
        for (const char* name : {"f.cfg", "e.cfg", "p.cfg"}) {
            fs::remove(folder_.Path(name));
            if (!c.content.empty())
                WriteBytes(folder_.Path(name), c.content);
        }
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = dry;
        p.folder = folder_.Root();
        p.outputPath = folder_.Path("f.diff"); // the bytes as printed, CRs included
        ASSERT_EQ(RunTimedProcess(p).exitCode, 0) << c.content;
        ASSERT_EQ(Run(real).exitCode, 0) << c.content;
        const std::string written = File("e.cfg");
        EXPECT_NE(written, c.content);
        const std::string diff = File("f.diff");
        EXPECT_EQ(diff.find("\r\n") != std::string::npos, written.find("\r\n") != std::string::npos) << diff;
#if !defined(_WIN32)
        ProcessResult patched = RunProcess("/usr/bin/patch", {"-s", "p.cfg", "f.diff"}, folder_.Root());
        EXPECT_EQ(patched.exitCode, 0) << patched.out << patched.err;
        EXPECT_EQ(File("p.cfg"), written) << diff;
        ProcessResult applied = RunProcess("/usr/bin/git", {"apply", "-p0", "f.diff"}, folder_.Root());
        EXPECT_EQ(applied.exitCode, 0) << applied.out << applied.err;
        EXPECT_EQ(File("f.cfg"), written) << diff;
#endif
    }
}

TEST_F(QvcfgEdit, SetThatChangesNothingWritesNothing) {
    Copy("encoder.cfg");
    std::string before = File("encoder.cfg");
    // 29.97 loads as the exact rate: given again, its text must stay.
    for (std::vector<std::string> changes : {std::vector<std::string>{"profile_id=100"},
                                             {"frame_rate=29.97", "level_id=41"},
                                             {"frame_rate=29.970029970029973"}}) {
        std::vector<std::string> arguments{"set", "encoder.cfg"};
        arguments.insert(arguments.end(), changes.begin(), changes.end());
        ProcessResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(File("encoder.cfg"), before) << changes[0];
        arguments.insert(arguments.begin() + 2, "--dry-run");
        ProcessResult dry = Run(arguments);
        EXPECT_EQ(dry.exitCode, 1) << changes[0];
        EXPECT_EQ(dry.out, "");
    }
}

TEST_F(QvcfgEdit, RefusalsLeaveTheFileByteForByte) {
    const std::string preset = "[ZOD IZE Settings]\nprofile_id = 100\nmax_frame_size = {1,2}\n";
    struct {
        std::string content;
        std::string change;
        std::string message; // part of the one-line error
        bool ofTheFile;      // then set --from-json refuses it too
    } cases[] = {
        {"\xEF\xBB\xBF" + preset, "level_id=41", "starts with a byte-order mark", true},
        {"\xEF\xBB\xBF" + preset, "level_id=41", "remove it first", true},
        {std::string("\xFF\xFE[\0Z\0", 6), "level_id=41", "UTF-16", true},
        {preset + std::string("name = a\0b\n", 11), "level_id=41", "zero byte", true},
        {preset, "max_frame_size={1,,2}", "max_frame_size: '{1,,2}' has an empty list slot", false},
        {preset, "max_frame_size={1,2,}", "has an empty list slot", false},
        {preset, "max_frame_size={,1}", "has an empty list slot", false},
        // A settings file holds finite numbers only (check flags the others).
        {preset, "frame_rate=nan", "frame_rate: 'nan' is not a number", false},
        {preset, "frame_rate=-inf", "frame_rate: '-inf' is not a number", false},
        {preset, "bit_rate=12abc", "bit_rate: '12abc' is not a number", false},
        {preset, "profle_id=1", "unknown key 'profle_id' (did you mean 'profile_id'?)", false},
        // The new value would make the line longer than the module reads.
        {"[ZOD IZE Settings]\nmax_frame_size = {1} # " + std::string(480, 'c') + "\n",
         "max_frame_size={1000000000,1000000000,1000000000,1000000000}",
         "'max_frame_size' would read not set instead of {1000000000,", false},
    };
    for (const auto& c : cases) {
        WriteBytes(folder_.Path("p.cfg"), c.content);
        ProcessResult r = Run({"set", "p.cfg", "num_threads=2", c.change});
        EXPECT_EQ(r.exitCode, 2) << c.change << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(File("p.cfg"), c.content) << c.message;
        if (!c.ofTheFile)
            continue;
        WriteBytes(folder_.Path("change.json"), "{\"level_id\": 50}");
        for (auto arguments : {std::vector<std::string>{"set", "p.cfg", "--from-json", "change.json"},
                               std::vector<std::string>{"unset", "p.cfg", "profile_id"}}) {
            EXPECT_EQ(Run(arguments).exitCode, 2) << arguments[0] << " " << c.message;
            EXPECT_EQ(File("p.cfg"), c.content) << arguments[0] << " " << c.message;
        }
    }

    // A folder where the file should be cannot be read whole.
    fs::create_directory(folder_.Path("folder.cfg"));
    ProcessResult folder = Run({"set", "folder.cfg", "level_id=41"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.err.find("folder.cfg"), std::string::npos) << folder.err;
    EXPECT_TRUE(fs::is_directory(folder_.Path("folder.cfg")));
}

#if !defined(_WIN32)
// A preset that its user may write but not read: the module's load finds
// nothing, and a save of that record used to replace every setting with 0.
TEST_F(QvcfgEdit, SetRefusesAFileItCannotReadAndLeavesIt) {
    std::string folder = folder_.Path("presets");
    fs::create_directory(folder);
    chmod(folder.c_str(), 0777);
    std::string path = folder + "/locked.cfg";
    const std::string content = "[ZOD IZE Settings]\nprofile_id = 100\nlevel_id = 41\n";
    WriteBytes(path, content);
    chmod(path.c_str(), 0222);
    // Root reads every file: the attempt runs as an ordinary user, who owns
    // the file.
    if (!CanActAsNobody())
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    std::vector<std::string> arguments(AsNobody().begin() + 1, AsNobody().end());
    arguments.insert(arguments.end(), {QV_TEST_QVCFG, "set", path, "bit_rate=8000000"});
    ProcessResult r = RunProcess(AsNobody().front(), arguments, folder_.Root());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("permission denied; the file is unchanged"), std::string::npos) << r.err;
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadBytes(path), content);
}

TEST_F(QvcfgEdit, FromJsonReadsStandardInputOrItsArgument) {
    Copy("lf.cfg");
    WriteBytes(folder_.Path("change.json"), "{\"settings\": {\"bit_rate\": {\"value\": 7, \"set\": true}}}");
    ProcessResult r = RunProcess("/bin/sh", {"-c", std::string(QV_TEST_QVCFG) + " set lf.cfg --from-json - < change.json"},
                                 folder_.Root());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Run({"get", "lf.cfg", "bit_rate"}).out, "7\n");
    // Or the JSON text itself as the argument.
    ASSERT_EQ(Run({"set", "lf.cfg", "--from-json", " {\"bit_rate\": 8}"}).exitCode, 0);
    EXPECT_EQ(Run({"get", "lf.cfg", "bit_rate"}).out, "8\n");
}
#endif

TEST_F(QvcfgEdit, ConcurrentSetsOfDifferentKeysBothLand) {
    // Each run in a folder of its own (for its output), on the same preset.
    fs::create_directory(folder_.Path("one"));
    fs::create_directory(folder_.Path("two"));
    std::string path = folder_.Path("shared.cfg");
#if defined(_WIN32)
    const int rounds = 15; // processes start slowly under Wine
#else
    const int rounds = 60;
#endif
    for (int round = 0; round < rounds; ++round) {
        WriteBytes(path, "[ZOD IZE Settings]\nprofile_id = 100\n");
        std::string n = std::to_string(round + 1);
        ProcessResult first, second;
        std::thread a([&] { first = RunProcess(QV_TEST_QVCFG, {"set", path, "bit_rate=" + n}, folder_.Path("one")); });
        std::thread b(
            [&] { second = RunProcess(QV_TEST_QVCFG, {"set", path, "level_id=" + n}, folder_.Path("two")); });
        a.join();
        b.join();
        ASSERT_EQ(first.exitCode, 0) << first.err;
        ASSERT_EQ(second.exitCode, 0) << second.err;
        std::string file = ReadBytes(path);
        std::string bitRate = "bit_rate                        = " + n + "\n";
        std::string level = "level_id                        = " + n + "\n";
        // Either order, nothing else.
        std::string head = "[ZOD IZE Settings]\nprofile_id = 100\n";
        ASSERT_TRUE(file == head + bitRate + level || file == head + level + bitRate) << "round " << round << "\n"
                                                                                     << file;
    }
    EXPECT_EQ(folder_.Listing(), "one\nshared.cfg\ntwo\n");
}

TEST_F(QvcfgEdit, ShowJsonThroughFromJsonOntoAnEmptyFileGivesTheSameShow) {
    for (const char* name : {"partial.cfg", "lf.cfg", "encoder.cfg"}) {
        Copy(name);
        ProcessResult json = Run({"show", name, "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        WriteBytes(folder_.Path("show.json"), json.out);
        WriteBytes(folder_.Path("empty.cfg"), "");
        ProcessResult applied = Run({"set", "empty.cfg", "--from-json", "show.json"});
        ASSERT_EQ(applied.exitCode, 0) << name << " " << applied.err;
        EXPECT_EQ(Run({"show", "empty.cfg"}).out, Run({"show", name}).out) << name;
        // Applied again, it changes nothing.
        std::string once = File("empty.cfg");
        EXPECT_EQ(Run({"set", "empty.cfg", "--dry-run", "--from-json", "show.json"}).exitCode, 1) << name;
        EXPECT_EQ(Run({"set", "empty.cfg", "--from-json", "show.json"}).exitCode, 0) << name;
        EXPECT_EQ(File("empty.cfg"), once) << name;
    }
}

TEST_F(QvcfgEdit, FromJsonAppliesAllOrNothing) {
    Copy("lf.cfg");
    std::string before = File("lf.cfg");
    struct {
        std::string json;
        std::string message;
    } refused[] = {
        {R"({"bit_rate": 1, "profle_id": 2})", "unknown key 'profle_id'"},
        {R"({"bit_rate": 1, "level_id": 4.5})", "level_id: expected an integer"},
        {R"({"bit_rate": 1, "frame_rate": "nan"})",
         "frame_rate: \"nan\" cannot be written: a settings file holds finite numbers only"},
        {R"({"bit_rate": 1, "frame_rate": "-inf"})", "frame_rate: \"-inf\" cannot be written"},
        {R"({"bit_rate": 1, "max_frame_size": [1, 2, 3, 4, 5]})", "max_frame_size: expected an array of 1 to 4"},
        {R"({"bit_rate": 1, "max_frame_size": {"value": [1], "sett": true}})", "unknown member 'sett'"},
        {R"({"bit_rate": 1, "bit_rate": 2})", "bit_rate: given twice"},
        {R"({"settings": {"bit_rate": 1}, "extra": 1})", "unknown member 'extra'"},
        {R"({"bit_rate": 1,})", "not valid JSON"},
        {R"([1])", "needs a JSON object"},
        {R"({"bit_rate": 1, "profile_id": {"value": 1, "elements_set": 1}})", "\"elements_set\" must be a count"},
    };
    for (const auto& c : refused) {
        ProcessResult r = SetFromJson("lf.cfg", c.json);
        EXPECT_EQ(r.exitCode, 2) << c.json;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
        EXPECT_EQ(File("lf.cfg"), before) << c.json;
    }
    // null, "set": false and "elements_set": 0 remove; a bare value and a
    // shorter "elements_set" set.
    ProcessResult r = SetFromJson("lf.cfg",
                           R"({"level_id": null, "num_threads": {"value": 0, "set": false},)"
                           R"( "max_frame_size": {"value": [9, 8, 7, 6], "set": true, "elements_set": 3},)"
                           R"( "bit_rate": 5})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Run({"get", "lf.cfg", "level_id"}).exitCode, 1);
    EXPECT_EQ(Run({"get", "lf.cfg", "num_threads"}).exitCode, 1);
    EXPECT_EQ(Run({"get", "lf.cfg", "max_frame_size"}).out, "{9,8,7}\n");
    EXPECT_EQ(Run({"get", "lf.cfg", "bit_rate"}).out, "5\n");
    EXPECT_EQ(Run({"get", "lf.cfg", "profile_id"}).out, "77\n");
}

TEST_F(QvcfgEdit, GetPrintsWhatTheModuleReadsAndUnsetNeedsAKeyThatIsSet) {
    for (const char* name : {"partial.cfg", "lf.cfg", "encoder.cfg"})
        Copy(name);
    struct {
        std::string file;
        std::string key;
        int exitCode;
        std::string out;
    } cases[] = {
        {"partial.cfg", "level_id", 0, "41\n"},             // 0x29 as the module reads it
        {"partial.cfg", "PROFILE_ID", 0, "77\n"},           // keys ignore case
        {"partial.cfg", "frame_rate", 0, "29.9700299700\n"}, // the exact rate a load makes of 29.97
        {"partial.cfg", "max_frame_size", 0, "{1000,2000}\n"},
        {"partial.cfg", "num_threads", 1, ""},
        {"partial.cfg", "profle_id", 2, ""},
        {"lf.cfg", "num_threads", 0, "0\n"}, // a key without a value reads 0
        {"lf.cfg", "bit_rate", 0, "6000000\n"}, // not the one in [Output]
        {"lf.cfg", "frame_rate", 1, ""},
        {"encoder.cfg", "inter_y_8x8_scaling_list[16]", 0,
         "{9,13,15,17,19,21,22,24,13,13,17,19,21,22,24,25,15,17,19,21,22,24,25,27,17,19,21,22,24,25,27,28,"
         "19,21,22,24,25,27,28,30,21,22,24,25,27,28,30,32,22,24,25,27,28,30,32,33,24,25,27,28,30,32,33,35}\n"},
        {"missing.cfg", "bit_rate", 2, ""},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run({"get", c.file, c.key});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.key << r.err;
        EXPECT_EQ(r.out, c.out) << c.key;
    }
    std::string before = File("partial.cfg");
    ProcessResult notSet = Run({"unset", "partial.cfg", "level_id", "num_threads"});
    EXPECT_EQ(notSet.exitCode, 1);
    EXPECT_EQ(notSet.err, "qvcfg: partial.cfg: does not set 'num_threads'; the file is unchanged\n");
    EXPECT_EQ(File("partial.cfg"), before);
    EXPECT_EQ(Run({"unset", "missing.cfg", "level_id"}).exitCode, 2);
    EXPECT_FALSE(FileExists(folder_.Path("missing.cfg")));
}

TEST_F(QvcfgEdit, ShowJsonKeepsEachValuesType) {
    WriteBytes(folder_.Path("rates.cfg"), "[ZOD IZE Settings]\nframe_rate = 25\n");
    EXPECT_NE(Run({"show", "rates.cfg", "--json"}).out.find("\"frame_rate\": {\"value\": 25.0, \"set\": true}"),
              std::string::npos);
    // A file the module reads a non-finite rate from shows it as a string;
    // set writes none (check flags one, KEY=VALUE refuses it).
    for (const char* rate : {"inf", "-inf", "nan"}) {
        const std::string content = std::string("[ZOD IZE Settings]\nframe_rate = ") + rate + "\n";
        WriteBytes(folder_.Path("rates.cfg"), content);
        EXPECT_NE(Run({"show", "rates.cfg", "--json"}).out.find("\"frame_rate\": {\"value\": \"" + std::string(rate)),
                  std::string::npos)
            << rate;
        ProcessResult r = SetFromJson("rates.cfg", std::string("{\"frame_rate\": \"") + rate + "\"}");
        EXPECT_EQ(r.exitCode, 2) << rate;
        EXPECT_EQ(r.err, std::string("qvcfg: frame_rate: \"") + rate +
                             "\" cannot be written: a settings file holds finite numbers only\n");
        EXPECT_EQ(File("rates.cfg"), content);
    }
}

// Every finite rate the module reads survives show --json | set --from-json
// and KEY=VALUE: written with ten decimals where they hold it, else in the
// shortest text that reads back exactly.
TEST_F(QvcfgEdit, EveryFiniteFrameRateRoundTripsExactly) {
    struct {
        std::string given;   // in the file, and to set
        std::string written; // the text set writes
        std::string typed;   // the text set writes for KEY=VALUE, when another
    } cases[] = {
        {"25", "25.0000000000", ""},
        {"1e-5", "0.0000100000", ""},
        {"29.97", "29.9700299700", "29.9700000000"}, // the exact rate a load makes of it, or as given
        {"25.00000000001", "25.00000000001", ""},
        {"0.12345678901", "0.12345678901", ""},
        {"1e-320", "1e-320", ""},
        {"-0.0", "-0.0000000000", ""},
    };
    for (const auto& c : cases) {
        WriteBytes(folder_.Path("from.cfg"), "[ZOD IZE Settings]\r\nframe_rate = " + c.given + "\r\n");
        ProcessResult show = Run({"show", "from.cfg", "--json"});
        ASSERT_EQ(show.exitCode, 0) << show.err;
        WriteBytes(folder_.Path("show.json"), show.out);
        fs::remove(folder_.Path("to.cfg"));
        ProcessResult set = Run({"set", "to.cfg", "--from-json", "show.json"});
        ASSERT_EQ(set.exitCode, 0) << c.given << ": " << set.err;
        std::string again = Run({"show", "to.cfg", "--json"}).out;
        EXPECT_EQ(again.substr(again.find('\n', 2)), show.out.substr(show.out.find('\n', 2))) << c.given;
        const std::string line = "frame_rate                      = " + c.written + "\r\n";
        EXPECT_EQ(File("to.cfg"), "[ZOD IZE Settings]\r\n" + line) << c.given;
            // KEY=VALUE writes the given value alike; get and show print the text.
        fs::remove(folder_.Path("typed.cfg"));
        const std::string typedLine =
            c.typed.empty() ? line : "frame_rate                      = " + c.typed + "\r\n";
        ProcessResult typed = Run({"set", "typed.cfg", "frame_rate=" + c.given});
        ASSERT_EQ(typed.exitCode, 0) << c.given << ": " << typed.err;
        EXPECT_EQ(File("typed.cfg"), "[ZOD IZE Settings]\r\n" + typedLine) << c.given;
        EXPECT_EQ(Run({"get", "to.cfg", "frame_rate"}).out, c.written + "\n");
        EXPECT_NE(Run({"show", "to.cfg"}).out.find("\n" + line.substr(0, line.size() - 2) + "\n"),
                  std::string::npos);
    }
}

#if !defined(_WIN32)
// Another user of a shared folder of temporary files cannot make set fail by
// creating the names its copies would take: here every name of the form
// qvcfg-<its process number>-<n>.cfg exists before it starts, and the
// planted files stay as they were.
TEST_F(QvcfgEdit, SetDoesNotNeedNamesOthersCanTakeFirst) {
    Copy("partial.cfg");
    std::string before = File("partial.cfg");
    std::string temp = folder_.Path("tmp");
    fs::create_directory(temp);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        for (int n = 0; n < 100; ++n)
            WriteBytes(temp + "/qvcfg-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".cfg", "planted\n");
        setenv("TMPDIR", temp.c_str(), 1);
        if (chdir(folder_.Root().c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(QV_TEST_QVCFG, QV_TEST_QVCFG, "set", "partial.cfg", "level_id=42", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Run({"get", "partial.cfg", "level_id"}).out, "42\n");
    EXPECT_NE(File("partial.cfg"), before);
    int planted = 0;
    for (const auto& entry : fs::directory_iterator(temp)) {
        EXPECT_EQ(ReadBytes(entry.path().string()), "planted\n") << entry.path();
        ++planted;
    }
    EXPECT_EQ(planted, 100) << "set left or removed a file in the folder of temporary files";
}
#endif

TEST_F(QvcfgEdit, HelpForTheEditCommands) {
    for (const char* command : {"get", "unset"}) {
        ProcessResult r = Run({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: qvcfg ") + command, 0), 0u) << r.out;
    }
    std::string set = Run({"set", "--help"}).out;
    EXPECT_NE(set.find("Not rewritten: every other byte"), std::string::npos) << set;
}

} // namespace

#if !defined(_WIN32)
namespace {

// The bytes of name in the folder open as fd (closed here).
std::string ReadAt(int fd, const char* name) {
    int file = openat(fd, name, O_RDONLY | O_CLOEXEC);
    close(fd);
    std::string bytes;
    char block[4096];
    for (ssize_t n; file >= 0 && (n = read(file, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<size_t>(n));
    if (file >= 0)
        close(file);
    return bytes;
}

} // namespace

// A preset whose path is longer than the system's calls take (6,000 bytes):
// qvcfg sets and gets it as the module saves and loads it, and the file ends
// as the same set leaves a copy at a short path.
TEST_F(QvcfgEdit, SetAndGetWorkPastTheSystemsPathLimit) {
    Copy("partial.cfg");
    std::string path = folder_.Root();
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    while (path.size() < 6000) {
        std::string name(200, 'd');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        path += "/" + name;
    }
    std::string bytes = File("partial.cfg");
    int file = openat(fd, "p.cfg", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
    path += "/p.cfg";

    ProcessResult set = Run({"set", path, "level_id=42"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    ProcessResult get = Run({"get", path, "level_id"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(WithoutCarriageReturns(get.out), "42\n");
    ASSERT_EQ(Run({"set", "partial.cfg", "level_id=42"}).exitCode, 0);
    EXPECT_EQ(ReadAt(fd, "p.cfg"), File("partial.cfg"));
}
#endif
