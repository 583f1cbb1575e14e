// Moving one key between a document and typed storage.
#include "document/key_transfer.h"
#include "support/document_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The key lines follow the [S] header, so the keys of each test lie in section S; an empty
// argument leaves that section without keys.
DocumentPtr Document(const std::string& keyLines) {
    return DocumentFromBytes("#h\n[S]\n" + keyLines);
}

TEST(TransferKey, ModesCompareExactly) {
    DocumentPtr doc = Document("k=5\n");
    std::string before = Serialize(doc.get());
    int32_t value = 1;
    // The key exists and the type is known, so only the mode can make these calls return 1: two
    // differ from a real mode in case, one is empty and one has a letter too many.
    for (const char* mode : {"Load", "SAVE", "", "loads"})
        EXPECT_EQ(TransferKey(doc.get(), mode, "S", "k", "int", &value, nullptr), 1) << mode;
    // A value still 1, not 5, shows that no load took place; the unchanged text below shows the
    // same for a save.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Serialize(doc.get()), before);
}

// Values too large for the type keep only their low bits: 300 as a byte is 300 - 256 = 44, and
// 70000 as a short is 70000 - 65536 = 4464. Text that stops being a number keeps the digits before
// that point, so "12abc" gives 12, and "abc" gives 0 while the call still returns 0.
TEST(TransferKey, ScalarLoadsParseByType) {
    struct {
        const char* text;
        const char* type;
        int32_t expected; // read back at the type's width, sign-extended
    } cases[] = {
        {"0x10", "int", 16}, {"300", "byte", 44}, {"abc", "int", 0}, {"-1", "int8", -1},
        {"70000", "short", 4464}, {"12abc", "uint16", 12},
    };
    for (const auto& c : cases) {
        DocumentPtr doc = Document(std::string("k=") + c.text + "\n");
        // Every byte starts as 0x55, so a store wider than the type shows up in the byte check at
        // the end of the loop. The narrowing casts take the low bytes, which lie at the start of
        // the storage on a little-endian machine.
        int64_t storage = 0x5555555555555555LL;
        ASSERT_EQ(TransferKey(doc.get(), "load", "S", "k", c.type, &storage, nullptr), 0) << c.text;
        int32_t got = 0;
        std::string type = c.type;
        if (type == "byte")
            got = static_cast<uint8_t>(storage);
        else if (type == "int8")
            got = static_cast<int8_t>(storage);
        else if (type == "short" || type == "uint16")
            got = static_cast<int16_t>(storage);
        else
            got = static_cast<int32_t>(storage);
        EXPECT_EQ(got, c.expected) << c.text;
        // Nothing beyond the type's width is written.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&storage);
        size_t width = (type == "byte" || type == "int8") ? 1 : (type == "int") ? 4 : 2;
        for (size_t i = width; i < sizeof storage; ++i)
            EXPECT_EQ(bytes[i], 0x55) << c.text << " byte " << i;
    }
}

// The int64 value is -(2^53 + 1), which a double cannot hold, so a load that went through floating
// point would miss it by one.
TEST(TransferKey, DoubleAndInt64Loads) {
    DocumentPtr doc = Document("d = 29.9700000000\nw = -9007199254740993\n");
    double d = 0;
    int64_t w = 0;
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "d", "dbl", &d, nullptr), 0);
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "w", "int64", &w, nullptr), 0);
    EXPECT_EQ(d, 29.97);
    EXPECT_EQ(w, -9007199254740993LL);
}

TEST(TransferKey, MissingKeyLeavesStorageAndCount) {
    DocumentPtr doc = Document("other=1\n");
    int32_t value = 7;
    std::array<int32_t, 4> array = {9, 9, 9, 9};
    int32_t count = 4;
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "k", "int", &value, nullptr), 1);
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "k", "int", array.data(), &count), 1);
    // Here the key exists, but in S and not in T, so a missing section counts as a missing key.
    EXPECT_EQ(TransferKey(doc.get(), "load", "T", "other", "int", &value, nullptr), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(array, (std::array<int32_t, 4>{9, 9, 9, 9}));
}

