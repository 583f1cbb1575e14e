// Reading settings files into documents: how each line is classified, line
// ends, and the lines that the format drops or carries whole.
#include "support/document_helpers.h"
#include "support/test_files.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* text; // one line of a file, without its line end
    const char* described; // kind|name|value|comment, or "" when dropped
};

// Each line is read on its own, after a first raw line that keeps the
// document from being the fresh one.
const LineCase kLineCases[] = {
    // Section headers.
    {"[ZOD IZE Settings]", "section|ZOD IZE Settings||"},
    {"[ZOD IZE Settings] # tuned by hand", "section|ZOD IZE Settings|| tuned by hand"},
    {"[ZOD IZE Settings]#c", "section|ZOD IZE Settings||c"},
    {"[S] text #c", "section|S||c"},
    {"[S] text", "section|S||"},
    {"[S] #", "section|S||"},
    {"[ S ]", "section| S ||"},
    {"[never closed", "section|never closed||"},
    {"[never closed #not a comment", "section|never closed #not a comment||"},
    {"[a]b]", "section|a||"},
    {"[]", "key|[]||"},
    {"[", "key|[||"},
    {" [S]", "key|[S]||"},
    {"\t[S]", "key|[S]||"},
    // Key lines.
    {"profile_id=77 # main profile", "key|profile_id|77| main profile"},
    {"Level_ID = 40", "key|Level_ID|40|"},
    {"num_threads", "key|num_threads||"},
    {"num_threads # dropped", "key|num_threads||"},
    {"two words = 5", "key|two|5|"},
    {"  indented = 5", "key|indented|5|"},
    {"k =  a b  ", "key|k|a b|"},
    {"k =\ta\t", "key|k|\ta\t|"},
    {"k=#c", "key|k||"},
    {"k= #c", "key|k||c"},
    {"k=v#", "key|k|v|"},
    {"k=v#c#d", "key|k|v|c#d"},
    {"k=", "key|k||"},
    {"k==v", "key|k|=v|"},
    {"     ", "key|||"},
    {"   # comment", "key|||"},
    {"k=[x]", "key|k|[x]|"},
    // A key's word ends at any white space, also past its first eight
    // characters, and characters below " " that are no white space, or
    // bytes above 127, belong to it.
    {"eightchr\v= 1", "key|eightchr|1|"},
    {"sixteen_chars_ab\f= 1", "key|sixteen_chars_ab|1|"},
    {"key_with\x01" "ctrl_and_more = 2", "key|key_with\x01" "ctrl_and_more|2|"},
    {"abcdefg\x1f x=5", "key|abcdefg\x1f|5|"},
    {"\xC3\xA9t\xC3\xA9_setting_long\tx = 3", "key|\xC3\xA9t\xC3\xA9_setting_long|3|"},
    {"abcdefghijklmnopqrstuvwxyz0123456789=4", "key|abcdefghijklmnopqrstuvwxyz0123456789|4|"},
    {"  abcdefghijklmnop\r", "key|abcdefghijklmnop||"},
    // Raw lines.
    {"# comment", "raw|# comment||"},
    {"#", "raw|#||"},
    {"=value", "raw|=value||"},
    {"= spaced # kept", "raw|= spaced # kept||"},
    // Dropped.
    {"", ""},
};

TEST(DocumentRead, ClassifiesEachLineByTheFirstRuleThatApplies) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.text);
        DocumentPtr doc = DocumentFromBytes(std::string("#first\n") + c.text + "\n");
        std::string expected = std::string("raw|#first||\n") + (*c.described ? std::string(c.described) + "\n" : "");
        EXPECT_EQ(Describe(doc.get()), expected);
    }
}

TEST(DocumentRead, WorkedExample) {
    DocumentPtr doc = DocumentFromBytes(kWorkedExampleFile);
    EXPECT_EQ(Describe(doc.get()),
              "raw|# encoder settings for the archive||\n"
              "section|ZOD IZE Settings|| tuned by hand\n"
              "key|profile_id|77| main profile\n"
              "key|Level_ID|40|\n"
              "key|num_threads||\n"
              "section|Output||\n"
              "key|name|clip|\n");
}

TEST(DocumentRead, FilesWithoutLinesGiveTheFreshDocument) {
    ScratchFolder folder;
    WriteBytes(folder.Path("empty.cfg"), "");
    WriteBytes(folder.Path("blank.cfg"), "\n\r\n\r\r\n\n");
    struct {
        std::string path;
        ConfigReadStatus status;
    } cases[] = {
        {folder.Path("missing.cfg"), ConfigReadMissing},
        {folder.Path("no-such-folder/missing.cfg"), ConfigReadMissing},
        {folder.Path("empty.cfg"), ConfigReadOk},
        {folder.Path("blank.cfg"), ConfigReadOk},
        {folder.Root(), ConfigReadFailed}, // a folder is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ConfigReadStatus status = ConfigReadOk;
        DocumentPtr doc(ConfigDocumentRead(c.path.c_str(), &status));
        EXPECT_EQ(Describe(doc.get()), "raw|# config file||\n");
        EXPECT_EQ(status, c.status);
    }
}

