// qvcfg end to end: the built tool, run as a user runs it, against small
// fixture files and golden outputs in tests/fixtures/qvcfg.
#include "support/process_runner.h"
#include "support/test_files.h"
#include "support/timed_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
    return FixturePath("qvcfg/" + name);
}

// GoogleTest builds a new Qvcfg object for each test, so a test starts with its own scratch folder
// and has to copy in the fixtures it needs.
class Qvcfg : public ::testing::Test {
protected:
    // Runs qvcfg in the scratch folder, with fixtures copied there so that
    // the file names in the output are short and the same everywhere.
    ProcessResult Run(const std::vector<std::string>& arguments) {
        // The scratch folder is the working folder, so arguments can name files relatively and
        // messages repeat those short names, as in "qvcfg: missing.cfg: no such file".
        return RunProcess(QV_TEST_QVCFG, arguments, folder_.Root());
    }
    // The name serves both as the place under tests/fixtures/qvcfg and as the place in the scratch
    // folder. Copying the same name again restores the fixture's bytes instead of failing.
    void Copy(const std::string& name) {
        fs::copy_file(Fixture(name), folder_.Path(name), fs::copy_options::overwrite_existing);
    }
    ScratchFolder folder_;
};

TEST_F(Qvcfg, ShowPrintsEverySettingAndMarksWhatTheFileDoesNotSet) {
    Copy("partial.cfg");
    ProcessResult r = Run({"show", "partial.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadBytes(Fixture("partial.show.txt")));
}

// A small reader for the JSON that show --json prints: one object of
// numbers, nulls and arrays of them.
struct JsonReader {
    // A reference, not a copy: the string given to the reader must outlive it.
    const std::string& text;
    // Offset of the next unread byte. The methods move it forward as they read, so they must be
    // called in the order of the text.
    size_t at = 0;
    std::vector<std::string> marks; // each setting's "set", in order

    void Blanks() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // Skips blanks, then consumes c only if it comes next. The result serves two uses: a required
    // token is wrapped in EXPECT_TRUE, an optional one (a comma, an opening bracket) steers the
    // caller.
    bool Take(char c) {
        Blanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Reads up to the next quote and decodes no escapes, which is enough for setting names and the
    // plain file names used here.
    std::string String() {
        EXPECT_TRUE(Take('"'));
        size_t end = text.find('"', at);
        std::string s = text.substr(at, end - at);
        at = end + 1;
        return s;
    }
    // Takes a whole run of letters, digits, signs and dots, so true, false and an exponent such as
    // 1e-05 come out as one word, unchanged.
    std::string Number() {
        Blanks();
        size_t start = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '-' ||
                                    text[at] == '.' || text[at] == '+'))
            ++at;
        std::string n = text.substr(start, at - start);
        // strtod gives 0 for text that is no number, so a zero result passes only when the text is
        // spelt "0" or "0.0".
        EXPECT_TRUE(n == "true" || n == "false" || std::strtod(n.c_str(), nullptr) != 0 || n == "0" || n == "0.0")
            << n;
        return n;
    }
    // A value as the settings file would write it: "5", "{1,2}".
    std::string Value() {
        Blanks();
        if (at < text.size() && text[at] == '"')
            return String();
        // Each setting is itself an object. From {"value": 5000, "set": true} this returns "5000"
        // and appends "true" to marks. The value under any other name is read, to get past it, and
        // then dropped; that name has to be "elements_set".
        if (Take('{')) { // one setting: its value, and whether the file sets it
            std::string value;
            do {
                std::string name = String();
                EXPECT_TRUE(Take(':'));
                std::string v = Value();
                if (name == "value")
                    value = v;
                else if (name == "set")
                    marks.push_back(v);
                else
                    EXPECT_EQ(name, "elements_set");
            } while (Take(','));
            EXPECT_TRUE(Take('}'));
            return value;
        }
        if (!Take('['))
            return Number();
        // Rebuilds the array in the file's own notation: [1000, 2000, 0, 0] becomes
        // "{1000,2000,0,0}" and an empty array "{}". The opening brace makes the size 1, so a
        // comma is added only from the second element on.
        std::string list = "{";
        if (!Take(']')) {
            do
                list += (list.size() > 1 ? "," : "") + Number();
            while (Take(','));
            EXPECT_TRUE(Take(']'));
        }
        return list + "}";
    }
    // Reads an object of at least one member and keeps the order of the text, which a map would
    // lose. Value() adds to marks as it goes, so marks[i] belongs to members[i] as long as each
    // setting has one "set".
    std::vector<std::pair<std::string, std::string>> Members() {
        std::vector<std::pair<std::string, std::string>> members;
        EXPECT_TRUE(Take('{'));
        do {
            std::string key = String();
            EXPECT_TRUE(Take(':'));
            members.emplace_back(key, Value());
        } while (Take(','));
        EXPECT_TRUE(Take('}'));
        return members;
    }
    // {"file": ..., "settings": {...}}: the settings, in order.
    std::vector<std::pair<std::string, std::string>> Object(const std::string& file) {
        EXPECT_TRUE(Take('{'));
        EXPECT_EQ(String(), "file");
        EXPECT_TRUE(Take(':'));
        EXPECT_EQ(String(), file);
        EXPECT_TRUE(Take(','));
        EXPECT_EQ(String(), "settings");
        EXPECT_TRUE(Take(':'));
        auto members = Members();
        EXPECT_TRUE(Take('}'));
        // Blanks such as a final newline may follow the object, but nothing else.
        Blanks();
        EXPECT_EQ(at, text.size()) << "text after the object";
        return members;
    }
};

TEST_F(Qvcfg, ShowJsonIsOneObjectInTableOrderWithTheSameValues) {
    Copy("partial.cfg");
    ProcessResult json = Run({"show", "partial.cfg", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    JsonReader reader{json.out, 0, {}};
    auto members = reader.Object("partial.cfg");
    // Both sizes are asserted, not just expected, because the code below indexes marks by member
    // and reads members[36].
    ASSERT_EQ(members.size(), 133u);
    ASSERT_EQ(reader.marks.size(), 133u);

    // Same keys and order as the text form; integers alike, the frame rate
    // as the exact double.
    ProcessResult text = Run({"show", "partial.cfg"});
    // The offset in text.out where the current row starts, not a row number.
    size_t line = 0;
    for (size_t m = 0; m < members.size(); ++m) {
        const auto& [key, value] = members[m];
        size_t end = text.out.find('\n', line);
        std::string row = text.out.substr(line, end - line);
        line = end + 1;
        // The key is the row's text up to its first blank. A mismatch stops the test, since the
        // rows after it would be out of step as well.
        ASSERT_EQ(row.substr(0, row.find(' ')), key);
        // In the other rows the value starts at offset 34, and only as many characters as the JSON
        // value has are compared, so a mark after it does not matter.
        if (key == "frame_rate")
            EXPECT_EQ(value, "29.970029970029973");
        else
            EXPECT_EQ(row.substr(34, value.size()), value) << key;
        bool markedUnset = row.find("# not set by the file") != std::string::npos;
        EXPECT_EQ(reader.marks[m], markedUnset ? "false" : "true") << key;
    }
    EXPECT_EQ(members[0], (std::pair<std::string, std::string>{"profile_id", "77"}));
    // The index counts from 0, so this is the 37th setting, a list in the brace form that Value()
    // builds.
    EXPECT_EQ(members[36].second, "{1000,2000,0,0}");
}

// A host may save the preset at any moment. get, show and diff read the
// file's bytes once and load both of their records from that one copy, so
// a save between the two loads (here: after every load, by the module
// stand-in) never makes a setting the file sets look unset.
TEST_F(Qvcfg, ReadersLoadOneCopyOfTheBytesWhileAHostSaves) {
    const std::string preset = "[ZOD IZE Settings]\r\nbit_rate = 5000\r\n";
    auto run = [&](const std::vector<std::string>& arguments) {
        WriteBytes(folder_.Path("p.cfg"), preset);
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = {"--module", QV_TEST_SAVING_HOST_MODULE};
        p.arguments.insert(p.arguments.end(), arguments.begin(), arguments.end());
        p.folder = folder_.Root();
        // The name is relative, like the one on the command line: both mean p.cfg in the scratch
        // folder.
        p.environment = {{"QV_TEST_SAVED_FILE", "p.cfg"}};
        return RunTimedProcess(p);
    };
    ProcessResult get = run({"get", "p.cfg", "bit_rate"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "5000\n");
    EXPECT_EQ(ReadBytes(folder_.Path("p.cfg")), "[ZOD IZE Settings]\r\n") << "the stand-in saved nothing";

    ProcessResult show = run({"show", "p.cfg", "--json"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("\"bit_rate\": {\"value\": 5000, \"set\": true}"), std::string::npos) << show.out;

    WriteBytes(folder_.Path("q.cfg"), preset);
    ProcessResult diff = run({"diff", "p.cfg", "q.cfg"});
    EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
}

TEST_F(Qvcfg, CheckFindsEverySlipWithItsLine) {
    Copy("slips.cfg");
    ProcessResult r = Run({"check", "slips.cfg"});
    // check exits with 1 when it has findings, 0 when it has none and 2 when it cannot do its
    // work.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, ReadBytes(Fixture("slips.check.txt")));
}

TEST_F(Qvcfg, CheckOfACleanFileSaysNothing) {
    fs::copy_file(FixturePath("../../examples/encoder.cfg"), folder_.Path("encoder.cfg"));
    ProcessResult r = Run({"check", "encoder.cfg"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

// The exit code tells the result: 1 when settings differ, 0 with no output when none do.
TEST_F(Qvcfg, DiffListsTheSettingsThatLoadDifferently) {
    Copy("a.cfg");
    Copy("b.cfg");
    ProcessResult r = Run({"diff", "a.cfg", "b.cfg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, ReadBytes(Fixture("a_b.diff.txt")));
    ProcessResult same = Run({"diff", "a.cfg", "a.cfg"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.out, "");
}

TEST_F(Qvcfg, SetChangesTheNamedSettingsAndKeepsTheRestOfTheFile) {
    Copy("partial.cfg");
    ProcessResult r = Run({"set", "partial.cfg", "level_id=42", "max_frame_size={5,6,7}", "frame_rate=25"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the three values' texts change; every other byte stays.
    EXPECT_EQ(ReadBytes(folder_.Path("partial.cfg")), ReadBytes(Fixture("edit/partial.set.cfg")));

    // A file that does not exist is created, with the section header, the padded key and CRLF line
    // ends.
    ProcessResult created = Run({"set", "new.ini", "num_threads=4"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(ReadBytes(folder_.Path("new.ini")), "[ZOD IZE Settings]\r\nnum_threads                     = 4\r\n");
}

TEST_F(Qvcfg, SetRefusesBadChangesAndLeavesTheFileByteForByte) {
    Copy("partial.cfg");
    std::string before = ReadBytes(folder_.Path("partial.cfg"));
    // Several cases lie just past a limit: 2147483648 is one more than the largest 32-bit integer,
    // 256 one more than a byte holds, and the list has five elements where four are allowed.
    struct {
        std::string change;
        std::string message; // part of the one-line error
    } cases[] = {
        {"profle_id=1", "unknown key 'profle_id' (did you mean 'profile_id'?)"},
        {"bit_rate=12abc", "bit_rate: '12abc' is not a number"},
        {"bit_rate=2147483648", "expected an integer from -2147483648 to 2147483647"},
        {"frame_rate=1,5", "frame_rate: '1,5' is not a number"},
        {"max_frame_size={1,2,3,4,5}", "max_frame_size: the list has 5 elements, expected a list of up to 4"},
        {"intra_y_4x4_scaling_list[16]={1,256}", "element '256' is not an integer from 0 to 255"},
        {"max_frame_size=5", "max_frame_size: '5' is not a list in braces"},
        {"level_id", "'level_id' is not KEY=VALUE"},
    };
    for (const auto& c : cases) {
        // The valid level_id=50 comes before the bad change, so the comparison below also shows
        // that set writes nothing when one of its changes is refused.
        ProcessResult r = Run({"set", "partial.cfg", "level_id=50", c.change});
        EXPECT_EQ(r.exitCode, 2) << c.change;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The message is matched only in part, so the line count is checked separately.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(ReadBytes(folder_.Path("partial.cfg")), before) << c.change;
    }
}

TEST_F(Qvcfg, ErrorsAreOneLineAndExitCodeTwo) {
    Copy("partial.cfg");
    // The same bytes under another extension, so the refusal can only come from the name.
    fs::copy_file(Fixture("partial.cfg"), folder_.Path("partial.txt"));
    struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"show", "missing.cfg"}, "qvcfg: missing.cfg: no such file\n"},
        {{"check", "missing.cfg"}, "qvcfg: missing.cfg: no such file\n"},
        {{"show", "partial.txt"}, "qvcfg: partial.txt: not a settings file (the name must end in .cfg or .ini)\n"},
        {{"diff", "partial.cfg"}, "qvcfg: diff takes two files (see qvcfg diff --help)\n"},
        {{"frobnicate"}, "qvcfg: unknown command 'frobnicate' (see qvcfg --help)\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    ProcessResult noModule = Run({"--module", folder_.Path("nothing-here.dll"), "show", "partial.cfg"});
    EXPECT_EQ(noModule.exitCode, 2);
    // Only the start is compared, since the rest depends on the scratch folder's path. rfind with
    // position 0 finds a match only at the very beginning.
    EXPECT_EQ(noModule.err.rfind("qvcfg: cannot load the module ", 0), 0u) << noModule.err;
    EXPECT_EQ(std::count(noModule.err.begin(), noModule.err.end(), '\n'), 1);
}

TEST_F(Qvcfg, HelpForEveryCommandAndInfo) {
    for (const char* command : {"show", "set", "check", "diff", "info"}) {
        ProcessResult r = Run({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: qvcfg ") + command, 0), 0u) << r.out;
    }
    ProcessResult info = Run({"info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // The texts are matched with their column padding and line ends, so a new version number or a
    // changed layout of info has to be followed here.
    EXPECT_NE(info.out.find("description  Quorvex AVC/H.264 MFX Encoder Configuration Module\n"), std::string::npos);
    EXPECT_NE(info.out.find("version      9.5.7.2154\nplatform     QVPLATFORM_IA32\n"), std::string::npos);
}

} // namespace