// The count goes in as the capacity and comes out as the number of elements in the text, which may
// be larger: six elements into room for four store 1 to 4 and report 6. A caller must therefore
// not read as many elements as the count says without checking its capacity. Text that does not
// begin with "{" stores nothing and reports 0, yet the call succeeds.
TEST(TransferKey, ArrayLoadsAreBoundedByTheCapacity) {
    struct {
        const char* text;
        std::array<int32_t, 6> expected; // storage of 4 elements, then 2 guards
        int32_t count;
    } cases[] = {
        {"{1,2}", {1, 2, 9, 9, 9, 9}, 2},
        {"{1,2,3,4,5,6}", {1, 2, 3, 4, 9, 9}, 6},
        {"{}", {9, 9, 9, 9, 9, 9}, 0},
        {" {1}", {9, 9, 9, 9, 9, 9}, 0},
        {"5", {9, 9, 9, 9, 9, 9}, 0},
    };
    for (const auto& c : cases) {
        DocumentPtr doc = Document("");
        ASSERT_EQ(ConfigDocumentSet(doc.get(), "S", "k", c.text), 0); // " {1}" keeps its blank
        std::array<int32_t, 6> storage = {9, 9, 9, 9, 9, 9};
        int32_t count = 4;
        EXPECT_EQ(TransferKey(doc.get(), "load", "S", "k", "int", storage.data(), &count), 0) << c.text;
        EXPECT_EQ(storage, c.expected) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

// The list runs from 200 to 215, all above 127. The four bytes of 0xAA behind the sixteen would be
// overwritten if the elements were stored wider than one byte.
TEST(TransferKey, ByteArrayOfSixteenWritesExactlySixteenBytes) {
    std::string list = "{";
    for (int i = 0; i < 16; ++i)
        list += std::to_string(200 + i) + (i < 15 ? "," : "}");
    DocumentPtr doc = Document("k=" + list + "\n");
    std::array<uint8_t, 20> storage;
    storage.fill(0xAA);
    int32_t count = 16;
    ASSERT_EQ(TransferKey(doc.get(), "load", "S", "k", "byte", storage.data(), &count), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(storage[static_cast<size_t>(i)], 200 + i);
    for (size_t i = 16; i < storage.size(); ++i)
        EXPECT_EQ(storage[i], 0xAA);
}

// Success here means that the key was found, not that something was stored: the list's three
// elements are still counted.
TEST(TransferKey, UnknownTypeStoresNothingButCounts) {
    DocumentPtr doc = Document("k={1,2,3}\ns=5\n");
    int32_t storage[4] = {9, 9, 9, 9};
    int32_t count = 4;
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "k", "float", storage, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(TransferKey(doc.get(), "load", "S", "s", "float", storage, nullptr), 0);
    for (int32_t v : storage)
        EXPECT_EQ(v, 9);
}

TEST(TransferKey, Saves) {
    DocumentPtr doc = Document("");
    int32_t minusThree = -3;
    int32_t array[2] = {1, 2};
    int32_t zero = 0;
    int32_t two = 2;
    EXPECT_EQ(TransferKey(doc.get(), "save", "S", "k", "int", &minusThree, nullptr), 0);
    // An array of zero elements writes no key at all, which is why "a" is absent from the text
    // expected below.
    EXPECT_EQ(TransferKey(doc.get(), "save", "S", "a", "int", array, &zero), 0);
    EXPECT_EQ(TransferKey(doc.get(), "save", "S", "b", "int", array, &two), 0);
    EXPECT_EQ(Serialize(doc.get(), false), "#h\r\n\r\n[S]\r\nk=-3\r\nb={1,2}\r\n");
}

TEST(TransferKey, TextLoadsStayValidWhileTheDocumentLives) {
    DocumentPtr doc = Document("name = clip one\nlist = {a,bb , ccc}\n");
    const char* scalar = nullptr;
    const char* elements[3] = {};
    int32_t count = 3;
    ASSERT_EQ(TransferKey(doc.get(), "load", "S", "name", "str", &scalar, nullptr), 0);
    ASSERT_EQ(TransferKey(doc.get(), "load", "S", "list", "str", elements, &count), 0);
    // The same pointer, not just equal text: a scalar load hands out the document's own string, so
    // the caller must neither free it nor use it after the document is gone.
    EXPECT_EQ(scalar, ConfigDocumentFind(doc.get(), "S", "name"));
    EXPECT_STREQ(scalar, "clip one");
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(elements[0], "a");
    // The blanks on both sides of "bb" and before "ccc" in the list are not part of the elements.
    EXPECT_STREQ(elements[1], "bb");
    EXPECT_STREQ(elements[2], "ccc");
    // A second load of the same list keeps the first one's texts valid.
    const char* again[3] = {};
    // The count left at 3 by the first load serves as the capacity of this one.
    ASSERT_EQ(TransferKey(doc.get(), "load", "S", "list", "str", again, &count), 0);
    EXPECT_STREQ(elements[2], "ccc");
    EXPECT_STREQ(again[2], "ccc");
}

} // namespace
