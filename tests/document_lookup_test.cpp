// Finding and setting values by section and key.
#include "support/document_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how values are found and set in documents parsed from text in memory. The find and set
// tests call the functions on such a document and compare the answer, the whole written form, or
// both. A find searches every occurrence of a section and takes the first match, while a set
// touches the first occurrence alone, so many texts repeat a section or a key. Names match
// whatever their letter case, which is why the texts and the calls often spell them differently.
// The last test builds single lines directly.
const char kSection[] = "ZOD IZE Settings";

TEST(DocumentFind, FirstMatchInFileOrderOverEveryOccurrenceOfTheSection) {
    DocumentPtr doc = DocumentFromBytes(
        "outside=0\n"
        "[zod ize settings]\n"
        "Level_ID = 40\n"
        "dup = first\n"
        "dup = second\n"
        "#raw\n"
        "[Other]\n"
        "only_other = 1\n"
        "later = other\n"
        "[ZOD IZE SETTINGS]\n"
        "later = second occurrence\n"
        "dup = third\n");
    // The key "later" stands first under [Other], but that is a different section, so the answer
    // comes from the second occurrence of the one asked for. The last case shows that only letter
    // case is ignored: a leading space makes it another name.
    struct {
        const char* section;
        const char* key;
        const char* value; // null: not found
    } cases[] = {
        {kSection, "level_id", "40"},
        {kSection, "LEVEL_ID", "40"},
        {kSection, "dup", "first"},
        {kSection, "later", "second occurrence"},
        {kSection, "outside", nullptr},
        {kSection, "only_other", nullptr},
        {kSection, "#raw", ""}, // a raw line takes part with its whole text
        {kSection, "zod ize settings", nullptr},
        {"Other", "later", "other"},
        {"Missing", "dup", nullptr},
        {" ZOD IZE Settings", "dup", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const char* found = ConfigDocumentFind(doc.get(), c.section, c.key);
        if (c.value)
            EXPECT_STREQ(found, c.value);
        else
            EXPECT_EQ(found, nullptr);
    }
    // A null document, section or key gives null, the same answer as a key that is not there.
    EXPECT_EQ(ConfigDocumentFind(nullptr, kSection, "dup"), nullptr);
    EXPECT_EQ(ConfigDocumentFind(doc.get(), nullptr, "dup"), nullptr);
    EXPECT_EQ(ConfigDocumentFind(doc.get(), kSection, nullptr), nullptr);
}

// A set changes or extends only the first occurrence of the section.
struct SetCase {
    const char* file;
    const char* key;
    // This form ends lines with CR LF, puts an empty line before each header and writes no spaces
    // around the equals sign.
    const char* expected; // the plain written form after setting key to "9"
};

// A missing key goes after the last line of the first [S], ahead of the empty line that belongs to
// the next header. Where k stands only in a second [S], it is still added to the first and the old
// line stays as it was.
const SetCase kSetCases[] = {
    {"#h\n[S]\nk=1\n", "K", "#h\r\n\r\n[S]\r\nk=9\r\n"},
    {"#h\n[S] #c\nk=1 #kc\n", "k", "#h\r\n\r\n[S] #c\r\nk=9 #kc\r\n"},
    {"#h\n[S]\na=1\n[T]\nb=2\n", "k", "#h\r\n\r\n[S]\r\na=1\r\nk=9\r\n\r\n[T]\r\nb=2\r\n"},
    {"#h\n[S]\n[T]\n", "k", "#h\r\n\r\n[S]\r\nk=9\r\n\r\n[T]\r\n"},
    {"#h\n[T]\nb=2\n", "k", "#h\r\n\r\n[T]\r\nb=2\r\n\r\n[S]\r\nk=9\r\n"},
    {"k=1\n", "k", "k=1\r\n\r\n[S]\r\nk=9\r\n"}, // a key before any header is never matched
    {"#h\n[S]\nk=1\nk=2\n", "k", "#h\r\n\r\n[S]\r\nk=9\r\nk=2\r\n"},
    {"#h\n[S]\na=1\n[T]\n[S]\nk=1\n", "k", "#h\r\n\r\n[S]\r\na=1\r\nk=9\r\n\r\n[T]\r\n\r\n[S]\r\nk=1\r\n"},
    {"#h\n[S]\n#" "c\n", "k", "#h\r\n\r\n[S]\r\n#c\r\nk=9\r\n"},
};

TEST(DocumentSet, ChangesOrExtendsTheFirstOccurrenceOnly) {
    for (const SetCase& c : kSetCases) {
        // PrintToString escapes the line ends, so the trace shows the file's text on one line.
        SCOPED_TRACE(testing::PrintToString(std::string(c.file)));
        DocumentPtr doc = DocumentFromBytes(c.file);
        EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", c.key, "9"), 0);
        EXPECT_EQ(Serialize(doc.get(), false), c.expected);
        // Whatever the case, a find now answers the text just set.
        EXPECT_STREQ(ConfigDocumentFind(doc.get(), "S", c.key), "9");
    }
}

// A line that is already there keeps its own spelling when its value changes; a new key or section
// is written as the caller spelled it.
TEST(DocumentSet, KeepsTheFilesLetterCaseAndAddsTheCallers) {
    DocumentPtr doc = DocumentFromBytes("#h\n[zod ize settings]\nLevel_ID = 40\n");
    ConfigDocumentSet(doc.get(), kSection, "level_id", "41");
    ConfigDocumentSet(doc.get(), kSection, "New_Key", "1");
    ConfigDocumentSet(doc.get(), "Added", "Other_Key", "2");
    EXPECT_EQ(Serialize(doc.get(), false),
              "#h\r\n\r\n[zod ize settings]\r\nLevel_ID=41\r\nNew_Key=1\r\n\r\n[Added]\r\nOther_Key=2\r\n");
}

// Twenty sections, every third of them [S], thirty keys each: a find sees
// every occurrence of [S], a set changes or extends only the first one.
TEST(DocumentSet, ManyKeysInALargeDocumentFindAndSetTheRightLines) {
    // 7 and 45 have no common factor, so the thirty values of k give thirty different keys within
    // a section, and s shifts which ones. The numbers stay below 45, so keys 45 to 59 are in no
    // section.
    auto keyOf = [](int s, int k) { return (k * 7 + s) % 45; };
    std::string file = "#h\n";
    for (int s = 0; s < 20; ++s) {
        file += (s % 3 == 0 ? "[S]\n" : "[T" + std::to_string(s) + "]\n");
        for (int k = 0; k < 30; ++k)
            file += "k" + std::to_string(keyOf(s, k)) + " = " + std::to_string(s) + "\n";
    }
    // The two differ for a key such as 3: it is missing from section 0 but is the first key of
    // section 3, which is also an [S].
    bool inAnyS[60] = {}, inFirstS[60] = {};
    for (int s = 0; s < 20; s += 3)
        for (int k = 0; k < 30; ++k)
            inAnyS[keyOf(s, k)] = true;
    for (int k = 0; k < 30; ++k)
        inFirstS[keyOf(0, k)] = true;

    DocumentPtr doc = DocumentFromBytes(file);
    for (int k = 0; k < 60; ++k) {
        std::string key = "K" + std::to_string(k);
        std::string value = "v" + std::to_string(k);
        SCOPED_TRACE(key);
        // This find has to come before the set, which would make every key present. For K3 it sees
        // the line in section 3; the set then adds K3 to section 0, and the find after it answers
        // v3 from there.
        ASSERT_EQ(ConfigDocumentFind(doc.get(), "s", key.c_str()) != nullptr, inAnyS[k]);
        ASSERT_EQ(ConfigDocumentSet(doc.get(), "s", key.c_str(), value.c_str()), 0);
        ASSERT_STREQ(ConfigDocumentFind(doc.get(), "s", key.c_str()), value.c_str());
    }

    std::string expected = "#h\r\n";
    for (int s = 0; s < 20; ++s) {
        expected += (s % 3 == 0 ? "\r\n[S]\r\n" : "\r\n[T" + std::to_string(s) + "]\r\n");
        for (int k = 0; k < 30; ++k) {
            int key = keyOf(s, k);
            // Only section 0 has new values. Its lines keep their place and their small k,
            // although the sets asked for a capital K.
            expected += "k" + std::to_string(key) + "=" +
                        (s == 0 ? "v" + std::to_string(key) : std::to_string(s)) + "\r\n";
        }
        // Keys that section 0 lacked follow its last line in the order they were set, so by rising
        // number and with the caller's capital K.
        if (s == 0)
            for (int k = 0; k < 60; ++k)
                if (!inFirstS[k])
                    expected += "K" + std::to_string(k) + "=v" + std::to_string(k) + "\r\n";
    }
    EXPECT_EQ(Serialize(doc.get(), false), expected);
}

TEST(DocumentSet, RefusesNullArgumentsAndTextsLongerThanALineField) {
    DocumentPtr doc = DocumentFromBytes("#h\n[S]\nk=1\n");
    std::string before = Serialize(doc.get());
    // A field has room for 511 characters and the closing zero, so these two texts lie on either
    // side of the limit.
    std::string fits(511, 'v');
    std::string tooLong(512, 'v');
    EXPECT_EQ(ConfigDocumentSet(nullptr, "S", "k", "1"), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), nullptr, "k", "1"), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", nullptr, "1"), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", "k", nullptr), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", "k", tooLong.c_str()), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", tooLong.c_str(), "1"), 1);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), tooLong.c_str(), "k", "1"), 1);
    // Compared after all the refused calls, so a change made by any one of them would show here.
    EXPECT_EQ(Serialize(doc.get()), before);
    EXPECT_EQ(ConfigDocumentSet(doc.get(), "S", "k", fits.c_str()), 0);
    EXPECT_EQ(ConfigDocumentFind(doc.get(), "S", "k"), fits);
}

