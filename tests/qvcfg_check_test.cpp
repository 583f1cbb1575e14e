// qvcfg check over files and folders, qvcfg keys, and the errors of every
// command: the built tool, run as a user runs it (each run with a time
// limit: a FIFO or device must never make it hang), against the folder of
// presets in tests/fixtures/qvcfg/check and its golden outputs.
#include "support/test_files.h"
#include "support/timed_process.h"

#include "qvcfg/edit/json_text.h"
#include "qvcfg/edit/setting_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string CheckFixture(const std::string& name) {
    return FixturePath("qvcfg/check/" + name);
}

// Counts '\n' characters, so a last line that is not ended does not count: "a\nb" gives 1 and
// "a\nb\n" gives 2. A result of 1 for standard error therefore also says that the message ends its
// line.
size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One failing command line: the arguments without the program's name, and the text that
// ExpectOneLineErrors compares byte for byte, so its closing '\n' has to be written out in the
// case.
struct ErrorCase {
    std::vector<std::string> arguments;
    std::string err; // the whole of standard error
};

// Runs the built tool inside a scratch folder and hands back its exit code, output and errors for
// comparison. GoogleTest makes a new fixture object for each test, so files and environment
// settings do not carry over from one test to the next. A test first fills the folder with
// CopyPresets or Write, then calls Run with names relative to that folder, which keeps the paths
// in the expected texts short. Tests that need another program, user or output target build a
// TimedProcess by hand, and must then set the working folder themselves.
class QvcfgCheck : public ::testing::Test {
protected:
    // Each case fails with exit code 2 and exactly the one line expected.
    void ExpectOneLineErrors(const std::vector<ErrorCase>& cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after one has failed; the joined
        // arguments in what tell which command line a failure belongs to.
        for (const ErrorCase& c : cases) {
            ProcessResult r = Run(c.arguments);
            std::string what;
            for (const std::string& a : c.arguments)
                what += a + " ";
            EXPECT_EQ(r.exitCode, 2) << what;
            EXPECT_EQ(r.err, c.err) << what;
            // Not implied by the equality above: an expected text that itself held two lines, or
            // none that is ended, would match the same wrong output. This keeps the cases honest
            // about the rule of one line per error.
            EXPECT_EQ(Lines(r.err), 1u) << what;
        }
    }
    // input is the path of a file to use as standard input, not the text itself. Callers build it
    // with folder_.Path, whereas the names in arguments are relative to the scratch folder, which
    // is the working folder of the run.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = arguments;
        p.folder = folder_.Root();
        p.inputPath = input;
        // Taken at the time of the call, so variables that a test adds to environment_ reach the
        // runs that follow and not the earlier ones.
        p.environment = environment_;
        return RunTimedProcess(p);
    }
    // The fixture folder of presets, copied to "presets" in the scratch
    // folder so that the paths in the output are short and the same on
    // every machine.
    void CopyPresets() {
        // The recursive option is needed for the nested "archive" folder: without it fs::copy
        // takes just the files directly in "presets", and the findings expected for
        // presets/archive/old.CFG would be missing.
        fs::copy(CheckFixture("presets"), folder_.Path("presets"), fs::copy_options::recursive);
    }
    // Takes a std::string, so zero bytes can be written too, provided that the caller builds the
    // string with an explicit length or from a character and a count.
    void Write(const std::string& name, const std::string& bytes) { WriteBytes(folder_.Path(name), bytes); }

    ScratchFolder folder_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

// ---- Golden outputs over a folder ---------------------------------------

TEST_F(QvcfgCheck, FolderInEveryFormatMatchesItsGoldenFile) {
    CopyPresets();
    // The options also cover both spellings of an option with a value: joined with '=' in one
    // argument, and as two arguments. The text format is the default and needs no option.
    struct {
        std::vector<std::string> options;
        std::string golden;
    } cases[] = {
        {{}, "text.golden"},
        {{"--format=json"}, "json.golden"},
        {{"--format", "github"}, "github.golden"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"check"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("presets");
        ProcessResult r = Run(arguments);
        // Findings alone give exit code 1, whatever the format. Code 2 is kept for errors, which
        // is why standard error has to be empty here.
        EXPECT_EQ(r.exitCode, 1) << c.golden << r.err;
        EXPECT_EQ(r.err, "") << c.golden;
        EXPECT_EQ(r.out, ReadBytes(CheckFixture(c.golden))) << c.golden;
    }
}

TEST_F(QvcfgCheck, JsonRecordsAreOnePerLineWithEveryField) {
    CopyPresets();
    ProcessResult r = Run({"check", "--format=json", "presets"});
    ASSERT_EQ(r.exitCode, 1);
    // Walks the output line by line: start is the beginning of a record and end its '\n', and the
    // next record begins one character later. The walk stops when start reaches the size of the
    // output.
    size_t start = 0, records = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        std::string record = r.out.substr(start, end - start);
        // The "line" pattern stops before the value, so it accepts a number as well as the null
        // that a finding for a whole file has.
        for (const char* field : {"{\"file\": \"", "\"line\": ", "\"code\": \"", "\"message\": \"", "\"kind\": \""})
            EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
        EXPECT_EQ(record.back(), '}') << record;
        // Outside string bodies nothing but ASCII: bytes were escaped.
        for (char c : record)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) << record;
        start = end + 1;
        ++records;
    }
    // The same folder gives 12 findings in total, and the JSON output adds no summary line: such a
    // line would lack the fields checked above and raise this count to 13.
    EXPECT_EQ(records, 12u);
}

// ---- One exit code for the run ------------------------------------------

TEST_F(QvcfgCheck, ExitCodeSummarisesTheRunAndEveryFileIsStillChecked) {
    CopyPresets();
    // A copy of a preset without findings, put outside "presets" so that it can be named alone.
    // The second case below names both copies and expects 0 findings in 0 of 2 files.
    fs::copy_file(CheckFixture("presets/broadcast.cfg"), folder_.Path("clean.cfg"));
    Write("empty.cfg", "");
    // A single file without findings prints nothing, while two such files still get a summary. The
    // quiet option drops findings and summary but leaves the exit code. When a run has both a
    // finding and a missing file, as with missing.cfg and empty.cfg, 2 wins over 1, and the
    // missing file still counts in "of 3 files". The last name exists nowhere in the folder, yet
    // the message is about its ending, so the name is judged before the file is looked for.
    struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"check", "clean.cfg"}, 0, "", ""},
        {{"check", "clean.cfg", "presets/broadcast.cfg"}, 0, "0 findings in 0 of 2 files\n", ""},
        {{"check", "-q", "presets"}, 1, "", ""},
        {{"check", "--quiet", "clean.cfg"}, 0, "", ""},
        // A missing file makes the run an error, and the others are still
        // checked and reported in their order.
        {{"check", "missing.cfg", "empty.cfg", "clean.cfg"},
         2,
         "empty.cfg: no-section: no [ZOD IZE Settings] section: the module loads nothing from this file\n"
         "1 finding in 1 of 3 files; 1 file could not be checked\n",
         "qvcfg: missing.cfg: no such file\n"},
        {{"check", "-q", "missing.cfg", "clean.cfg"}, 2, "", "qvcfg: missing.cfg: no such file\n"},
        {{"check", "clean.ini.txt"}, 2, "", "qvcfg: clean.ini.txt: not a settings file (the name must end in .cfg or .ini)\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.back() << r.err;
        EXPECT_EQ(r.out, c.out) << c.arguments.back();
        EXPECT_EQ(r.err, c.err) << c.arguments.back();
    }
}