TEST(DocumentRead, CrLfLfAndCrEndLinesAlike) {
    const char* expected = "raw|#a||\nkey|b|1|\nsection|c||\n";
    for (const char* bytes : {"#a\r\nb=1\r\n[c]\r\n", "#a\nb=1\n[c]\n", "#a\rb=1\r[c]\r", "#a\r\nb=1\r[c]",
                              "#a\r\r\nb=1\n\n\n[c]"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(Describe(DocumentFromBytes(bytes).get()), expected);
    }
}

TEST(DocumentRead, ReadsFilesTheSameWayAsMemory) {
    ScratchFolder folder;
    std::string bytes = "#a\r\nb = 1 # c\r[S]\nk\x1Av=2\r\n"; // Ctrl-Z is an ordinary byte
    WriteBytes(folder.Path("a.cfg"), bytes);
    DocumentPtr fromFile(ConfigDocumentRead(folder.Path("a.cfg").c_str()));
    EXPECT_EQ(Describe(fromFile.get()), Describe(DocumentFromBytes(bytes).get()));
    EXPECT_EQ(Describe(fromFile.get()), "raw|#a||\nkey|b|1| c\nsection|S||\nkey|k\x1Av|2|\n");
}

TEST(DocumentRead, ByteOrderMarkIsPartOfTheFirstLine) {
    DocumentPtr doc = DocumentFromBytes("\xEF\xBB\xBF[ZOD IZE Settings]\nprofile_id=2\n");
    EXPECT_EQ(Describe(doc.get()), "key|\xEF\xBB\xBF[ZOD||\nkey|profile_id|2|\n");
    EXPECT_EQ(ConfigDocumentFind(doc.get(), "ZOD IZE Settings", "profile_id"), nullptr);
}

// The line buffer holds 511 characters, line end included. Longer lines are
// carried whole instead of being split into stray lines.
TEST(DocumentRead, LongLinesAreCarriedWholeAndNeverMatched) {
    std::string longKey = "profile_id = 1 #" + std::string(600, 'c');
    std::string longComment = "#" + std::string(1000, 'x') + "\r\nk=v";
    std::string atLimit = "k2=" + std::string(507, 'v'); // 510 characters + LF = 511
    std::string justOver = "k3=" + std::string(508, 'v'); // 511 characters + LF = 512
    std::string bytes = "[ZOD IZE Settings]\n" + longKey + "\n" + longComment + "\n" + atLimit + "\n" +
                        justOver + "\n" + justOver; // the last one without a line end: fits
    DocumentPtr doc = DocumentFromBytes(bytes);
    EXPECT_EQ(Describe(doc.get()), "section|ZOD IZE Settings||\n"
                                   "long(" + std::to_string(longKey.size()) + ")|||\n"
                                   "long(1001)|||\n"
                                   "key|k|v|\n"
                                   "key|k2|" + std::string(507, 'v') + "|\n"
                                   "long(511)|||\n"
                                   "key|k3|" + std::string(508, 'v') + "|\n");
    EXPECT_EQ(ConfigDocumentFind(doc.get(), "ZOD IZE Settings", "profile_id"), nullptr);

    // Written back: every line's text unchanged, no extra lines.
    EXPECT_EQ(Serialize(doc.get(), false), "\r\n[ZOD IZE Settings]\r\n" + longKey + "\r\n" + longComment.substr(0, 1001) +
                                                "\r\nk=v\r\n" + atLimit + "\r\n" + justOver + "\r\n" + justOver +
                                                "\r\n");
}

TEST(DocumentRead, LongLinesKeepEveryByte) {
    std::string text = "#" + std::string(700, 'a') + std::string("\x1A\t\x7F\xFF", 4) + std::string(300, 'b');
    DocumentPtr doc = DocumentFromBytes(text + "\n");
    ASSERT_EQ(doc->kind, LongLine);
    EXPECT_EQ(Serialize(doc.get()), text + "\r\n");
}

TEST(DocumentRead, TextsInUtf16OrWithAZeroByteAreNotRead) {
    // Read as C strings, such files would lose text at every zero byte; they
    // give the fresh document, whether the zero comes first or after the
    // first 64 KiB block.
    std::string lines;
    while (lines.size() < 70000)
        lines += "# " + std::string(60, 'c') + "\r\n";
    const std::string cases[] = {
        std::string("\xFF\xFE[\0S\0]\0", 8),
        std::string("\xFE\xFF\0[\0S\0]", 8),
        std::string("\xFF\xFE\x41\x42", 4), // UTF-16 without an ASCII character
        std::string("#a\r\n[S]\r\nk=1\0x\r\n", 14),
        lines + std::string("[S]\r\nk=\0\r\n", 10),
        std::string("\0", 1),
    };
    ScratchFolder folder;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        ConfigReadStatus status = ConfigReadOk;
        EXPECT_EQ(Describe(DocumentFromBytes(bytes, &status).get()), "raw|# config file||\n");
        EXPECT_EQ(status, ConfigReadUnsupported);
        WriteBytes(folder.Path("wide.cfg"), bytes);
        status = ConfigReadOk;
        DocumentPtr doc(ConfigDocumentRead(folder.Path("wide.cfg").c_str(), &status));
        EXPECT_EQ(Describe(doc.get()), "raw|# config file||\n");
        EXPECT_EQ(status, ConfigReadUnsupported);
    }
    // A lone FF or FE, or the pair in another place, is ordinary text.
    ConfigReadStatus status = ConfigReadUnsupported;
    EXPECT_EQ(Describe(DocumentFromBytes("\xFF\xFF=\n#\xFF\xFE\n", &status).get()), "key|\xFF\xFF||\nraw|#\xFF\xFE||\n");
    EXPECT_EQ(status, ConfigReadOk);
}

