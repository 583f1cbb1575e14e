// The line view: the kind and pieces of one line where it lies, the
// line-length rule, and the splitter; and the layout of a file built from
// the views.
#include "config/config_layout.h"
#include "config/config_line_view_alone.h"
#include "config/config_line_writer.h"
#include "settings/settings_key_table_hosts.h"
#include "settings/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Piece(const std::string& line, ConfigSpan span) {
    return line.substr(span.offset, span.length);
}

struct ViewCase {
    std::string line;
    int32_t kind;
    const char* name;
    const char* value;
    const char* comment;
};

TEST(LineView, ClassifiesEachKindAndFindsItsPieces) {
    const ViewCase cases[] = {
        {"[ZOD IZE Settings] # tuned", SectionLine, "ZOD IZE Settings", "", " tuned"},
        {"[open", SectionLine, "open", "", ""},
        {"[a] x #", SectionLine, "a", "", ""},
        {"[]", KeyLine, "[]", "", ""},
        {"[", KeyLine, "[", "", ""},
        {"profile_id=77 # main", KeyLine, "profile_id", "77", " main"},
        {"  Level_ID  =  40  ", KeyLine, "Level_ID", "40", ""},
        {"two words = \t1\t", KeyLine, "two", "\t1\t", ""},
        {"num_threads", KeyLine, "num_threads", "", ""},
        {"key # not = a value", KeyLine, "key", "", ""},
        {"key =# dropped", KeyLine, "key", "", ""},
        {"key = #kept", KeyLine, "key", "", "kept"},
        {"key = 1#", KeyLine, "key", "1", ""},
        {"   ", KeyLine, "", "", ""},
        {"#comment", RawLine, "#comment", "", ""},
        {"=raw", RawLine, "=raw", "", ""},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigLineView view;
        ASSERT_TRUE(ConfigClassifyLine(c.line.data(), c.line.size(), true, &view));
        EXPECT_EQ(view.kind, c.kind);
        EXPECT_EQ(Piece(c.line, view.name), c.name);
        EXPECT_EQ(Piece(c.line, view.value), c.value);
        EXPECT_EQ(Piece(c.line, view.comment), c.comment);
    }
    ConfigLineView view;
    EXPECT_FALSE(ConfigClassifyLine("", 0, true, &view)); // an empty line is dropped
}

TEST(LineView, ALineFitsWith511CharactersLineEndIncluded) {
    struct {
        size_t length;
        bool lineEnd;
        bool isLong;
    } cases[] = {{510, true, false}, {511, true, true}, {511, false, false}, {512, false, true}, {5000, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.lineEnd ? " with a line end" : " at the end of the file"));
        EXPECT_EQ(ConfigLineIsLong(c.length, c.lineEnd), c.isLong);
        std::string line = "[" + std::string(c.length - 1, 'x');
        ConfigLineView view;
        ASSERT_TRUE(ConfigClassifyLine(line.data(), line.size(), c.lineEnd, &view));
        EXPECT_EQ(view.kind, c.isLong ? LongLine : SectionLine);
    }
}

