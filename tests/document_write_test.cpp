// Writing documents back: the aligned and plain forms, and the file that
// results.
#include "config/config_text_buffer_reserve.h"
#include "support/document_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

DocumentPtr EditedExample() {
    DocumentPtr doc = DocumentFromBytes(kWorkedExampleFile);
    const char* section = "ZOD IZE Settings";
    EXPECT_EQ(ConfigDocumentSet(doc.get(), section, "profile_id", "100"), 0);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), section, "level_id", "41"), 0);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), section, "num_threads", "4"), 0);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), section, "idr_interval", "12"), 0);
    return doc;
}

TEST(DocumentWrite, WorkedExampleAlignedAndPlain) {
    EXPECT_EQ(Serialize(EditedExample().get(), true),
              "# encoder settings for the archive\r\n"
              "\r\n"
              "[ZOD IZE Settings] # tuned by hand\r\n"
              "profile_id                      = 100 # main profile\r\n"
              "Level_ID                        = 41\r\n"
              "num_threads                     = 4\r\n"
              "idr_interval                    = 12\r\n"
              "\r\n"
              "[Output]\r\n"
              "name                            = clip\r\n");
    EXPECT_EQ(Serialize(EditedExample().get(), false),
              "# encoder settings for the archive\r\n"
              "\r\n"
              "[ZOD IZE Settings] # tuned by hand\r\n"
              "profile_id=100 # main profile\r\n"
              "Level_ID=41\r\n"
              "num_threads=4\r\n"
              "idr_interval=12\r\n"
              "\r\n"
              "[Output]\r\n"
              "name=clip\r\n");
}

TEST(DocumentWrite, WritesTheFileWithCrLfAndReadsBackTheSameDocument) {
    ScratchFolder folder;
    std::string path = folder.Path("a.cfg");
    ASSERT_EQ(ConfigDocumentWrite(EditedExample().release(), path.c_str(), 1), 0);
    std::string written = ReadBytes(path);
    EXPECT_EQ(written, Serialize(EditedExample().get(), true));
    // Repeated saves do not pile up empty lines.
    DocumentPtr again(ConfigDocumentRead(path.c_str()));
    EXPECT_EQ(Serialize(again.get(), true), written);
    EXPECT_EQ(folder.Listing(), "a.cfg\n"); // no temporary file left behind
}

TEST(DocumentWrite, NewFileFromTheFreshDocument) {
    ScratchFolder folder;
    std::string path = folder.Path("new.cfg");
    DocumentPtr doc(ConfigDocumentRead(path.c_str()));
    ConfigDocumentSet(doc.get(), "ZOD IZE Settings", "profile_id", "100");
    ConfigDocumentSet(doc.get(), "ZOD IZE Settings", "level_id", "41");
    ASSERT_EQ(ConfigDocumentWrite(doc.release(), path.c_str(), 1), 0);
    EXPECT_EQ(ReadBytes(path), "# config file\r\n"
                               "\r\n"
                               "[ZOD IZE Settings]\r\n"
                               "profile_id                      = 100\r\n"
                               "level_id                        = 41\r\n");
}