TEST(DocumentRead, LongLineFromAFileSpanningReadBlocks) {
    ScratchFolder folder;
    std::string huge = "#" + std::string(200000, 'z');
    WriteBytes(folder.Path("big.cfg"), "[S]\r\n" + huge + "\r\nk=1\r\n");
    DocumentPtr doc(ConfigDocumentRead(folder.Path("big.cfg").c_str()));
    EXPECT_EQ(LineCount(doc.get()), 3u);
    EXPECT_EQ(Serialize(doc.get(), false), "\r\n[S]\r\n" + huge + "\r\nk=1\r\n");
    EXPECT_STREQ(ConfigDocumentFind(doc.get(), "S", "k"), "1");
}

// A long line is taken a block's run at a time: whatever line end closes it
// (LF, a lone CR, CR LF), and wherever the 64 KiB block boundary falls about
// that end, the line is whole and the next line reads as itself.
TEST(DocumentRead, LongLineEndsAtEveryPlaceAboutABlockBoundary) {
    const size_t kBlock = 64 * 1024;
    const std::string head = "[S]\r\n"; // the long line starts after it
    ScratchFolder folder;
    for (const char* end : {"\n", "\r", "\r\n"})
        for (size_t endAt : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1}) {
            SCOPED_TRACE(std::to_string(std::strlen(end)) + " " + std::to_string(endAt));
            std::string text = "#" + std::string(endAt - head.size() - 1, 'z');
            std::string bytes = head + text + end + "k=1\r\n";
            WriteBytes(folder.Path("long.cfg"), bytes);
            DocumentPtr doc(ConfigDocumentRead(folder.Path("long.cfg").c_str()));
            ASSERT_EQ(LineCount(doc.get()), 3u);
            EXPECT_EQ(doc->next->kind, LongLine);
            EXPECT_EQ(doc->next->longLength, text.size());
            EXPECT_EQ(Serialize(doc.get(), false), "\r\n" + head + text + "\r\nk=1\r\n");
            EXPECT_STREQ(ConfigDocumentFind(doc.get(), "S", "k"), "1");
        }
}

TEST(ReadTextLine, StopsAtLineEndsCapacityAndEndOfFile) {
    std::string bytes = "ab\ncd\r\nef\rlong-line";
    ConfigInputStream* s = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
    char buffer[6];
    EXPECT_STREQ(ReadTextLine(buffer, 6, s), "ab\n");
    EXPECT_STREQ(ReadTextLine(buffer, 6, s), "cd\n"); // CR LF reaches the reader as LF
    EXPECT_STREQ(ReadTextLine(buffer, 6, s), "ef\r");
    EXPECT_STREQ(ReadTextLine(buffer, 6, s), "long-");
    EXPECT_STREQ(ReadTextLine(buffer, 1, s), "");
    EXPECT_STREQ(ReadTextLine(buffer, 6, s), "line");
    EXPECT_EQ(ReadTextLine(buffer, 6, s), nullptr);
    ConfigInputStreamClose(s);
}

} // namespace