TEST_F(QvcfgCheck, IgnoreLeavesOutCodesAndRefusesUnknownOnes) {
    CopyPresets();
    // Two --ignore options in one command line add up: the comma list of the first and the single
    // code of the second leave out three codes together. Of the 12 findings in this folder 4 are
    // left, and the total stays at 4 files because ignoring a code does not leave out a file.
    ProcessResult r = Run({"check", "--ignore", "unknown-key,no-section", "--ignore=outside-section", "presets"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "presets/archive/old.CFG:3: duplicate-key: 'level_id' given again (first at line 2): this copy is never read\n"
              "presets/archive/old.CFG:5: section-name-blanks: section name '\\tOther' has blanks inside its brackets, "
              "which are part of the name\n"
              "presets/draft.cfg:7: bad-number: 'level_id' value '4x' is not an integer from -2147483648 to "
              "2147483647: the module reads 4\n"
              "presets/draft.cfg:7: level-unknown: 'level_id' is 4: no level_idc of Table A-1 (9 to 13, 20 to 22, "
              "30 to 32, 40 to 42, 50 to 52, 60 to 62), so the level rules are not applied\n"
              "4 findings in 2 of 4 files\n");
    // With the remaining four codes added to the list nothing is left to report, and the exit code
    // follows what is reported: 0, although the files themselves have not changed.
    ProcessResult all = Run({"check", "--ignore=unknown-key,no-section,outside-section,duplicate-key,"
                                      "section-name-blanks,bad-number,level-unknown",
                             "presets"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, "0 findings in 0 of 4 files\n");

    // A mistyped code is an error before any file is reported on. If it were passed over, the
    // findings it was meant to leave out would turn up without a reason given.
    ProcessResult typo = Run({"check", "--ignore", "unknown-keys", "presets"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.err, "qvcfg: unknown code 'unknown-keys' for --ignore; did you mean 'unknown-key'? (see qvcfg check --help)\n");
    EXPECT_EQ(typo.out, "");
}

// Files are checked in parallel; the report keeps the order in which they
// were named, and a folder's files are sorted.
TEST_F(QvcfgCheck, ManyFilesAreReportedInAStableOrder) {
    // The inner folder has to exist before the files are written. Its name matters for the order:
    // 'b' sorts before the 'p' that the files in the outer folder begin with.
    fs::create_directories(folder_.Path("many/b"));
    std::string expected;
    std::vector<std::string> names;
    // Every third number goes to the outer folder and the others to "b": 0 gives "./p000.cfg", 1
    // gives "b/p001.cfg", 2 gives "b/p002.cfg". That makes 100 files outside and 200 inside.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/p%03d.cfg", i % 3 ? "b" : ".", i);
        names.push_back(name);
    }
    for (const std::string& name : names)
        Write("many/" + name, "[ZOD IZE Settings]\nbit_rate = 1x\n");
    std::vector<std::string> sorted;
    // The report has no "./" inside a path, so it is cut from the expected names: "./p000.cfg"
    // becomes "many/p000.cfg", while "b/p001.cfg" becomes "many/b/p001.cfg".
    for (const std::string& name : names)
        sorted.push_back("many/" + (name.compare(0, 2, "./") == 0 ? name.substr(2) : name));
    // Whole paths are compared, not folder by folder, so the 200 files of "many/b/" come before
    // "many/p000.cfg". The expected text depends on this order.
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& path : sorted)
        expected += path + ":2: bad-number: 'bit_rate' value '1x' is not an integer from -2147483648 to "
                           "2147483647: the module reads 1\n";
    expected += "300 findings in 300 of 300 files\n";
    // Several runs, because a report that followed the order in which parallel checks end could
    // come out right once by chance.
    for (int run = 0; run < 3; ++run) {
        ProcessResult r = Run({"check", "many"});
        ASSERT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(QvcfgCheck, FilesFromAListOrStandardInput) {
    CopyPresets();
    // The list mixes a CRLF line end, an empty line and an LF line end. The '\r' must not become
    // part of the first name, and the empty line must not count as a file: the GitHub run below
    // expects 2 files.
    Write("list.txt", "presets/draft.cfg\r\n\npresets/broadcast.cfg\n");
    ProcessResult fromFile = Run({"check", "--files-from", "list.txt", "-q"});
    EXPECT_EQ(fromFile.exitCode, 1) << fromFile.err;

    ProcessResult fromInput = Run({"check", "--format=github", "--files-from", "-"}, folder_.Path("list.txt"));
    EXPECT_EQ(fromInput.exitCode, 1) << fromInput.err;
    // rfind with position 0 can match at the very beginning and nowhere else, so a result of 0
    // means "starts with". The same idiom is used throughout these tests where the rest of a text
    // is not compared.
    EXPECT_EQ(fromInput.out.rfind("::warning file=presets/draft.cfg,line=2,title=unknown-key::", 0), 0u)
        << fromInput.out;
    // The seven findings all come from draft.cfg, since broadcast.cfg has none. The leading '\n'
    // makes sure that the summary stands on a line of its own after the annotations.
    EXPECT_NE(fromInput.out.find("\n7 findings in 1 of 2 files\n"), std::string::npos) << fromInput.out;

    // An empty list (a hook with nothing staged) is a clean run.
    Write("none.txt", "");
    ProcessResult none = Run({"check", "--files-from=none.txt"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    // Unlike a single named file without findings, which prints nothing, a list with no names
    // still gets a summary, so that a hook's log shows that zero files were checked.
    EXPECT_EQ(none.out, "0 findings in 0 of 0 files\n");

    // The preset itself from standard input, named <stdin>.
    ProcessResult preset = Run({"check", "-"}, folder_.Path("presets/draft.cfg"));
    EXPECT_EQ(preset.exitCode, 1);
    EXPECT_EQ(preset.out.rfind("<stdin>:2: unknown-key: unknown key 'profle_id'", 0), 0u) << preset.out;
    // Standard input cannot be both the list of names and a preset: it can be read to its end just
    // once. The command is refused with one line instead of checking an empty second input.
    ProcessResult twice = Run({"check", "--files-from", "-", "-"}, folder_.Path("list.txt"));
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(Lines(twice.err), 1u);
}

// git diff -z, find -print0 and xargs -0 end each name with a zero byte: with
// -z every name of such a list is checked, and without it the list is
// refused rather than read as one glued name.
TEST_F(QvcfgCheck, NullSeparatedListsNeedZAndCheckEveryName) {
    CopyPresets();
#if defined(_WIN32)
    const std::string odd = "two lines.cfg", shown = odd; // Windows names hold no line end
#else
    // The first string is the name on disk, with a real line end in it; the second is how the
    // report shows it, with a backslash and an 'n'. The escape keeps a finding on one line even
    // for such a name.
    const std::string odd = "two\nlines.cfg", shown = "two\\nlines.cfg"; // a name may hold any byte but 0
#endif
    fs::copy_file(folder_.Path("presets/draft.cfg"), folder_.Path(odd));
    // The length 40 is needed because a string built from a plain literal ends at the first zero
    // byte. It counts 21 characters of "presets/broadcast.cfg", 17 of "presets/draft.cfg" and the
    // zero after each: 22 + 18 = 40. The odd name follows with a zero of its own.
    const std::string list = std::string("presets/broadcast.cfg\0presets/draft.cfg\0", 40) + odd + '\0';
    Write("list0", list);
    for (const char* flag : {"-z", "--null"}) {
        ProcessResult r = Run({"check", flag, "--files-from", "list0"});
        EXPECT_EQ(r.exitCode, 1) << flag << r.err;
        // broadcast.cfg comes first in the list but has no findings, so the report begins with
        // draft.cfg. The next two checks show that the third name was read whole, line end
        // included, and that the total is 3 files.
        EXPECT_EQ(r.out.rfind("presets/draft.cfg:2: unknown-key: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\n" + shown + ":2: unknown-key: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" findings in 2 of 3 files\n"), std::string::npos) << r.out;
    }
    ProcessResult piped = Run({"check", "--files-from", "-", "-z", "-q"}, folder_.Path("list0"));
    EXPECT_EQ(piped.exitCode, 1) << piped.err;
    EXPECT_EQ(piped.out, "");
    // Without -z, in either order of the names, nothing passes unchecked.
    Write("reversed0", std::string("presets/draft.cfg\0presets/broadcast.cfg\0", 40));
    ExpectOneLineErrors({
        {{"check", "--files-from", "list0"},
         "qvcfg: list0: the list holds a zero byte; for a list of names each ended by one (git -z, find -print0)"
         " add -z\n"},
    });
    // In this list the name with findings comes first. Had the tool read up to the first zero byte
    // and gone on, it would have printed findings and given exit code 1; the refusal must not
    // depend on which name leads.
    ProcessResult fromInput = Run({"check", "--files-from", "-"}, folder_.Path("reversed0"));
    EXPECT_EQ(fromInput.exitCode, 2);
    EXPECT_EQ(fromInput.err, "qvcfg: <stdin>: the list holds a zero byte; for a list of names each ended by one"
                             " (git -z, find -print0) add -z\n");
}

#if !defined(_WIN32)
// Whether text is wholly UTF-8 (no overlong forms or surrogates).
bool ValidUtf8(const std::string& text) {
    // i moves from one character to the next, not byte by byte: the step at the end of the loop is
    // the length that the first byte announces.
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. Anything else, such as a continuation byte at the start
        // of a character, gives 0 and is refused.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked against the end of the text before the loop below reads the
        // following bytes. First bytes 0xC0 and 0xC1 could only encode values under 0x80, which
        // have a form of one byte, so two-byte characters begin at 0xC2.
        if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2))
            return false;
        // The mask keeps the value bits of the first byte: 0x1F for a length of 2, 0x0F for 3 and
        // 0x07 for 4. With C3 A9 the first byte gives 3, and the loop makes (3 << 6) | 0x29 =
        // 0xE9.
        unsigned code = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = code << 6 | (d & 0x3F);
        }
        // Longer forms can be refused only once the value is known: three bytes must give at least
        // 0x800 and no surrogate (0xD800 to 0xDFFF), four bytes at least 0x10000 and at most
        // 0x10FFFF.
        if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

// Every JSON output names the real file: the standard escapes in a valid
// UTF-8 string, and for a name that is not UTF-8 its bytes in base64.
TEST_F(QvcfgCheck, JsonNamesEveryFileFaithfullyInValidUtf8) {
    // The first three names need escapes inside a JSON string, the fourth is valid UTF-8 and is
    // passed on as it is. In the last one E9 is followed by 't', which is no continuation byte, so
    // the name becomes an object: its seven bytes E9 74 E9 2E 63 66 67 are "6XTpLmNmZw==" in
    // base64.
    struct {
        std::string name;
        std::string json; // the file as the JSON outputs name it
    } cases[] = {
        {"a\nb.cfg", "\"a\\nb.cfg\""},
        {"t\tq\"\\.cfg", "\"t\\tq\\\"\\\\.cfg\""},
        {"c\x01.cfg", "\"c\\u0001.cfg\""},
        {"\xC3\xA9t\xC3\xA9.cfg", "\"\xC3\xA9t\xC3\xA9.cfg\""},
        {"\xE9t\xE9.cfg", "{\"bytes\": \"6XTpLmNmZw==\"}"},
    };
    for (const auto& c : cases) {
        Write(c.name, "[ZOD IZE Settings]\nbit_rate = 1x\n");
        ProcessResult check = Run({"check", "--format=json", c.name});
        EXPECT_EQ(check.exitCode, 1) << c.json << check.err;
        EXPECT_EQ(check.out.rfind("{\"file\": " + c.json + ", \"line\": 2, \"code\": \"bad-number\"", 0), 0u)
            << check.out;
        ProcessResult show = Run({"show", "--json", c.name});
        EXPECT_EQ(show.exitCode, 0) << c.json << show.err;
        EXPECT_EQ(show.out.rfind("{\n  \"file\": " + c.json + ",\n", 0), 0u) << show.out.substr(0, 80);
        ProcessResult diff = Run({"diff", "--json", c.name, "-"});
        // For diff, 1 means that the two sides differ and is no failure; an error would be 2.
        EXPECT_EQ(diff.exitCode, 1) << c.json << diff.err;
        EXPECT_EQ(diff.out.rfind("{\n  \"a\": " + c.json + ",\n  \"b\": \"<stdin>\",\n", 0), 0u) << diff.out;
        for (const std::string& out : {check.out, show.out, diff.out})
            EXPECT_TRUE(ValidUtf8(out)) << out;
        // show --json as set --from-json takes it back, the name included.
        Write("out.json", show.out);
        // copy.cfg does not exist in the first round, so set has to create it; later rounds change
        // the file that is there. The "file" member in the JSON, string or object, must be
        // accepted without being taken for a setting.
        ProcessResult set = Run({"set", "copy.cfg", "--from-json", "out.json"});
        EXPECT_EQ(set.exitCode, 0) << set.err;
    }
    // Python's json.dumps writes every non-ASCII character as \uXXXX.
    Write("p.json", "{\"file\": \"caf\\u00e9 \\ud83c\\udfac.cfg\", \"settings\": {\"bit_rate\": 7}}");
    ProcessResult python = Run({"set", "copy.cfg", "--from-json", "p.json"});
    EXPECT_EQ(python.exitCode, 0) << python.err;
    ExpectOneLineErrors({
        {{"set", "copy.cfg", "--from-json", "{\"file\": \"\\ud83c\", \"bit_rate\": 7}"},
         "qvcfg: not valid JSON: unpaired surrogate in a \\u escape at offset 16\n"},
    });
}
#endif

// Names beyond ASCII (UTF-8 on the command line, in the output and in a
// folder's listing) reach every command; on Windows through the wide API.
// Where the module's 8-bit names cannot reach a file (its code page lacks
// a character), the edits that go through the module say so.
TEST_F(QvcfgCheck, NamesBeyondAsciiReachEveryCommand) {
    const std::string accented = "presets/\xC3\xA9.cfg";       // presets/é.cfg
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.cfg"; // 日本.cfg
    fs::create_directories(folder_.Path("presets"));
    // The bytes are written under a plain ASCII name first and the file is then renamed through
    // u8path, which takes the name as UTF-8 on Windows too. The rename also removes named.tmp, so
    // no additional file is left in the scratch folder.
    auto writeNamed = [&](const std::string& name, const std::string& bytes) {
        Write("named.tmp", bytes);
        fs::rename(folder_.Path("named.tmp"), fs::u8path(folder_.Path(name)));
    };
    writeNamed(accented, "[ZOD IZE Settings]\r\nbit_rate = 1x\r\n");
    writeNamed(japanese, "[ZOD IZE Settings]\r\nbit_rate = 5\r\n");
    const std::string finding = accented + ":2: bad-number: 'bit_rate' value '1x' is not an integer from "
                                           "-2147483648 to 2147483647: the module reads 1\n";
    // The accented name reaches the report in two ways, from the listing of a folder and from the
    // command line. Both runs must print the same bytes, hence the shared finding text.
    ProcessResult folder = Run({"check", "presets"});
    EXPECT_EQ(folder.exitCode, 1) << folder.err;
    EXPECT_EQ(folder.out, finding + "1 finding in 1 of 1 file\n");
    ProcessResult named = Run({"check", accented});
    EXPECT_EQ(named.exitCode, 1) << named.err;
    EXPECT_EQ(named.out, finding + "1 finding in 1 of 1 file\n");

    ProcessResult show = Run({"show", "--json", japanese});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.out.rfind("{\n  \"file\": \"" + japanese + "\",\n", 0), 0u) << show.out.substr(0, 40);
    // show, get and check are expected to read the file whatever the code page is; the condition
    // on the code page further down applies to set alone.
    ProcessResult get = Run({"get", japanese, "bit_rate"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "5\n");
    ProcessResult missing = Run({"get", "\xE6\x97\xA5.cfg", "bit_rate"});
    EXPECT_EQ(missing.err, "qvcfg: \xE6\x97\xA5.cfg: no such file\n");

    bool moduleReachesIt = true;
#if defined(_WIN32)
    moduleReachesIt = GetACP() == CP_UTF8 || GetACP() == 932; // code pages with 日 and 本
#endif
    ProcessResult set = Run({"set", japanese, "bit_rate=6"});
    if (moduleReachesIt) {
        EXPECT_EQ(set.exitCode, 0) << set.err;
        // Reading the value back shows that the edit went to the file of this name and not to
        // another one with a similar 8-bit name.
        EXPECT_EQ(Run({"get", japanese, "bit_rate"}).out, "6\n");
    } else {
        EXPECT_EQ(set.exitCode, 2);
        EXPECT_EQ(set.err, "qvcfg: " + japanese +
                               ": the module takes 8-bit file names in the system's code page, which has no "
                               "character for one of this name's; rename the file or change the system's code "
                               "page\n");
    }
}

// ---- What the findings say ----------------------------------------------

TEST_F(QvcfgCheck, SuggestionsOnlyForNearKeysAndNamedSlips) {
    // A key far longer than a real one: it must be printed whole and without a suggestion.
    std::string longKey(500, 'q');
    // Besides near keys, two slips are explained by their cause: a blank, at which the key ends
    // ("num threads" is read as the key 'num'), and '-' written for '_'. For 'name', 'x' and the
    // long keys nothing is near enough, so no suggestion is added. The byte E9 is shown as the
    // four characters \xE9.
    struct {
        std::string line;
        std::string message; // after "f.cfg:2: unknown-key: "
    } cases[] = {
        {"profle_id = 1", "unknown key 'profle_id' (did you mean 'profile_id'?)"},
        {"porfile_id = 1", "unknown key 'porfile_id' (did you mean 'profile_id'?)"},
        {"name = 1", "unknown key 'name'"},
        {"bitrate = 1", "unknown key 'bitrate' (did you mean 'bit_rate'?)"},
        {"num threads = 4", "unknown key 'num' (the key ends at the blank in 'num threads': did you mean 'num_threads'?)"},
        {"num-threads = 4", "unknown key 'num-threads' (keys are written with '_': did you mean 'num_threads'?)"},
        {"x = 1", "unknown key 'x'"},
        {"zzzzzzzzzzzzzzzzzzzzzzzz = 1", "unknown key 'zzzzzzzzzzzzzzzzzzzzzzzz'"},
        {longKey + " = 1", "unknown key '" + longKey + "'"},
        {"l\xE9vel_id = 1", "unknown key 'l\\xE9vel_id' (did you mean 'level_id'?)"},
    };
    for (const auto& c : cases) {
        // The line with NUM_THREADS is there for what it does not do: the expected text holds one
        // finding, so a known key in capitals must not be reported as unknown.
        Write("f.cfg", "[ZOD IZE Settings]\n" + c.line + "\nNUM_THREADS = 2\n");
        ProcessResult r = Run({"check", "f.cfg"});
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_EQ(r.out, "f.cfg:2: unknown-key: " + c.message + "\n1 finding in 1 of 1 file\n");
    }
}

// Covers a finding that belongs to the file as a whole. Without a line number the text format goes
// straight from the name to the code, JSON writes null, and the GitHub format leaves out the line
// property instead of giving a made-up 1.
TEST_F(QvcfgCheck, FindingWithoutALineNamesTheFileOnly) {
    Write("f.ini", "[Other]\nx = 1\n");
    ProcessResult r = Run({"check", "f.ini"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "f.ini: no-section: no [ZOD IZE Settings] section: the module loads nothing from this file\n"
              "1 finding in 1 of 1 file\n");
    ProcessResult json = Run({"check", "--format=json", "f.ini"});
    EXPECT_NE(json.out.find("\"line\": null"), std::string::npos) << json.out;
    ProcessResult github = Run({"check", "--format=github", "f.ini"});
    EXPECT_EQ(github.out.rfind("::warning file=f.ini,title=no-section::no [ZOD IZE Settings]", 0), 0u) << github.out;
}

TEST_F(QvcfgCheck, TextsTheModuleRefusesGetOneFindingOfTheirOwn) {
    const std::string settings = "[ZOD IZE Settings]\r\nprofile_id = 77\r\n";
    // Each padding line has 2 + 70 + 2 = 74 bytes, and the loop stops at the first size of 70000
    // or more: 946 lines, 70004 bytes. This places the zero byte of the last case far into the
    // file.
    std::string padding;
    while (padding.size() < 70000)
        padding += "# " + std::string(70, 'p') + "\r\n";
    struct Case {
        std::string bytes;
        std::string out;
    };
    // Explicit lengths keep the zero bytes in the literals. The UTF-16 texts hold zero bytes too
    // but are expected to get the utf16 finding alone, so the byte-order mark has to be looked at
    // before the search for zeros.
    const Case cases[] = {
        {std::string("\xFF\xFE[\0Z\0", 6),
         "f.cfg:1: utf16: UTF-16 text: the module loads nothing from this file and a save leaves it alone; save it "
         "as 8-bit text\n"},
        {std::string("\xFE\xFF\0[", 4),
         "f.cfg:1: utf16: UTF-16 text: the module loads nothing from this file and a save leaves it alone; save it "
         "as 8-bit text\n"},
        {settings + "# mi" + std::string(1, '\0') + "ne\r\n",
         "f.cfg:3: zero-byte: zero byte (at offset 41): the module loads nothing from this file and a save leaves it "
         "alone\n"},
        {padding + settings + std::string(1, '\0'),
         "f.cfg:" + std::to_string(padding.size() / 74 + 3) + ": zero-byte: zero byte (at offset " +
             std::to_string(padding.size() + settings.size()) +
             "): the module loads nothing from this file and a save leaves it alone\n"},
    };
    // The expected output is one finding and the summary. Further findings about the lines of such
    // a file would make no sense, since the module reads none of them.
    for (const Case& c : cases) {
        Write("f.cfg", c.bytes);
        ProcessResult r = Run({"check", "f.cfg"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.out + "1 finding in 1 of 1 file\n");
    }
}

TEST_F(QvcfgCheck, ColoursOnlyWhenAsked) {
    Write("f.ini", "[Other]\n");
    EXPECT_EQ(Run({"check", "f.ini"}).out.find('\033'), std::string::npos); // not a terminal
    EXPECT_EQ(Run({"check", "--color=never", "f.ini"}).out.find('\033'), std::string::npos);
    ProcessResult always = Run({"check", "--color=always", "f.ini"});
    // The sequences are bold for the file name and yellow for the code, each ended by a reset so
    // that the colour does not run on into the message.
    EXPECT_EQ(always.out.rfind("\033[1mf.ini:\033[0m \033[33mno-section:\033[0m no [ZOD", 0), 0u) << always.out;
    // JSON is read by programs, so a colour sequence has no place in it even when colours are
    // asked for.
    EXPECT_EQ(Run({"check", "--color=always", "--format=json", "f.ini"}).out.find('\033'), std::string::npos);
    EXPECT_EQ(Run({"check", "--color=sometimes", "f.ini"}).exitCode, 2);
}

// ---- keys ---------------------------------------------------------------

TEST_F(QvcfgCheck, KeysListsTheTableAsTextAndJson) {
    ProcessResult text = Run({"keys"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // One heading line and 133 keys. A key added to the table changes this number, the 135 of the
    // JSON form and the bound of the loop below.
    EXPECT_EQ(Lines(text.out), 134u);
    EXPECT_EQ(text.out.rfind("key                             type elements  range                   offset\n"
                             "profile_id                      int         1  -2147483648..2147483647      0\n",
                             0),
              0u)
        << text.out.substr(0, 300);
    EXPECT_NE(text.out.find("\nframe_rate                      dbl         1  finite decimal"), std::string::npos);
    EXPECT_NE(text.out.find("\nintra_y_4x4_scaling_list[16]    byte       16  0..255 "), std::string::npos);

    ProcessResult json = Run({"keys", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("[\n  {\"key\": \"profile_id\", \"type\": \"int\", \"elements\": 1, \"min\": "
                             "-2147483648, \"max\": 2147483647, \"offset\": 0},\n",
                             0),
              0u);
    // One line for each of the 133 keys, and one each for the opening and the closing bracket. The
    // next check shows that the last record has no comma after it.
    EXPECT_EQ(Lines(json.out), 135u);
    EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
    // The same keys in the same order as show prints them.
    Write("f.cfg", "");
    // show is run on an empty file: it is expected to print a line for each key even where the
    // file sets none.
    ProcessResult show = Run({"show", "f.cfg"});
    size_t at = 0;
    for (size_t line = 0; line < 133; ++line) {
        // 9 is the length of {"key": " and moves the position to the first character of the name.
        // at then moves on to that name, so the next search finds the following record instead of
        // the same one again.
        size_t key = json.out.find("{\"key\": \"", at) + 9;
        std::string name = json.out.substr(key, json.out.find('"', key) - key);
        // The blank after the name keeps a longer key from standing in for a shorter one that it
        // begins with: "bit_rate " is not found in "bit_rate_buffer_size ".
        EXPECT_NE(show.out.find(name + " "), std::string::npos) << name;
        at = key;
    }
    EXPECT_EQ(Run({"keys", "--xml"}).exitCode, 2);
}

// ---- Errors of every command --------------------------------------------

TEST_F(QvcfgCheck, FoldersAreRefusedByEveryCommandThatReadsAFile) {
    // The folder carries a settings file's ending on purpose. Otherwise the commands could refuse
    // it for its name, and the check of what kind of entry it is would go untested.
    fs::create_directories(folder_.Path("d.cfg"));
    Write("a.cfg", "[ZOD IZE Settings]\n");
    ExpectOneLineErrors(
                        {
                            {{"show", "d.cfg"}, "qvcfg: d.cfg: is a folder, not a settings file\n"},
                            {{"diff", "a.cfg", "d.cfg"}, "qvcfg: d.cfg: is a folder, not a settings file\n"},
                            {{"set", "d.cfg", "bit_rate=1"}, "qvcfg: d.cfg: is a folder, not a settings file; the file is unchanged\n"},
        {{"get", "d.cfg", "bit_rate"}, "qvcfg: d.cfg: is a folder, not a settings file\n"},
                            {{"check", "--files-from", "d.cfg"}, "qvcfg: d.cfg: is a folder, not a list of files\n"},
                        });
    // check walks a folder, whatever its name: here there is nothing in it.
    ProcessResult r = Run({"check", "d.cfg"});
    // With no error and no file found the run ends with 0, the same result as for an empty list of
    // files.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 findings in 0 of 0 files\n");
}

TEST_F(QvcfgCheck, OptionsAndCommandLineMistakesAreNamed) {
    Write("a.cfg", "[ZOD IZE Settings]\n");
    // The first case has no arguments at all. The help that a message points to depends on how far
    // the command line was understood: "qvcfg --help" while no command is known, and the command's
    // own help after that.
    ExpectOneLineErrors(
        {
            {{}, "qvcfg: no command given (see qvcfg --help)\n"},
            {{"--frobnicate"}, "qvcfg: unknown option '--frobnicate' (see qvcfg --help)\n"},
            {{"check", "-x", "a.cfg"}, "qvcfg: unknown option '-x' for check (see qvcfg check --help)\n"},
            {{"check", "--format=xml", "a.cfg"},
             "qvcfg: unknown format 'xml': text, json, github or sarif (see qvcfg check --help)\n"},
            {{"check"}, "qvcfg: check needs a FILE or DIR (see qvcfg check --help)\n"},
            {{"show", "-x", "a.cfg"}, "qvcfg: unknown option '-x' for show (see qvcfg show --help)\n"},
            {{"diff", "--brief", "a.cfg", "a.cfg"}, "qvcfg: unknown option '--brief' for diff (see qvcfg diff --help)\n"},
            {{"set", "a.cfg", "-n", "bit_rate=1"}, "qvcfg: unknown option '-n' for set (see qvcfg set --help)\n"},
            {{"keys", "-q"}, "qvcfg: unknown option '-q' for keys (see qvcfg keys --help)\n"},
            {{"info", "--all"}, "qvcfg: unknown option '--all' for info (see qvcfg info --help)\n"},
            {{"--module"}, "qvcfg: --module needs a path\n"},
        });
    // Kept apart from the exact cases because the reason for the failed load follows the name and
    // is left open here; the beginning and the single line are what is checked.
    ProcessResult module = Run({"--module=nothing-here.dll", "show", "a.cfg"});
    EXPECT_EQ(module.exitCode, 2);
    EXPECT_EQ(module.err.rfind("qvcfg: cannot load the module nothing-here.dll: ", 0), 0u) << module.err;
    EXPECT_EQ(Lines(module.err), 1u);
}

// The messages of every command: names and keys escaped as check escapes
// them, "--" and "-" everywhere, reasons instead of result codes, repeats
// refused, and a "did you mean" for a slip.
TEST_F(QvcfgCheck, MessagesAreEscapedExactAndSayWhy) {
    // a.cfg and -odd.cfg start with the same content. The diff in the loop further down relies on
    // it to end with exit code 0.
    const std::string preset = "[ZOD IZE Settings]\nbit_rate = 5\n";
    Write("a.cfg", preset);
    Write("-odd.cfg", preset);
    // As elsewhere, the length is given because the literal holds zero bytes and would otherwise
    // end after the '['.
    Write("utf16.cfg", std::string("\xFF\xFE[\0Z\0", 6));
    Write("bom.json", "\xEF\xBB\xBF{\"bit_rate\": 1}");
    // A JSON object may repeat a member name as far as its grammar goes, and many parsers then
    // keep the last one. This file repeats it at the outer level and member.json inside a setting,
    // and both must be refused.
    Write("two.json", "{\"settings\": {\"bit_rate\": 1}, \"settings\": {\"bit_rate\": 2}}");
    Write("member.json", "{\"bit_rate\": {\"value\": 1, \"value\": 2}}");
    fs::create_directories(folder_.Path("presets"));
    // Keys are compared without regard to letter case, so bit_rate=1 and BIT_RATE=2 count as the
    // same key given twice. A '\r' counts as a blank that ends the key, and the message shows it
    // as \r instead of sending it to the terminal.
    ExpectOneLineErrors({
        // A key with a terminal escape and a line end cannot forge output.
        {{"get", "a.cfg", "bit\x1b[31m\nqvcfg: ok"}, "qvcfg: unknown key 'bit\\x1B[31m\\nqvcfg: ok'\n"},
        {{"set", "a.cfg", "bit\rrate=1"},
         "qvcfg: unknown key 'bit\\rrate' (the key ends at the blank in 'bit\\rrate': did you mean 'bit_rate'?)\n"},
        {{"show", "utf16.cfg"}, "qvcfg: utf16.cfg: is UTF-16 text, which the module cannot read; save it as 8-bit "
                                "text first\n"},
        {{"show", "presets/"}, "qvcfg: presets/: is a folder, not a settings file\n"},
        {{"set", "a.cfg", "--from-json", "bom.json"},
         "qvcfg: bom.json: starts with a byte-order mark, which JSON must not; remove it first\n"},
        {{"set", "a.cfg", "--from-json", "two.json"}, "qvcfg: --from-json: \"settings\" given twice\n"},
        {{"set", "a.cfg", "--from-json", "member.json"}, "qvcfg: bit_rate: 'value' given twice\n"},
        {{"set", "a.cfg", "bit_rate=1", "BIT_RATE=2"}, "qvcfg: bit_rate: given twice\n"},
        {{"unset", "a.cfg", "bit_rate", "bit_rate"}, "qvcfg: bit_rate: given twice\n"},
        {{"set", "-", "bit_rate=1"},
         "qvcfg: set changes a file in place, so its FILE cannot be '-' (standard input)\n"},
        {{"sho", "a.cfg"}, "qvcfg: unknown command 'sho'; did you mean 'show'? (see qvcfg --help)\n"},
        {{"--versoin"}, "qvcfg: unknown option '--versoin'; did you mean '--version'? (see qvcfg --help)\n"},
        {{"check", "--ignore", "unkown-key", "a.cfg"},
         "qvcfg: unknown code 'unkown-key' for --ignore; did you mean 'unknown-key'? (see qvcfg check --help)\n"},
        {{"show", "a.cfg", "--jsn"},
         "qvcfg: unknown option '--jsn' for show; did you mean '--json'? (see qvcfg show --help)\n"},
        {{"unset", "a.cfg", "--frobnicate"}, "qvcfg: unknown option '--frobnicate' for unset (see qvcfg unset --help)\n"},
        {{"get", "a.cfg", "--json"}, "qvcfg: unknown option '--json' for get (see qvcfg get --help)\n"},
        {{"check", "--format"}, "qvcfg: --format needs text, json, github or sarif (see qvcfg check --help)\n"},
    });
#if !defined(_WIN32)
    ExpectOneLineErrors({
        {{"show", "a\nqvcfg: forged.cfg"}, "qvcfg: a\\nqvcfg: forged.cfg: no such file\n"},
    });
#endif
    // "--" ends the options of every command; "-" is standard input for get.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"show", "--", "-odd.cfg"}, {"get", "--", "-odd.cfg", "bit_rate"},
          {"diff", "--json", "--", "-odd.cfg", "a.cfg"}, {"check", "--", "-odd.cfg"},
          {"set", "--", "-odd.cfg", "level_id=40"}, {"unset", "--", "-odd.cfg", "level_id"}}) {
        // The order of the commands in the list matters. diff and check run while -odd.cfg still
        // equals a.cfg, then set adds level_id=40 and unset takes it out again; with set before
        // diff the two files would differ and the exit code would be 1.
        ProcessResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments[0] << " " << r.err;
        EXPECT_EQ(r.err, "") << arguments[0];
    }
    ProcessResult fromInput = Run({"get", "-", "bit_rate"}, folder_.Path("a.cfg"));
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, "5\n");
}

#if !defined(_WIN32)
// A save that fails says why: here the folder, which the replacement is
// written in, is not the user's to write.
TEST_F(QvcfgCheck, SaveFailureSaysWhy) {
    // Root may write in a folder whatever its mode, so the failure can be shown only by running
    // the tool as another user.
    if (!CanActAsNobody())
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    fs::create_directories(folder_.Path("locked"));
    Write("locked/p.cfg", "[ZOD IZE Settings]\nbit_rate = 5\n");
    // The file itself is open to everyone, so its own mode cannot be the cause of the failure.
    // What remains is the folder, which gets the mode 0755 in the next step.
    fs::permissions(folder_.Path("locked/p.cfg"), fs::perms::all);
    fs::permissions(folder_.Path("locked"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    // The other user must be able to enter the scratch folder and list it; without these rights
    // the tool could not even reach locked/p.cfg and would fail for a different reason. The add
    // option keeps the rights that are already there.
    fs::permissions(folder_.Root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    TimedProcess p;
    p.program = QV_TEST_QVCFG;
    p.arguments = {"set", "locked/p.cfg", "bit_rate=6"};
    p.folder = folder_.Root();
    p.as = AsNobody();
    ProcessResult r = RunTimedProcess(p);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "qvcfg: locked/p.cfg: could not be saved (permission denied: the file is replaced by a new one "
                     "written beside it, so its folder locked must be writable); the file is unchanged\n");
    // Compares the bytes after the failed save, so the claim in the message that the file is
    // unchanged is itself checked.
    EXPECT_EQ(ReadBytes(folder_.Path("locked/p.cfg")), "[ZOD IZE Settings]\nbit_rate = 5\n");
}
#endif

// A qvcfg with no module beside it says everywhere it looked.
TEST_F(QvcfgCheck, MissingModuleNamesEveryPlaceLookedIn) {
    fs::create_directories(folder_.Path("bin"));
    // The name is taken from the built tool so that an ending such as .exe is kept; the copy then
    // stands in a folder without the module.
    std::string program = folder_.Path("bin") + "/" + fs::path(QV_TEST_QVCFG).filename().string();
    fs::copy_file(QV_TEST_QVCFG, program);
    Write("a.cfg", "[ZOD IZE Settings]\n");
    // Built by hand because Run starts the tool at its own place, where the module can be found.
    TimedProcess p;
    p.program = program;
    p.arguments = {"show", "a.cfg"};
    p.folder = folder_.Root();
    ProcessResult r = RunTimedProcess(p);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    // The line is checked in pieces, since the paths and the module's ending differ between
    // systems. Where the ending is .so, the whole list is compared further down: first the tool's
    // own folder, then the lib folder next to it.
    EXPECT_EQ(r.err.rfind("qvcfg: cannot load the module ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" (looked for "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qv_config_avc_mfx."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; name one with --module PATH)\n"), std::string::npos) << r.err;
#if !defined(_WIN32)
    EXPECT_NE(r.err.find(" (looked for " + folder_.Path("bin") + "/qv_config_avc_mfx.so, " + folder_.Path("bin") +
                         "/../lib/qv_config_avc_mfx.so;"),
              std::string::npos)
        << r.err;
#endif
}

TEST_F(QvcfgCheck, VersionNamesTheToolAndTheModule) {
    ProcessResult r = Run({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Tool and module must report the same version. What stands in the brackets after it is left
    // open, so the text is compared only up to there.
    EXPECT_EQ(r.out.rfind("qvcfg 9.5.7.2154\nmodule 9.5.7.2154 (", 0), 0u) << r.out;
    EXPECT_EQ(Lines(r.out), 2u);
}

TEST_F(QvcfgCheck, StandardInputForShowCheckAndDiff) {
    fs::copy_file(FixturePath("qvcfg/partial.cfg"), folder_.Path("partial.cfg"));
    fs::copy_file(FixturePath("qvcfg/a.cfg"), folder_.Path("a.cfg"));
    // Temporary files of the runs go to a folder of the test's own.
    fs::create_directories(folder_.Path("tmp"));
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment_.emplace_back(name, folder_.Path("tmp"));
    // The run on the named file is the yardstick: reading the same bytes from standard input must
    // print exactly the same.
    ProcessResult fromFile = Run({"show", "partial.cfg"});
    ProcessResult fromInput = Run({"show", "-"}, folder_.Path("partial.cfg"));
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, fromFile.out);
    // Both sides are the same file, one read from standard input, so there is no difference: exit
    // code 0 and no output.
    ProcessResult diff = Run({"diff", "-", "partial.cfg"}, folder_.Path("partial.cfg"));
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_EQ(diff.out, "");
    ProcessResult differs = Run({"diff", "a.cfg", "-"}, folder_.Path("partial.cfg"));
    EXPECT_EQ(differs.exitCode, 1) << differs.err;
    // One standard input cannot supply both sides, so this is an error and not a comparison of
    // equal texts.
    EXPECT_EQ(Run({"diff", "-", "-"}).exitCode, 2);
    // No temporary copy is left behind.
    EXPECT_EQ(folder_.Listing(), "a.cfg\npartial.cfg\ntmp\n");
    EXPECT_TRUE(fs::is_empty(folder_.Path("tmp")));
}

#if !defined(_WIN32)

TEST_F(QvcfgCheck, FifosAndDevicesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading waits until something opens it for writing, and here nothing
    // does. The tool therefore has to find out what the entry is before it opens it; the time
    // limit turns a hang into a failed test.
    ASSERT_EQ(mkfifo(folder_.Path("pipe.cfg").c_str(), 0644), 0);
    Write("a.cfg", "[ZOD IZE Settings]\n");
    ExpectOneLineErrors(
                        {
                            {{"show", "pipe.cfg"}, "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file\n"},
                            {{"check", "pipe.cfg"}, "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file\n"},
                            {{"diff", "pipe.cfg", "a.cfg"},
                             "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file\n"},
                            {{"set", "pipe.cfg", "bit_rate=1"},
                             "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file; the file is unchanged\n"},
                            {{"get", "pipe.cfg", "bit_rate"},
                             "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file\n"},
                            {{"unset", "pipe.cfg", "bit_rate"},
                             "qvcfg: pipe.cfg: is a FIFO (named pipe), not a settings file\n"},
                        });
    // Devices under a settings name: a symbolic link to /dev/zero.
    fs::create_symlink("/dev/zero", folder_.Path("zero.cfg"));
    // The link has a settings file's name, so the kind of its target decides. Reading /dev/zero
    // would never reach an end of file.
    ExpectOneLineErrors(
                        {
                            {{"show", "zero.cfg"}, "qvcfg: zero.cfg: is a device, not a settings file\n"},
                            {{"check", "zero.cfg"}, "qvcfg: zero.cfg: is a device, not a settings file\n"},
                            {{"set", "zero.cfg", "bit_rate=1"},
                             "qvcfg: zero.cfg: is a device, not a settings file; the file is unchanged\n"},
                            {{"get", "zero.cfg", "bit_rate"}, "qvcfg: zero.cfg: is a device, not a settings file\n"},
                        });
    // Inside a folder, such entries are refused too and the rest checked.
    ProcessResult r = Run({"check", "."});
    // Three entries are counted: a.cfg, which has no findings, and the two that are refused. The
    // refusals make the run an error. The names begin with "./" because the folder was given as
    // ".".
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "qvcfg: ./pipe.cfg: is a FIFO (named pipe), not a settings file\n"
                     "qvcfg: ./zero.cfg: is a device, not a settings file\n");
    EXPECT_EQ(r.out, "0 findings in 0 of 3 files; 2 files could not be checked\n");
}

TEST_F(QvcfgCheck, FileTheUserMayNotReadIsPermissionDenied) {
    Write("secret.cfg", "[ZOD IZE Settings]\nbit_rate = 1\n");
    Write("a.cfg", "[ZOD IZE Settings]\n");
    // Mode 0 takes the right to read from everyone, the owner included, but not from root; hence
    // the other user below.
    ASSERT_EQ(chmod(folder_.Path("secret.cfg").c_str(), 0), 0);
    // Root reads any file: the commands run as an ordinary user.
    if (!CanActAsNobody())
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    // Opens the scratch folder to the other user, for writing too. For set and unset this leaves
    // the mode of secret.cfg as the reason, and not a folder in which no replacement can be
    // written.
    ASSERT_EQ(chmod(folder_.Root().c_str(), 0777), 0);
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"show", "secret.cfg"},
                                                                        {"check", "secret.cfg"},
                                                                        {"diff", "a.cfg", "secret.cfg"},
                                                                        {"get", "secret.cfg", "bit_rate"},
                                                                        {"unset", "secret.cfg", "bit_rate"},
                                                                        {"set", "secret.cfg", "bit_rate=2"}}) {
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = arguments;
        p.folder = folder_.Root();
        p.as = AsNobody();
        ProcessResult r = RunTimedProcess(p);
        EXPECT_EQ(r.exitCode, 2) << arguments[0];
        // An edit also says that the file was left as it was.
        EXPECT_EQ(r.err, arguments[0] == "set" ? "qvcfg: secret.cfg: permission denied; the file is unchanged\n"
                                               : "qvcfg: secret.cfg: permission denied\n")
            << arguments[0];
    }
}

TEST_F(QvcfgCheck, FailedWriteToStandardOutputIsAnError) {
    // The section is a different one, so check has a finding and therefore something to print. The
    // finding alone would give exit code 1; the failed write has to raise it to 2.
    Write("a.cfg", "[Other]\n");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"show", "a.cfg"}, {"show", "a.cfg", "--json"}, {"check", "a.cfg"}, {"keys"}, {"info"}}) {
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = arguments;
        p.folder = folder_.Root();
        // /dev/full accepts being opened and fails on writing, as a full disk does. A short output
        // may sit in a buffer until the program ends, so the error can show up as late as the last
        // flush.
        p.outputPath = "/dev/full";
        ProcessResult r = RunTimedProcess(p);
        EXPECT_EQ(r.exitCode, 2) << arguments[0];
        EXPECT_EQ(r.err.rfind("qvcfg: cannot write all output to standard output", 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
    }
}

// The completion script offers commands, options and, after set, get and
// unset, the key names that `qvcfg keys` lists.
TEST_F(QvcfgCheck, BashCompletionOffersCommandsOptionsAndKeys) {
    std::string script = FixturePath("../../tools/qvcfg/shell/qvcfg.bash");
    // The words are pasted into a bash array and are split and quoted by the rules of bash. For
    // set the offered key ends in '=', since a value follows; for unset the plain name is offered.
    struct {
        std::string words; // the command line, the last word being completed
        std::string expected;
    } cases[] = {
        {"qvcfg ch", "check\n"},
        {"qvcfg --ver", "--version\n"},
        {"qvcfg check --form", "--format=text\n--format=json\n--format=github\n--format=sarif\n"},
        {"qvcfg check --fi", "--files-from\n--fix\n"},
        {"qvcfg fm", "fmt\n"},
        {"qvcfg fmt --c", "--check\n"},
        {"qvcfg set a.cfg num_thr", "num_threads=\n"},
        {"qvcfg unset a.cfg max_frame_s", "max_frame_size\n"},
        {"qvcfg keys --j", "--json\n"},
        {"qvcfg set a.cfg --d", "--dry-run\n"},
        {"qvcfg set a.cfg --dry-run bit_rate_b", "bit_rate_buffer_size=\n"},
    };
    for (const auto& c : cases) {
        // Plays the part of an interactive shell: it loads the script, fills COMP_WORDS, points
        // COMP_CWORD at the last word, calls the completion function and prints its answers one
        // per line. The first word is replaced by the path of the built tool, so that the function
        // can ask that tool for its keys. For "qvcfg ch" there are two words and COMP_CWORD is 1.
        std::string probe = "shopt -s extglob; source '" + script +
                            "'; "
                            "COMP_WORDS=(" +
                            c.words + "); COMP_WORDS[0]='" + QV_TEST_QVCFG +
                            "'; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                            "_qvcfg; printf '%s\\n' \"${COMPREPLY[@]}\"";
        Write("probe.sh", probe);
        TimedProcess p;
        p.program = "/bin/bash";
        p.arguments = {"probe.sh"};
        p.folder = folder_.Root();
        ProcessResult r = RunTimedProcess(p);
        EXPECT_EQ(r.exitCode, 0) << c.words << r.err;
        EXPECT_EQ(r.out, c.expected) << c.words;
    }
}

// In a plain bash (no extglob, no bash-completion package) the script
// offers settings files in any letter case and folders, is attached to
// scripts/qvcfg too, completes option values and puts keys in as they are.
TEST_F(QvcfgCheck, BashCompletionWorksInAPlainBash) {
    std::string script = FixturePath("../../tools/qvcfg/shell/qvcfg.bash");
    // Three files with a settings file's ending in different letter cases, and one that must not
    // be offered as a preset but is offered after --files-from, where a list may have any name.
    for (const char* name : {"a.cfg", "B.CFG", "c.Ini", "d.txt"})
        Write(name, "");
    fs::create_directories(folder_.Path("sub"));
    // A word written as '' is an empty one, as when Tab is pressed after a blank. In the list for
    // --ignore the part before the comma must stay in the answer, because the shell replaces the
    // whole word.
    struct {
        std::string words; // the command line, the last word being completed
        std::string expected;
    } cases[] = {
        {"qvcfg show ''", "B.CFG\na.cfg\nc.Ini\nsub\n"},
        {"scripts/qvcfg check a.cfg ''", "B.CFG\na.cfg\nc.Ini\nsub\n"},
        {"qvcfg diff a.cfg c", "c.Ini\n"},
        {"qvcfg sh", "show\n"},
        {"qvcfg set a.cfg bit_rate_b", "bit_rate_buffer_size=\n"},
        {"qvcfg get a.cfg 'intra_y_4x4_scaling_list['", "intra_y_4x4_scaling_list[16]\n"},
        {"qvcfg check --format ''", "github\njson\nsarif\ntext\n"},
        {"qvcfg check --format = j", "json\n"},      // COMP_WORDBREAKS holds "="
        {"qvcfg check --format=j", "--format=json\n"}, // and where it does not
        {"qvcfg check --ignore unknown-key,long", "unknown-key,long-line\n"},
        {"qvcfg check -z --files-from d", "d.txt\n"},
        {"qvcfg check --color=al", "--color=always\n"},
        {"qvcfg --module x.dll sh", "show\n"},
        {"qvcfg check --nu", "--null\n"},
        {"qvcfg check --n", "--no-config\n--null\n"},
        {"qvcfg get --", "--help\n"},
    };
    for (const auto& c : cases) {
        // "complete -p" fails if nothing is registered for scripts/qvcfg, and exit code 3 then
        // tells that failure from a wrong answer. Sorting in the C locale makes the order
        // independent of the machine: capitals come first, so B.CFG stands before a.cfg.
        std::string probe = "source '" + script + "'; complete -p scripts/qvcfg >/dev/null || exit 3; COMP_WORDS=(" +
                            c.words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qvcfg; "
                            "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
        Write("probe.sh", probe);
        TimedProcess p;
        p.program = "/bin/bash";
        p.arguments = {"--norc", "--noprofile", "probe.sh"};
        p.folder = folder_.Root();
        ProcessResult r = RunTimedProcess(p);
        EXPECT_EQ(r.exitCode, 0) << c.words << r.err;
        EXPECT_EQ(r.out, c.expected) << c.words;
    }
}

// The completion script and the manual page in the tree are what qvcfg
// generates from its table of commands and options, and every option that
// completion offers a command is in its help and the manual page.
TEST_F(QvcfgCheck, CompletionManualPageAndHelpAgreeWithTheOptionsTable) {
    const std::string script = FixturePath("../../tools/qvcfg/shell/qvcfg.bash");
    const std::string manual = FixturePath("../../tools/qvcfg/shell/qvcfg.1.in");
    ProcessResult bash = Run({"--generate=complete-bash"});
    ASSERT_EQ(bash.exitCode, 0) << bash.err;
    // Compared byte for byte, so a change to the table of commands and options needs both files in
    // the tree generated again; the failure message gives the command for it.
    EXPECT_EQ(bash.out, ReadBytes(script))
        << "regenerate: qvcfg --generate=complete-bash > tools/qvcfg/shell/qvcfg.bash";
    ProcessResult man = Run({"--generate", "man"});
    ASSERT_EQ(man.exitCode, 0) << man.err;
    EXPECT_EQ(man.out, ReadBytes(manual)) << "regenerate: qvcfg --generate=man > tools/qvcfg/shell/qvcfg.1.in";
    // Writes a name the way the manual page does, with each '-' as "\-": "--json" becomes
    // "\-\-json". Without this the search in the page below would find no option.
    auto roff = [](std::string text) {
        std::string out;
        for (char c : text)
            out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    for (const char* command : {"show", "set", "unset", "get", "check", "diff", "keys", "info"}) {
        // Completes a lone "-" after the command, word 2 counted from 0, so that the function
        // offers the command's options.
        Write("probe.sh", "source '" + script + "'; COMP_WORDS=(qvcfg " + command +
                              " -); COMP_CWORD=2; _qvcfg; printf '%s\\n' \"${COMPREPLY[@]}\"");
        TimedProcess p;
        p.program = "/bin/bash";
        p.arguments = {"--norc", "probe.sh"};
        p.folder = folder_.Root();
        ProcessResult offered = RunTimedProcess(p);
        ASSERT_EQ(offered.exitCode, 0) << offered.err;
        std::string help = Run({command, "--help"}).out;
        size_t start = 0, options = 0;
        while (start < offered.out.size()) {
            size_t end = offered.out.find('\n', start);
            std::string option = offered.out.substr(start, end - start);
            start = end + 1;
            // Cuts a value that is offered with its option: "--format=json" becomes "--format",
            // which is what help and manual page are searched for. A name without '=' stays whole,
            // since find then returns npos.
            option = option.substr(0, option.find('='));
            ++options;
            EXPECT_NE(help.find(option), std::string::npos) << command << " --help lacks " << option;
            // The two help options are looked for in the command's help alone; the search in the
            // manual page leaves them out.
            if (option != "--help" && option != "-h") {
                EXPECT_NE(man.out.find("\\fB" + roff(option) + "\\fR"), std::string::npos)
                    << "the manual page lacks " << command << " " << option;
            }
        }
        // Guards against a loop that checks nothing: with an empty answer printf still prints one
        // blank line, which counts as one option, so at least two are asked for.
        EXPECT_GE(options, 2u) << command;
        // And the parser takes each: an unknown one is named as such.
        EXPECT_EQ(Run({command, "--no-such-option"}).err.rfind("qvcfg: unknown option '--no-such-option' for " +
                                                              std::string(command),
                                                          0),
                  0u);
    }
}

#endif

} // namespace

// ---- Suppression comments, project files, hidden folders, --exclude -----

namespace {

// Adds a project with settings for check to the base fixture. Tests either copy it and let its
// .qvcfg files work, or override or replace them. CopyProject has to run first, since Run itself
// puts nothing into the scratch folder.
class QvcfgProject : public QvcfgCheck {
protected:
    // tests/fixtures/qvcfg/project as "project": a .qvcfg that ignores
    // unknown-key and excludes "old" and "*.skip.cfg", a nearer one in
    // "sub", a hidden folder, and comments that suppress findings.
    void CopyProject() {
        fs::copy(FixturePath("qvcfg/project"), folder_.Path("project"), fs::copy_options::recursive);
    }
    // Returns the last line with its '\n'. The search starts at the last character but one, to
    // step over the '\n' that ends the output: in "a\nb\n" it begins at index 2, finds index 1 and
    // returns "b\n". Output of a single line is returned whole.
    std::string Summary(const ProcessResult& r) {
        size_t last = r.out.rfind('\n', r.out.size() - 2);
        return last == std::string::npos ? r.out : r.out.substr(last + 1);
    }
};

TEST_F(QvcfgProject, CommentsAndTheNearestProjectFileSetWhatIsReported) {
    CopyProject();
    ProcessResult r = Run({"check", "project"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    // One golden text covers the ignored codes, the excluded names, the nearer project file and
    // the comments together, as they act in the same run.
    EXPECT_EQ(r.out, ReadBytes(FixturePath("qvcfg/project.check.txt")));
}

TEST_F(QvcfgProject, TheCommandLineWins) {
    CopyProject();
    struct {
        std::vector<std::string> options;
        std::string summary;
    } cases[] = {
        // Without project files: every file but the hidden one, all codes.
        {{"--no-config"}, "8 findings in 4 of 4 files\n"},
        // --ignore replaces the file's list (here with none), --exclude its excludes.
        {{"--ignore=", "--exclude", "sub"}, "6 findings in 3 of 3 files\n"},
        {{"--exclude", "project/*.cfg", "--exclude=x.cfg"}, "1 finding in 1 of 1 file\n"},
        {{"--exclude", "**/b.cfg"}, "5 findings in 3 of 3 files\n"},
        {{"--exclude", "c.sk?p.cfg", "--exclude", "[ab].cfg", "--exclude", "project/o*"}, "0 findings in 0 of 0 files\n"},
        {{"--exclude", "[!ab].cfg", "--exclude", "project/**/x.cfg"}, "5 findings in 3 of 3 files\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"check"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("project");
        ProcessResult r = Run(arguments);
        // The expected exit code is read from the summary: one that begins with "0 " means 0, any
        // other means 1. The blank matters, since it keeps a number that merely begins with 0 from
        // matching.
        EXPECT_EQ(r.exitCode, c.summary.compare(0, 2, "0 ") == 0 ? 0 : 1) << c.summary << r.err;
        EXPECT_EQ(Summary(r), c.summary) << r.out;
    }
}

TEST_F(QvcfgProject, AHiddenFolderIsCheckedOnlyWhenNamed) {
    CopyProject();
    // --no-config rules out the excludes of the project file as the reason why the hidden folder
    // is missing from the report.
    ProcessResult r = Run({"check", "--no-config", "project"});
    EXPECT_EQ(r.out.find(".hidden"), std::string::npos) << r.out;
    r = Run({"check", "project/.hidden"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "project/.hidden/y.cfg:2: bad-number: 'num_threads' value '4x' is not an integer from -2147483648 "
                     "to 2147483647: the module reads 4\n1 finding in 1 of 1 file\n");
}

TEST_F(QvcfgProject, AProjectFileCheckCannotReadIsAnError) {
    CopyProject();
    // A single case that is used again for each text below: the arguments stay the same, and the
    // loop fills in the expected error.
    ErrorCase cases[] = {
        {{"check", "project"}, ""},
    };
    struct {
        std::string text;
        std::string err;
    } files[] = {
        {"[check]\nignor = bom\n", "unknown key 'ignor' in [check] (ignore or exclude)"},
        {"[check]\nignore = bom,unkown-key\n", "unknown code 'unkown-key' for ignore"},
        {"[lint]\n", "unknown section [lint] (the project file has [check] only)"},
        {"ignore = bom\n", "a setting outside [check]"},
    };
    for (const auto& f : files) {
        Write("project/.qvcfg", f.text);
        int line = f.text.compare(0, 7, "[check]") == 0 ? 2 : 1;
        // The project file is named by its absolute path although the command was given the
        // relative "project", so the expected text is put into the same normalised form with '/'
        // between folders.
        cases[0].err = "qvcfg: " + fs::absolute(folder_.Path("project/.qvcfg")).lexically_normal().generic_string() +
                       ":" + std::to_string(line) + ": " + f.err + "\n";
        ExpectOneLineErrors({cases[0]});
    }
}

#if !defined(_WIN32)
// Anyone may put a .qvcfg into a shared folder: one that another user owns,
// or that every user may write, would silence check, so it is not used.
TEST_F(QvcfgProject, AProjectFileOfAnotherUserIsNotUsed) {
    // Giving a file to another user needs root, and the comparison of owners below assumes that
    // the tool runs as user 0, like the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    CopyProject();
    std::string project = fs::absolute(folder_.Path("project")).lexically_normal().generic_string();
    // Each case has one reason alone: the first file has another owner but an ordinary mode, the
    // second belongs to the user who runs the tool but may be written by everyone.
    struct {
        bool otherOwner;
        mode_t mode;
        std::string why;
    } cases[] = {
        {true, 0644, "owned by another user"},
        {false, 0666, "writable by every user"},
    };
    for (const auto& c : cases) {
        std::string path = folder_.Path("project/.qvcfg");
        // Any id other than 0 would make the file another user's here. The second case gives it
        // back to 0, which undoes the first one, so that the mode is the sole reason left.
        ASSERT_EQ(chown(path.c_str(), c.otherOwner ? 65534 : 0, c.otherOwner ? 65534 : 0), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ProcessResult r = Run({"check", "project/a.cfg"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "qvcfg: " + project + "/.qvcfg: not used: " + c.why + "\n");
        // The refusal is a message and not an error: the run goes on with exit code 1, and
        // unknown-key, which the project file would have ignored, is reported.
        EXPECT_NE(r.out.find("unknown-key"), std::string::npos) << r.out;
    }
}
#endif

} // namespace

// ---- SARIF ----------------------------------------------------------------

namespace {

// Looks up a member that must be there. If it is not, the test is marked as failed and an empty
// value is returned, so that nested calls can go on without a null check. The value is static
// because a reference to it leaves the function; other results refer into object, which therefore
// has to outlive them.
const JsonValue& Field(const JsonValue& object, const char* name) {
    static const JsonValue kMissing;
    const JsonValue* member = object.Member(name);
    EXPECT_NE(member, nullptr) << name;
    return member ? *member : kMissing;
}

// The log as SARIF 2.1.0 requires it: the required members of the log, the
// run, the tool's driver, each rule and each result, of the types the
// standard gives them, and every result naming one of the driver's rules.
void ExpectSarifStructure(const std::string& text) {
    // Declared outside the checks below because the references taken from here on point into it.
    // An ASSERT ends this helper alone: the calling test goes on with its next line.
    JsonValue log;
    std::string error;
    ASSERT_TRUE(ParseJson(text, &log, &error)) << error;
    EXPECT_EQ(Field(log, "version").text, "2.1.0");
    const JsonValue& runs = Field(log, "runs");
    ASSERT_EQ(runs.type, JsonValue::Array);
    ASSERT_EQ(runs.items.size(), 1u);
    const JsonValue& run = runs.items[0];
    const JsonValue& driver = Field(Field(run, "tool"), "driver");
    EXPECT_EQ(Field(driver, "name").text, "qvcfg");
    const JsonValue& rules = Field(driver, "rules");
    ASSERT_EQ(rules.type, JsonValue::Array);
    // Kept in the order of the log, since the ruleIndex of a result is a position in this list.
    std::vector<std::string> ids;
    for (const JsonValue& rule : rules.items) {
        ids.push_back(Field(rule, "id").text);
        EXPECT_FALSE(Field(Field(rule, "shortDescription"), "text").text.empty()) << ids.back();
    }
    EXPECT_EQ(Field(Field(run, "invocations").items.at(0), "executionSuccessful").type, JsonValue::Boolean);
    for (const JsonValue& result : Field(run, "results").items) {
        std::string rule = Field(result, "ruleId").text;
        // Numbers are read here from their text. The index is checked against the list before it
        // is used, and the id at that position must be the ruleId of the result: both ways of
        // naming the rule have to agree.
        size_t index = std::stoul(Field(result, "ruleIndex").text);
        ASSERT_LT(index, ids.size());
        EXPECT_EQ(ids[index], rule);
        std::string level = Field(result, "level").text;
        EXPECT_TRUE(level == "warning" || level == "error") << level;
        EXPECT_FALSE(Field(Field(result, "message"), "text").text.empty());
        const JsonValue& location = Field(Field(result, "locations").items.at(0), "physicalLocation");
        std::string uri = Field(Field(location, "artifactLocation"), "uri").text;
        // Letters, digits and "-._~" stand for themselves, '/' and ':' are separators and '%'
        // begins an encoded byte. A blank, a '#' or a raw byte beyond ASCII in the uri would be
        // found here.
        EXPECT_EQ(uri.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%:"),
                  std::string::npos)
            << uri;
        // A finding for a whole file has no line and so may lack a region, and a region may lack a
        // column. Where they are given, lines and columns count from 1.
        if (const JsonValue* region = location.Member("region")) {
            EXPECT_GE(std::stoi(Field(*region, "startLine").text), 1);
            if (const JsonValue* column = region->Member("startColumn")) {
                EXPECT_GE(std::stoi(column->text), 1);
            }
        }
    }
}

} // namespace

TEST_F(QvcfgCheck, SarifLogMatchesItsGoldenFileAndTheStandardsStructure) {
    CopyPresets();
    ProcessResult r = Run({"check", "--format=sarif", "presets"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, ReadBytes(CheckFixture("sarif.golden")));
    ExpectSarifStructure(r.out);
    // A name with characters a URI reserves is still a reference to it; an
    // unreadable file is an error.
    Write("a b#%1.cfg", "[ZOD IZE Settings]\nprofle_id = 1\n");
    // The blank becomes %20, '#' becomes %23 and '%' itself %25, so "b#%1" is written "b%23%251".
    // Left as it is, '#' would begin a fragment and "%1." would be a broken escape. The missing
    // file adds the error that sets executionSuccessful to false.
    r = Run({"check", "--format=sarif", "a b#%1.cfg", "missing.cfg"});
    EXPECT_EQ(r.exitCode, 2);
    ExpectSarifStructure(r.out);
    EXPECT_NE(r.out.find("\"uri\": \"a%20b%23%251.cfg\"}, \"region\": {\"startLine\": 2, \"startColumn\": 1}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"executionSuccessful\": false"), std::string::npos);
#if !defined(_WIN32)
    // Bytes of any encoding, each percent-encoded.
    Write("t\xE9l\xC3\xA9.cfg", "[ZOD IZE Settings]\nprofle_id = 1\n");
    r = Run({"check", "--format=sarif", "t\xE9l\xC3\xA9.cfg"});
    ExpectSarifStructure(r.out);
    // The lone byte E9 and the pair C3 A9 are encoded byte by byte, with capital hexadecimal
    // digits, so the exact name can be recovered whether or not it is valid UTF-8.
    EXPECT_NE(r.out.find("\"uri\": \"t%E9l%C3%A9.cfg\"}"), std::string::npos) << r.out;
#endif
}

// The key a mistyped one is taken for (each kind of edit, letter case, the
// bound of one edit for every four characters and at most three, bytes
// outside the keys' letters), and the nearest of a list of names.
TEST(QvcfgNearestKey, SuggestsTheNearestKeyWithinTheBound) {
    // The bound follows the typed length: 8 characters allow 2 edits, 12 allow 3, and more
    // characters do not raise it. "frame_r\xC3\xA9te" has 11 bytes and so 2 edits, just enough to
    // turn two bytes into one letter. "intra_y_4x4_scaling_lst" would need 5, one for the missing
    // 'i' and four for the "[16]" of the key's name, so nothing is suggested.
    const struct {
        const char* typed;
        const char* suggested;
    } cases[] = {
        {"profle_id", "profile_id"},          // a letter left out
        {"level_idd", "level_id"},            // one too many
        {"levle_id", "level_id"},             // two swapped
        {"profilx_id", "profile_id"},         // one changed
        {"MAX_BIT_RTAE", "max_bit_rate"},     // case, and a swap
        {"bitrate", "bit_rate"},              // '_' left out
        {"frame rate", "frame_rate"},         // a blank for '_'
        {"frame_r\xC3\xA9te", "frame_rate"},  // two bytes for one letter
        {"reorderingdelay", "reordering_delay"},
        {"vbv_buffer_unit", "vbv_buffer_units"},
        {"e_rate", ""},                       // six characters allow one edit
        {"abcd", ""},
        {"xyz", ""},                          // under four characters: none
        {"intra_y_4x4_scaling_lst", ""},      // more than three edits
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestKnownKey(c.typed), c.suggested) << c.typed;
    // NearestName takes its candidates from the caller, here names of commands. Unlike a key of
    // three characters, which gets no suggestion, a name this short may still be one edit away.
    const std::vector<std::string> commands = {"check", "fmt", "set", "unset", "show", "lsp"};
    EXPECT_EQ(NearestName("chek", commands), "check");
    // Exchanging two neighbouring letters counts as one edit. Counted as two changed letters it
    // would go beyond the bound, and nothing would be suggested.
    EXPECT_EQ(NearestName("lps", commands), "lsp"); // a name of three letters allows one edit
    EXPECT_EQ(NearestName("shw", commands), "show");
    EXPECT_EQ(NearestName("x", commands), "");
}