// Unlike a set, which refuses a text of 512 characters, the constructors shorten it: 700
// characters become the first 511.
TEST(LineConstructors, CutTextsToTheFieldAndTreatNullCommentsAsEmpty) {
    std::string tooLong(700, 'x');
    ConfigLine* key = NewKeyLine(tooLong.c_str(), tooLong.c_str(), tooLong.c_str());
    ConfigLine* section = NewSectionLine("S", nullptr);
    ConfigLine* raw = NewRawLine(tooLong.c_str());
    ASSERT_TRUE(key && section && raw);
    EXPECT_EQ(std::string(key->name), tooLong.substr(0, 511));
    EXPECT_EQ(std::string(key->value), tooLong.substr(0, 511));
    EXPECT_EQ(std::string(key->comment), tooLong.substr(0, 511));
    EXPECT_EQ(std::string(raw->name), tooLong.substr(0, 511));
    EXPECT_STREQ(section->comment, "");
    // A new line is linked to nothing, so it counts as a document of one line and
    // ConfigDocumentFree can release it.
    EXPECT_EQ(section->next, nullptr);
    EXPECT_EQ(key->kind, KeyLine);
    EXPECT_EQ(section->kind, SectionLine);
    EXPECT_EQ(raw->kind, RawLine);
    ConfigDocumentFree(key);
    ConfigDocumentFree(section);
    ConfigDocumentFree(raw);
    ConfigDocumentFree(nullptr);
}

} // namespace
