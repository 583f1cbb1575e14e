// The language server's buffers: UTF-16 positions over UTF-8 text (pairs,
// non-ASCII letters, bytes that are not UTF-8), the three line ends, and
// incremental edits, including positions past the end; file: URIs as
// paths, and the text edits that turn a buffer's lines into an edit's.
#include "qvcfg/check/check_fixes.h"
#include "qvcfg/lsp/lsp_document.h"
#include "qvcfg/lsp/lsp_edits.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_line_parts.h"
#include "qvcfg/lsp/lsp_project.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

LspDocument Make(const std::string& text) {
    LspDocument d;
    SetDocumentText(&d, text);
    return d;
}

TEST(LspDocument, LinesEndAtCrLfLfAndCr) {
    LspDocument d = Make("a\r\nbb\ncc\rd");
    ASSERT_EQ(DocumentLineCount(d), 4u);
    EXPECT_EQ(DocumentLineText(d, 0), "a");
    EXPECT_EQ(DocumentLineText(d, 1), "bb");
    EXPECT_EQ(DocumentLineText(d, 2), "cc");
    EXPECT_EQ(DocumentLineText(d, 3), "d");
    EXPECT_EQ(DocumentLineCount(Make("a\n")), 2u); // an empty last line
    EXPECT_EQ(DocumentLineCount(Make("")), 1u);
    // Runs of line ends: a CR before an LF ends one line with it, any other
    // CR a line of its own, also as the last byte.
    const struct {
        const char* text;
        std::vector<size_t> starts;
    } runs[] = {
        {"\r\r\n\n\r", {0, 1, 3, 4, 5}},
        {"a\r", {0, 2}},
        {"a\rb\r", {0, 2, 4}},
        {"\n\r\n", {0, 1, 3}},
        {"\r\n\r\n", {0, 2, 4}},
        {"a\n\rb\r\rc", {0, 2, 3, 5, 6}},
    };
    for (const auto& run : runs)
        EXPECT_EQ(Make(run.text).lineStarts, run.starts) << run.text;
}

struct OffsetCase {
    long long line, character;
    size_t offset;
};

