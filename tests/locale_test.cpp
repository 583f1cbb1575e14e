// Number texts never depend on the process locale: under a comma-decimal
// locale, doubles are still written and read with ".".
#include "config/value_text_terminated.h"
#include "document/value_document.h"
#include "support/document_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Writes and parses numbers while the whole process runs under a German locale, so that reliance
// on the C library's decimal character would show as a comma or a cut-off number. SetUp switches
// the locale and proves the switch before a test body runs, and TearDown undoes it. The tests then
// compare exact bytes and exact doubles, in memory and through a saved file.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The build says so when it could not compile the locale.
        if (const char* missing = std::getenv("QV_TEST_LOCALE_MISSING"))
            GTEST_SKIP() << "the German locale is unavailable: " << missing;
        // Locale names differ between platforms; setlocale returns null and changes nothing for
        // one it doesn't know, so the first accepted name wins.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German", "de-DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                active_ = name;
                break;
            }
        }
        ASSERT_FALSE(active_.empty()) << "no German locale on this machine (LOCPATH: the build's locale folder)";
        // The locale really uses a comma: the C library now formats 1.5 as "1,5".
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_STREQ(text, "1,5") << active_;
    }
    // Runs after a skipped or failed SetUp too; the locale is process-wide and would otherwise
    // leak into later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    std::string active_;
};

TEST_F(CommaDecimalLocale, DoublesAreWrittenWithAPoint) {
    DocumentPtr doc(ConfigDocumentNew());
    double rate = 29.97;
    double list[2] = {25.0, 30000.0 / 1001.0};
    // This is 2^53 + 1, which a double can't hold: the expected text ends in 992, not 993, even
    // for "int64".
    int64_t big = 9007199254740993LL;
    ASSERT_EQ(FormatScalarValue(doc.get(), "S", "rate", &rate, "dbl"), 0);
    ASSERT_EQ(FormatArrayValue(doc.get(), "S", "list", list, "dbl", 2), 0);
    ASSERT_EQ(FormatScalarValue(doc.get(), "S", "big", &big, "int64"), 0);
    EXPECT_EQ(Serialize(doc.get(), false), "# config file\r\n\r\n[S]\r\nrate=29.9700000000\r\n"
                                           "list={25.0000000000,29.9700299700}\r\nbig=9007199254740992\r\n");
}

TEST_F(CommaDecimalLocale, DecimalTextsAreReadWithAPoint) {
    EXPECT_EQ(ParseDecimalText("1.5"), 1.5);
    // The comma ends the number, leaving the 1 before it.
    EXPECT_EQ(ParseDecimalText("1,5"), 1.0);
    EXPECT_EQ(ParseDecimalText("29.9700000000"), 29.97);
}

TEST_F(CommaDecimalLocale, FileSavedUnderTheLocaleIsTheSameBytes) {
    ScratchFolder folder;
    std::string path = folder.Path("rate.cfg");
    DocumentPtr doc(ConfigDocumentRead(path.c_str()));
    double rate = 59.94;
    FormatScalarValue(doc.get(), "ZOD IZE Settings", "frame_rate", &rate, "dbl");
    // release() gives up the test's ownership, so DocumentPtr won't free the document after the
    // call.
    ASSERT_EQ(ConfigDocumentWrite(doc.release(), path.c_str(), 1), 0);
    EXPECT_EQ(ReadBytes(path), "# config file\r\n\r\n[ZOD IZE Settings]\r\n"
                               "frame_rate                      = 59.9400000000\r\n");
}

} // namespace