TEST(LineView, SplitsAtCrLfLfAndCr) {
    const std::string bytes = "a\r\nb\nc\rd\r\r\ne";
    std::vector<std::string> lines;
    std::vector<bool> ends;
    size_t position = 0;
    ConfigTextLine line;
    while (ConfigNextLine(bytes.data(), bytes.size(), &position, &line)) {
        lines.emplace_back(line.text, line.length);
        ends.push_back(line.endsWithLineEnd);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(ends, (std::vector<bool>{true, true, true, true, true, false}));
}

// The marks of a line (its end, first "#" and first "="), found sixteen and
// sixty-four characters at a time, wherever they fall against those widths
// and whatever follows the line's end.
TEST(LineView, FindsTheMarksWhereverTheyFall) {
    auto naive = [](const std::string& text) {
        ConfigLineMarks m{text.size(), text.size(), text.size()};
        m.end = std::min(text.find_first_of("\r\n"), text.size());
        m.hash = std::min(text.find('#'), m.end);
        m.equals = std::min(text.find('='), m.end);
        return m;
    };
    for (size_t before : {0, 1, 15, 16, 17, 63, 64, 65, 130}) {
        for (const char* tail : {"", "=", "#", "\n", "\r\n", "\r", "= # \n", "#=\n=#", "x\n#=", "\n=#"}) {
            for (size_t after : {0, 1, 20, 70}) {
                std::string text = std::string(before, 'k') + tail + std::string(after, 'v') + "=#\n#";
                text.resize(text.size() - (after % 3)); // ends of several kinds, some without a line end
                SCOPED_TRACE(text);
                ConfigLineMarks expected = naive(text);
                ConfigLineMarks found = ConfigFindLineMarks(text.data(), text.size());
                EXPECT_EQ(found.end, expected.end);
                EXPECT_EQ(found.hash, expected.hash);
                EXPECT_EQ(found.equals, expected.equals);
                size_t position = 0;
                ConfigTextLine line;
                ASSERT_TRUE(ConfigNextLine(text.data(), text.size(), &position, &line));
                EXPECT_EQ(line.length, expected.end);
                EXPECT_EQ(line.hash, expected.hash);
                EXPECT_EQ(line.equals, expected.equals);
            }
        }
    }
    ConfigMarkBits bits = ConfigMarkWindow("a=b#c\r\nd", 9); // fewer than 64: the rest is clear
    EXPECT_EQ(bits.ends, uint64_t{0x60});
    EXPECT_EQ(bits.hashes, uint64_t{0x08});
    EXPECT_EQ(bits.equalSigns, uint64_t{0x02});
}

// A line the splitter marked classifies as the same line unmarked does.
TEST(LineView, MarkedAndUnmarkedLinesClassifyAlike) {
    const std::string bytes = "[S] #c\nkey = v #c\n  k2=#x\n#raw=\nk3 = a=b\n=x\nk4 #=\n" +
                              std::string(40, ' ') + "deep_key" + std::string(30, ' ') + "= 1 # far\n";
    size_t position = 0;
    ConfigTextLine line;
    while (ConfigNextLine(bytes.data(), bytes.size(), &position, &line)) {
        std::string text(line.text, line.length);
        SCOPED_TRACE(text);
        ConfigLineView marked, unmarked;
        ASSERT_EQ(ConfigClassifyTextLine(line, &marked), ConfigClassifyLine(line.text, line.length, true, &unmarked));
        EXPECT_EQ(marked.kind, unmarked.kind);
        EXPECT_EQ(Piece(text, marked.name), Piece(text, unmarked.name));
        EXPECT_EQ(Piece(text, marked.value), Piece(text, unmarked.value));
        EXPECT_EQ(Piece(text, marked.comment), Piece(text, unmarked.comment));
    }
}

// Whether a line is written as read, told from its marks and its first
// characters (the save's quick look) and from its classified pieces.
bool AsReadByMarks(const std::string& text, bool lineEnd = true) {
    std::string bytes = text + (lineEnd ? "\r\n" : "");
    size_t position = 0;
    ConfigTextLine line;
    if (!ConfigNextLine(bytes.data(), bytes.size(), &position, &line) || line.length != text.size())
        ADD_FAILURE() << "not one line";
    return ConfigTextLineWritesAsRead(line);
}

bool AsReadByPieces(const std::string& text, bool lineEnd = true) {
    ConfigLineView view;
    if (!ConfigClassifyLine(text.data(), text.size(), lineEnd, &view))
        return false;
    return ConfigLineWritesAsRead(ConfigLinePiecesOfView(text.data(), text.size(), view), 1);
}

std::string Aligned(const std::string& key, const std::string& rest) {
    return key + std::string(key.size() < 31 ? 31 - key.size() : 0, ' ') + " = " + rest;
}

// The quick look settles a line only as the classified pieces do, and where
// it cannot, the pieces decide (so it may say no where they say yes).
TEST(LineView, WrittenAsReadByMarksOnlyWhereThePiecesSaySo) {
    const struct {
        std::string line;
        bool byMarks;  // what the quick look says
        bool byPieces; // what the classified pieces say
    } cases[] = {
        {Aligned("profile_id", "77"), true, true},
        {Aligned("profile_id", "77 # main"), true, true},
        {Aligned("k", "a = b"), true, true},                      // "=" in the value
        {Aligned(std::string(31, 'k'), "1"), true, true},         // a key of the full width
        {Aligned("[]x", "1"), true, true},                        // "[" and "]": a key
        {Aligned("k\x80", "1"), true, true},                      // a byte above 127 in the key
        {"#" + Aligned("k", "1"), true, true},                    // raw lines
        {"=anything", true, true},
        {std::string(511, 'x'), true, true},                      // long lines
        {std::string(600, '['), true, true},
        {Aligned(std::string(32, 'k'), "1"), false, true},        // longer than the width: the pieces decide
        {Aligned("k", ""), false, true},                          // an empty value, its blank kept
        {"profile_id=77", false, false},                          // plain: rewritten aligned
        {"[ZOD IZE Settings]", false, true},                      // a header: the pieces decide
        {Aligned("k", " 1"), false, false},                       // blanks the form does not put
        {Aligned("k", "1 "), false, false},
        {Aligned("k", "1  # c"), false, false},
        {Aligned("k", "1 #"), false, false},                      // an empty comment is dropped
        {Aligned("k", "1# c"), false, false},
        {Aligned("k", "1 ## c"), true, true},                     // the comment holds the second "#"
        {Aligned("k\tj", "1"), false, false},                     // a tab in the key's part
        {Aligned("k j", "1"), false, false},                      // a second word
        {Aligned("k\x01", "1"), false, true},                     // a control character: the pieces decide
        {" " + Aligned("k", "1").substr(1), false, true},         // no key: the pieces decide
        {" " + Aligned("k", "1"), false, false},                  // a blank first
        {"k" + std::string(30, ' ') + "\t= 1", false, false},
        {"k" + std::string(29, ' ') + "=  1", false, false},
        {"k # x" + std::string(26, ' ') + " = 1", false, false},   // "#" before "="
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(AsReadByMarks(c.line), c.byMarks);
        EXPECT_EQ(AsReadByPieces(c.line), c.byPieces);
    }
    // Every character of an aligned line with a comment changed in turn to
    // each character that matters to the format: the quick look never says
    // yes where the pieces say no.
    const std::string base = Aligned("intra_y_4x4_scaling_list[16]", "{1,2,3} # tuned");
    for (size_t at = 0; at < base.size(); ++at) {
        for (char c : {' ', '\t', '\v', '\x01', '#', '=', '[', ']', 'x', '\x80'}) {
            std::string line = base;
            line[at] = c;
            SCOPED_TRACE(line);
            EXPECT_TRUE(!AsReadByMarks(line) || AsReadByPieces(line));
        }
    }
    // A last line without a line end, of 511 characters: not long, so a key.
    std::string last = Aligned("k", std::string(511 - 34, 'v'));
    EXPECT_EQ(AsReadByMarks(last, false), AsReadByPieces(last, false));
    EXPECT_TRUE(AsReadByPieces(last, false));
}

// The splitter that keeps the marks from line to line finds the lines and
// marks that ConfigNextLine, looking afresh at each line, finds: lines
// around the 64 characters of a window, and the last one without a line end.
TEST(LineView, TheBufferSplitterFindsTheLinesOfConfigNextLine) {
    std::string bytes;
    for (size_t n = 0; n < 300; ++n) {
        bytes += std::string(n % 131, 'k');
        if (n % 7 == 0)
            bytes += "=v";
        if (n % 5 == 0)
            bytes += " #c=";
        bytes += n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r";
    }
    for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() - 3, size_t{63}, size_t{64}, size_t{0}}) {
        std::string text = bytes.substr(0, cut);
        ConfigBufferLines lines{text.data(), text.size(), 0, ConfigMarkWindows{}};
        size_t position = 0;
        ConfigTextLine expected, found;
        for (;;) {
            bool more = ConfigNextLine(text.data(), text.size(), &position, &expected);
            ASSERT_EQ(ConfigBufferNextLine(&lines, &found), more);
            if (!more)
                break;
            EXPECT_EQ(found.text, expected.text);
            EXPECT_EQ(found.length, expected.length);
            EXPECT_EQ(found.endsWithLineEnd, expected.endsWithLineEnd);
            EXPECT_EQ(found.hash, expected.hash);
            EXPECT_EQ(found.equals, expected.equals);
            EXPECT_EQ(lines.position, position);
        }
    }
}