TEST(LspDocument, Utf16ColumnsBecomeByteOffsets) {
    // "é" is 2 bytes and 1 unit, U+1F600 4 bytes and 2 units, "\xFF" no UTF-8: 1 unit.
    LspDocument d = Make("x\xC3\xA9y\xF0\x9F\x98\x80z\xFFw\r\nnext");
    const OffsetCase cases[] = {
        {0, 0, 0},   {0, 1, 1},  {0, 2, 3},  {0, 3, 4},
        {0, 4, 4},   // inside the pair: its start
        {0, 5, 8},   {0, 6, 9},  {0, 7, 10}, {0, 8, 11},
        {0, 99, 11}, // past the line's end: the line's end, before CR LF
        {1, 0, 13},  {1, 4, 17}, {5, 0, 17}, // past the last line: the end
        {-1, 0, 0},  {0, -3, 0},
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(OffsetOfPosition(d, LspPosition{c.line, c.character}), c.offset) << c.line << ":" << c.character;
    EXPECT_EQ(PositionOfLineOffset(d, 0, 8).character, 5);
    EXPECT_EQ(PositionOfLineOffset(d, 0, 400).character, 8);
}

TEST(LspDocument, EditsReplaceRangesInEitherOrder) {
    LspDocument d = Make("ab\ncd\n");
    ApplyDocumentEdit(&d, LspRange{{1, 1}, {0, 1}}, "X"); // end before start
    EXPECT_EQ(d.text, "aXd\n");
    ApplyDocumentEdit(&d, LspRange{{9, 0}, {9, 0}}, "e\r\nf");
    EXPECT_EQ(d.text, "aXd\ne\r\nf");
    ASSERT_EQ(DocumentLineCount(d), 3u);
    EXPECT_EQ(DocumentLineText(d, 2), "f");
    ApplyDocumentEdit(&d, LspRange{{0, 0}, {2, 0}}, "");
    EXPECT_EQ(d.text, "f");
}

TEST(LspDocument, LinePartsPointAtKeyAndValue) {
    LspDocument d = Make("  num threads =  4  # c\nbit_rate=\n[ZOD IZE Settings]\n");
    LspLineParts p = ReadLineParts(d, 0);
    ASSERT_EQ(p.kind, LspLineParts::Key);
    EXPECT_EQ(p.name, "num");
    EXPECT_EQ(p.nameBegin, 2u);
    EXPECT_EQ(p.nameEnd, 5u);
    EXPECT_EQ(p.value, "4");
    EXPECT_EQ(p.valueBegin, 17u);
    p = ReadLineParts(d, 1);
    EXPECT_TRUE(p.hasEquals);
    EXPECT_EQ(p.valueBegin, 9u);
    EXPECT_EQ(p.valueEnd, 9u);
    EXPECT_EQ(ReadLineParts(d, 2).kind, LspLineParts::Header);
    EXPECT_TRUE(LineInSettingsSection(d, 3));
    EXPECT_FALSE(LineInSettingsSection(d, 1));
}

// Messages go to the client as UTF-8: the buffer's letters stay, what is
// not UTF-8 (a Latin-1 byte, an encoded surrogate, an overlong form) and
// control characters become escapes.
TEST(LspDocument, TextForClientKeepsOnlyValidUtf8) {
    EXPECT_EQ(TextForClient("caf\xC3\xA9 \xF0\x9F\x98\x80"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(TextForClient("caf\xE9\t\xED\xA0\x80\xC0\xAF"), "caf\\xE9\\t\\xED\\xA0\\x80\\xC0\\xAF");
}

struct UriCase {
    const char* uri;
    bool ok;
    const char* path;
};

TEST(LspProject, FileUrisBecomeLocalPaths) {
    const UriCase cases[] = {
        {"file:///home/a%20b/x.cfg", true, "/home/a b/x.cfg"},
        {"FILE:///x.cfg", true, "/x.cfg"},
        {"file://localhost/etc/x.cfg", true, "/etc/x.cfg"},
        {"file:///caf%C3%A9/x.cfg?query#part", true, "/caf\xC3\xA9/x.cfg"},
        {"file:///a%2fb.cfg", false, ""},  // an escaped separator
        {"file:///a%00b.cfg", false, ""},  // a zero byte
        {"file:///a%4.cfg", false, ""},    // a malformed escape
        {"file:///a%", false, ""},
        {"untitled:Untitled-1", false, ""},
        {"file:", false, ""},
#if defined(_WIN32)
        {"file:///C:/presets/x.cfg", true, "C:/presets/x.cfg"},
        {"file:///c%3A/presets/x.cfg", true, "c:/presets/x.cfg"},
        {"file://server/share/x.cfg", true, "//server/share/x.cfg"},
        {"file:///C:/a%5Cb.cfg", false, ""},
#else
        {"file:///C:/presets/x.cfg", true, "/C:/presets/x.cfg"},
        {"file://server/share/x.cfg", false, ""}, // another host's file
#endif
    };
    for (const UriCase& c : cases) {
        std::string path;
        EXPECT_EQ(PathOfFileUri(c.uri, &path), c.ok) << c.uri;
        if (c.ok) {
            EXPECT_EQ(path, c.path) << c.uri;
        }
    }
}

// Kept lines (by origin) stay out of the edits; each run of changed,
// removed or added lines is one edit, in the lines' own line ends, and the
// end of a text without a last line end is the end of its last line.
TEST(LspEdits, EditsCoverOnlyTheChangedLines) {
    LspDocument d = Make("a\r\nb\nc\nd");
    std::vector<PresetLine> before = SplitPresetLines(d.text);
    ASSERT_EQ(before.size(), 4u);
    std::vector<PresetLine> after = before;
    after[1] = PresetLine{"B", "\n", -1};                  // changed
    after.erase(after.begin() + 2);                          // removed
    after.push_back(PresetLine{"e", "", -1});                // added after a line that now needs its end
    after[2].end = "\n";
    // Lines 1 to 3 changed or went: one edit, to the end of the text.
    EXPECT_EQ(LineEditsJson(d, before, after),
              "[{\"range\":{\"start\":{\"line\":1,\"character\":0},\"end\":{\"line\":3,\"character\":1}},"
              "\"newText\":\"B\\nd\\ne\"}]");
    // Two runs apart, around a kept line.
    std::vector<PresetLine> apart = before;
    apart[0] = PresetLine{"A", "\r\n", -1};
    apart[2] = PresetLine{"C", "\n", -1};
    EXPECT_EQ(LineEditsJson(d, before, apart),
              "[{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":1,\"character\":0}},"
              "\"newText\":\"A\\r\\n\"},{\"range\":{\"start\":{\"line\":2,\"character\":0},\"end\":{\"line\":3,"
              "\"character\":0}},\"newText\":\"C\\n\"}]");
    EXPECT_EQ(LineEditsJson(d, before, before), "[]");
    LspDocument empty = Make("");
    EXPECT_EQ(LineEditsJson(empty, SplitPresetLines(""), {PresetLine{"x", "\n", -1}}),
              "[{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":0,\"character\":0}},"
              "\"newText\":\"x\\n\"}]");
}

// A range over many findings gets the first kMaxQuickFixes quick fixes, each
// of its own line, and the fix of all.
TEST(LspEdits, QuickFixesOfOneRangeAreBounded) {
    std::string text = "[ZOD IZE Settings]\nbit_rate = 1\n";
    for (int i = 0; i < 100; ++i)
        text += "bit_rate = " + std::to_string(i) + "\n";
    LspDocument d = Make(text);
    d.uri = "untitled:many";
    std::string actions = CodeActionsJson(d, LspRange{{0, 0}, {200, 0}});
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = actions.find(what); at != std::string::npos; at = actions.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"kind\":\"quickfix\""), static_cast<size_t>(kMaxQuickFixes));
    EXPECT_EQ(count("\"kind\":\"source.fixAll.qvcfg\""), 1u);
    EXPECT_NE(actions.find("Fix 'duplicate-key' on line 3 as"), std::string::npos);
}

// The fixes of one buffer share what they read off it (the rules' and the
// stream rules' findings, the suppressions): each fix, of one line's
// findings or of all, with some codes left out, mends what it mends alone,
// in whatever order they come.
TEST(LspEdits, FixesSharingReadingsMendAsEachAloneDoes) {
    const std::string text = "\xEF\xBB\xBF# slips with one right answer\r\n"
                             "bit_rate = 8000000  # above the section\r\n"
                             "[ZOD IZE Settings]\r\nprofile_id = 100\r\nlevel_id = 41\r\nlevel_id = 40\r\n"
                             "def_horizontal_size = 1920\r\ndef_vertical_size = 1080\r\nframe_rate = 59.94\r\n"
                             "max-bit-rate = 20000000\r\nnum threads = 4 # two words\r\nidr.interval = 12abc\r\n"
                             "num_reference_frames = 4 # qvcfg: ignore=level-reference-frames\r\n"
                             "[Other]\r\nuse_b_slices = 2\r\n";
    const std::vector<PresetLine> lines = SplitPresetLines(text);
    struct Fix {
        std::set<std::string> ignored;
        int line;
    };
    const std::vector<Fix> fixes = {{{}, 11}, {{"duplicate-key"}, 0}, {{}, 6}, {{}, 2},
                                    {{}, 0},  {{}, 1},                  {{"unknown-key"}, 0}};
    FixReadings shared;
    for (const Fix& fix : fixes) {
        std::vector<PresetLine> alone = lines, together = lines;
        LineRewrite aloneRewrite, togetherRewrite;
        int mended = FixPresetLines(&alone, fix.ignored, false, &aloneRewrite, fix.line);
        EXPECT_EQ(FixPresetLines(&together, fix.ignored, false, &togetherRewrite, fix.line, &shared), mended)
            << "line " << fix.line;
        EXPECT_EQ(JoinPresetLines(together), JoinPresetLines(alone)) << "line " << fix.line;
        auto rows = [](const std::vector<PresetChange>& changes) {
            std::vector<std::string> out;
            for (const PresetChange& c : changes)
                out.push_back(std::string(c.row->key) + (c.unset ? " unset" : " ") + std::to_string(c.elements.size()));
            return out;
        };
        EXPECT_EQ(rows(togetherRewrite.readings), rows(aloneRewrite.readings)) << "line " << fix.line;
        EXPECT_EQ(rows(togetherRewrite.changes), rows(aloneRewrite.changes)) << "line " << fix.line;
    }
    // The whole fix mends something here, so that the comparison says something.
    std::vector<PresetLine> all = lines;
    LineRewrite rewrite;
    EXPECT_GT(FixPresetLines(&all, {}, false, &rewrite), 2);
}

} // namespace