TEST(DocumentWrite, LineFormsOfOddLines) {
    struct Case {
        const char* line;
        const char* aligned;
        const char* plain;
    } cases[] = {
        // Lines whose fields hold all their text are rewritten in the
        // written forms; the others are written as they were read.
        {"   ", "   \r\n", "   \r\n"}, // blanks only: an empty key
        {"=x", "=x\r\n", "=x\r\n"},
        {"[open", "\r\n[open]\r\n", "\r\n[open]\r\n"},
        {"[S]  junk #  c", "\r\n[S]  junk #  c\r\n", "\r\n[S]  junk #  c\r\n"},
        {"[S]   #  c", "\r\n[S] #  c\r\n", "\r\n[S] #  c\r\n"},
        {"k = v   #c", "k                               = v #c\r\n", "k=v #c\r\n"},
        {"k\t=\tv\t#c", "k                               = \tv\t #c\r\n", "k=\tv\t #c\r\n"},
        {"a_key_that_is_longer_than_thirty_one = 1", "a_key_that_is_longer_than_thirty_one = 1\r\n",
         "a_key_that_is_longer_than_thirty_one=1\r\n"},
        {"lone", "lone                            = \r\n", "lone=\r\n"},
        {"\t[S]", "\t[S]\r\n", "\t[S]\r\n"},
        {"  # indented note", "  # indented note\r\n", "  # indented note\r\n"},
        {"two words = 5", "two words = 5\r\n", "two words = 5\r\n"},
        {"f # after f", "f # after f\r\n", "f # after f\r\n"},
        {"c=# gone", "c=# gone\r\n", "c=# gone\r\n"},
        {"k = v #", "k = v #\r\n", "k = v #\r\n"},
        {"  k = v", "  k = v\r\n", "  k = v\r\n"},
        {"k = v  ", "k = v  \r\n", "k = v  \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DocumentPtr doc = DocumentFromBytes(std::string("#h\n") + c.line + "\n");
        EXPECT_EQ(Serialize(doc.get(), true), std::string("#h\r\n") + c.aligned);
        EXPECT_EQ(Serialize(doc.get(), false), std::string("#h\r\n") + c.plain);
    }
}

// A file's last line without a line end may take all 511 characters. Its
// writing gets a CR LF: a header is then written in its own form so that it
// stays a header, or, where no header of its name fits, as the long line it
// becomes; either way a second reading writes the same bytes again.
TEST(DocumentWrite, LastLineOfTheWholeBufferWithoutALineEnd) {
    struct Case {
        std::string line;
        std::string written;
    } cases[] = {
        {"[S]" + std::string(508, ' '), "\r\n[S]\r\n"},
        {"[S] junk #" + std::string(501, 'c'), "\r\n[S] #" + std::string(501, 'c') + "\r\n"},
        {"[" + std::string(508, 'n') + "] ", "\r\n[" + std::string(508, 'n') + "]\r\n"},
        {"[" + std::string(509, 'n') + "]", "[" + std::string(509, 'n') + "]\r\n"},
        {"[" + std::string(510, 'n'), "[" + std::string(510, 'n') + "\r\n"},
        {"#" + std::string(510, 'r'), "#" + std::string(510, 'r') + "\r\n"},
        {"k = " + std::string(507, 'v'), "k = " + std::string(507, 'v') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 12));
        ASSERT_EQ(c.line.size(), 511u);
        std::string first = Serialize(DocumentFromBytes(c.line).get(), true);
        EXPECT_EQ(first, c.written);
        EXPECT_EQ(Serialize(DocumentFromBytes(first).get(), true), first);
    }
}

// Room made ahead keeps what the buffer holds and only ever grows it; the
// content is the same as without it.
TEST(DocumentWrite, ReservedRoomKeepsTheContent) {
    ConfigTextBuffer buffer;
    ConfigTextBufferAppend(&buffer, "ab", 2);
    ConfigTextBufferReserve(&buffer, 100000);
    EXPECT_GE(buffer.capacity, 100000u);
    char* block = buffer.data;
    ConfigTextBufferReserve(&buffer, 10);
    EXPECT_EQ(buffer.data, block); // less room than it has: nothing changes
    ConfigTextBufferAppend(&buffer, "cd", 2);
    EXPECT_FALSE(buffer.failed);
    EXPECT_EQ(std::string(buffer.data, buffer.size), "abcd");
    ConfigTextBufferFree(&buffer);
}

TEST(DocumentWrite, NullDocumentIsAFailureAndTouchesNothing) {
    ScratchFolder folder;
    std::string path = folder.Path("keep.cfg");
    WriteBytes(path, "old");
    EXPECT_EQ(ConfigDocumentWrite(nullptr, path.c_str(), 1), 1);
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST(DocumentWrite, FailedWriteReportsOneAndKeepsTheOldFile) {
    ScratchFolder folder;
    EXPECT_EQ(ConfigDocumentWrite(ConfigDocumentNew(), folder.Path("missing/a.cfg").c_str(), 1), 1);
    EXPECT_EQ(ConfigDocumentWrite(ConfigDocumentNew(), folder.Root().c_str(), 1), 1);
    EXPECT_EQ(folder.Listing(), "");
}

} // namespace