// The layout of one file: the first occurrence of the section, the line a
// load reads each key from and the line a save sets.
TEST(Layout, PlacesTheLoadsAndTheSavesLineOfEachKey) {
    const std::vector<std::string> lines = {
        "profile_id = 1",          // 0: before any header
        "[zod ize settings]",      // 1: the first occurrence
        "LEVEL_ID = 2",            // 2
        "level_id = 3",            // 3: a copy neither reads
        "#profile_id",             // 4
        "[Other]",                 // 5
        "profile_id = 4",          // 6
        "[ZOD IZE SETTINGS]",      // 7: a later occurrence
        "profile_id = 5",          // 8: the load's, never the save's
        "level_id = 6",            // 9
    };
    SettingsLayout settings;
    SettingsLayoutStart(&settings);
    const ConfigLayout& layout = settings.layout;
    const long long* loadLine = settings.loadLine;
    const long long* saveLine = settings.saveLine;
    std::vector<int> loadRows, keyRows;
    for (const std::string& line : lines) {
        ConfigLineView view;
        ConfigLayoutStep step;
        ASSERT_TRUE(ConfigLayoutAddLine(&settings.layout, ConfigTextLine{line.data(), line.size(), true}, &view, &step));
        loadRows.push_back(step.loadRow);
        keyRows.push_back(step.keyRow);
    }
    int profile = FindSettingsKey("profile_id"), level = FindSettingsKey("level_id");
    // Each line's step: the row a load reads from it, and the row whose key
    // it holds inside the section (a copy's too, never a line outside).
    EXPECT_EQ(loadRows, (std::vector<int>{-1, -1, level, -1, -1, -1, -1, -1, profile, -1}));
    EXPECT_EQ(keyRows, (std::vector<int>{-1, -1, level, level, -1, -1, -1, -1, profile, level}));
    EXPECT_EQ(layout.place, ConfigAfterFirstOccurrence);
    EXPECT_EQ(layout.header, 1u);
    EXPECT_EQ(layout.last, 4u);
    EXPECT_EQ(loadLine[level], 2);
    EXPECT_EQ(saveLine[level], 2);
    EXPECT_EQ(loadLine[profile], 8);
    EXPECT_EQ(saveLine[profile], -1); // the save adds it after line 4
}

} // namespace
