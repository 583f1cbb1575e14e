// Text forms of typed values: formatting, parsing and brace lists.
#include "document/value_document.h"
#include "support/document_helpers.h"

#include "config/config_heap.h"
#include "config/value_text.h"
#include "config/value_text_terminated.h"
#include "config/value_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text that a scalar of the given bytes and type formats to.
std::string ScalarText(const void* storage, const char* type) {
    DocumentPtr doc(ConfigDocumentNew());
    EXPECT_EQ(FormatScalarValue(doc.get(), "S", "k", storage, type), 0);
    const char* text = ConfigDocumentFind(doc.get(), "S", "k");
    return text ? text : "<none>";
}

// T fixes how many bytes are stored, and type says how they are read. The byte 200 read as "int8"
// becomes 200 - 256 = -56.
template <typename T>
std::string ScalarOf(T value, const char* type) {
    return ScalarText(&value, type);
}

TEST(FormatScalar, IntegerTypesByWidthAndSignedness) {
    EXPECT_EQ(ScalarOf<uint8_t>(200, "byte"), "200");
    EXPECT_EQ(ScalarOf<uint8_t>(200, "uint8"), "200");
    EXPECT_EQ(ScalarOf<uint8_t>(200, "int8"), "-56");
    EXPECT_EQ(ScalarOf<uint16_t>(65535, "uint16"), "65535");
    EXPECT_EQ(ScalarOf<uint16_t>(65535, "int16"), "-1");
    EXPECT_EQ(ScalarOf<uint16_t>(65535, "short"), "-1");
    EXPECT_EQ(ScalarOf<uint32_t>(0xFFFFFFFFu, "uint32"), "4294967295");
    EXPECT_EQ(ScalarOf<uint32_t>(0xFFFFFFFFu, "int32"), "-1");
    EXPECT_EQ(ScalarOf<int32_t>(-2147483647 - 1, "int"), "-2147483648");
    EXPECT_EQ(ScalarOf<int64_t>(-5, "int64"), "-5");
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. The expected text
    // is its neighbour 2^53, so int64 values are exact only as far as a double is. INT64_MIN is a
    // power of two and comes through unchanged.
    EXPECT_EQ(ScalarOf<int64_t>(9007199254740993LL, "int64"), "9007199254740992");
    EXPECT_EQ(ScalarOf<int64_t>(INT64_MIN, "int64"), "-9223372036854775808");
}

TEST(FormatScalar, DoublesHaveTenDecimals) {
    EXPECT_EQ(ScalarOf(25.0, "dbl"), "25.0000000000");
    EXPECT_EQ(ScalarOf(29.97, "dbl"), "29.9700000000");
    EXPECT_EQ(ScalarOf(30000.0 / 1001.0, "dbl"), "29.9700299700");
    // Anything that rounds to nothing at ten decimals is written as zero: 0.00000000001 needs an
    // eleventh.
    EXPECT_EQ(ScalarOf(0.00000000001, "dbl"), "0.0000000000");
    EXPECT_EQ(ScalarOf(-1.25, "dbl"), "-1.2500000000");
    EXPECT_EQ(ScalarOf(1e20, "dbl"), "100000000000000000000.0000000000");
    EXPECT_EQ(ScalarOf(HUGE_VAL, "dbl"), "inf");
}

TEST(FormatScalar, TextsAndUnknownTypes) {
    const char* text = "hello world";
    const char* none = nullptr;
    // For "str" the storage holds a pointer to the text, not the text itself, hence the address of
    // the pointer. A null pointer is written as empty text.
    EXPECT_EQ(ScalarText(&text, "str"), "hello world");
    EXPECT_EQ(ScalarText(&none, "str"), "");
    // Type names are case-sensitive. An unknown one is no error: the call still returns 0 and the
    // key is stored with empty text.
    EXPECT_EQ(ScalarOf<int32_t>(5, "Int"), "");
    EXPECT_EQ(ScalarOf<int32_t>(5, "INT"), "");
}

TEST(FormatScalar, TextLongerThanALineIsRefusedAndTheOldValueKept) {
    std::string longText(600, 'x');
    const char* text = longText.c_str();
    DocumentPtr doc = DocumentFromBytes("#h\n[S]\nk=old\n");
    // A refusal returns 1 and must come before the document is touched, or the old value would be
    // lost.
    EXPECT_EQ(FormatScalarValue(doc.get(), "S", "k", &text, "str"), 1);
    EXPECT_STREQ(ConfigDocumentFind(doc.get(), "S", "k"), "old");
}

// The count is passed apart from the vector, so that a test can ask for zero or negative counts.
// "<unchanged>" means that no key was stored.
template <typename T>
std::string ArrayText(const std::vector<T>& values, const char* type, int32_t count) {
    DocumentPtr doc(ConfigDocumentNew());
    EXPECT_EQ(FormatArrayValue(doc.get(), "S", "k", values.data(), type, count), 0);
    const char* text = ConfigDocumentFind(doc.get(), "S", "k");
    return text ? text : "<unchanged>";
}

TEST(FormatArray, BraceListsWithoutBlanks) {
    EXPECT_EQ(ArrayText<uint8_t>({16, 16, 20}, "byte", 3), "{16,16,20}");
    EXPECT_EQ(ArrayText<int32_t>({1, -2}, "int", 2), "{1,-2}");
    EXPECT_EQ(ArrayText<int32_t>({7}, "int", 1), "{7}");
    EXPECT_EQ(ArrayText<double>({25.0, 30000.0 / 1001.0}, "dbl", 2), "{25.0000000000,29.9700299700}");
    EXPECT_EQ(ArrayText<int64_t>({-1, 9007199254740993LL}, "int64", 2), "{-1,9007199254740992}");
    // A count of zero or less, an unknown type and null storage all return 0 without storing a
    // list. A scalar of unknown type differs: it stores empty text.
    EXPECT_EQ(ArrayText<int32_t>({7}, "int", 0), "<unchanged>");
    EXPECT_EQ(ArrayText<int32_t>({7}, "int", -1), "<unchanged>");
    EXPECT_EQ(ArrayText<int32_t>({7}, "integer", 1), "<unchanged>");
    DocumentPtr doc(ConfigDocumentNew());
    EXPECT_EQ(FormatArrayValue(doc.get(), "S", "k", nullptr, "int", 3), 0);
    EXPECT_EQ(LineCount(doc.get()), 1u);
}

TEST(FormatArray, NullTextsAreLeftOutWithTheirComma) {
    // A comma goes with the element after it, and the first element has none. Leaving out element
    // 0 therefore keeps the comma of "b", while leaving out the middle one of three drops its own
    // comma and gives {a,c}.
    EXPECT_EQ(ArrayText<const char*>({nullptr, "b"}, "str", 2), "{,b}");
    EXPECT_EQ(ArrayText<const char*>({"a", nullptr, "c"}, "str", 3), "{a,c}");
    EXPECT_EQ(ArrayText<const char*>({nullptr}, "str", 1), "{}");
}

TEST(FormatArray, ListLongerThanALineIsRefused) {
    // With 99 commas and two braces the list would take 1201 characters. It is refused whole, not
    // cut short.
    std::vector<int32_t> many(100, -2147483647 - 1); // 100 x 11 digits
    DocumentPtr doc(ConfigDocumentNew());
    EXPECT_EQ(FormatArrayValue(doc.get(), "S", "k", many.data(), "int", 100), 1);
    EXPECT_EQ(LineCount(doc.get()), 1u);
}

// The prefix 0x counts only at the very start: after a sign or a blank, decimal reading stops at
// the x and gives 0. A leading zero does not mean octal, so "010" is 10. Values out of range stop
// at the nearest limit instead of wrapping, so "0xFFFFFFFF" gives 2147483647 and not -1.
TEST(ParseInteger, BaseSignDigitsAndSaturation) {
    struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0x1F", 31}, {"0X1f", 31}, {"010", 10}, {"-0x10", 0}, {"0x", 0}, {"abc", 0}, {"", 0},
        {"12abc", 12}, {"1e3", 1}, {"2.9", 2}, {"+7", 7}, {" 7", 7}, {"\t\n7", 7}, {"-7", -7},
        {" 0x10", 0}, {"0xg", 0}, {"+-7", 0}, {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"-2147483649", -2147483647 - 1}, {"0xFFFFFFFF", 2147483647},
        {"4294967295", 2147483647}, {"99999999999999999999999", 2147483647}, {"0x7fffffff", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIntegerText(c.text), c.value) << '"' << c.text << '"';
}

// 4294967296 is 2^32, which would turn into 0 or a 32-bit limit if any step used 32 bits.
TEST(ParseInteger64, SameRulesOnSixtyFourBits) {
    struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"-12", -12}, {"0x1F", 31}, {"0x", 0}, {"", 0}, {"12abc", 12},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", INT64_MIN},
        {"0xFFFFFFFFFFFFFFFFFF", INT64_MAX}, {"4294967296", 4294967296LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger64Text(c.text), c.value) << '"' << c.text << '"';
}

// The byte 0xC1 is negative where char is signed, and it equals 'A' once its top bit is dropped.
// Expecting -1 catches both a lookup with a negative index and a masked one.
TEST(HexDigit, Values) {
    struct {
        char c;
        int value;
    } cases[] = {{'7', 7}, {'0', 0}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},
                 {'g', -1}, {'x', -1}, {'-', -1}, {' ', -1}, {'\0', -1}, {'\xC1', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
}

// Reading stops at the first character that cannot continue the number: "1e" is 1 because an
// exponent needs digits, and "1,5" is 1. Unlike strtod, "0x10" is not read as hexadecimal and
// gives 0.
TEST(ParseDecimal, LongestValidPrefix) {
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"1e3", 1000.0}, {".5", 0.5}, {"1,5", 1.0}, {"abc", 0.0}, {"", 0.0}, {"  -2.5x", -2.5},
        {"+3", 3.0}, {"1e", 1.0}, {"5.", 5.0}, {"29.9700000000", 29.97}, {"0x10", 0.0}, {"--1", 0.0},
        {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0}, {"inf", HUGE_VAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimalText(c.text), c.value) << '"' << c.text << '"';
    // NaN is unequal even to itself, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(ParseDecimalText("nan")));
}

// Owns the block that ParseArrayValue returns and frees it at the end. Members are initialised in
// the order of declaration: with count after block, its -1 would overwrite the number the parse
// had stored. Objects must not be copied, as each copy would free the same block.
struct ArrayBlock {
    int32_t count = -1; // before block: the parse sets it
    void* block = nullptr;
    ArrayBlock(const char* text, const char* type) : block(ParseArrayValue(text, &count, type)) {}
    ~ArrayBlock() { ConfigHeapFree(block); }
    // T must be as wide as an element of the parsed type, because the bytes are copied without
    // conversion.
    template <typename T>
    std::vector<T> As() const {
        std::vector<T> out(static_cast<size_t>(count));
        if (block)
            std::memcpy(out.data(), block, out.size() * sizeof(T));
        return out;
    }
};

// Separators in a row make no empty elements, so "{1,,2}" has two. The list ends at the closing
// brace or at the end of the text. A token that holds no number still counts, as 0. In "{\t 5,6}"
// the blank cuts the tab off as a token of its own, giving 0, 5, 6; in "{5,\t6}" the tab stays in
// front of the 6 and is skipped as leading white space.
TEST(ParseArray, TokensSplitAtBlanksAndCommas) {
    struct {
        const char* text;
        std::vector<int32_t> values;
    } cases[] = {
        {"{1,2,3}", {1, 2, 3}}, {"{ 1 , 2 ,3 }", {1, 2, 3}}, {"{1 2 3}", {1, 2, 3}}, {"{1,,2}", {1, 2}},
        {"{1,2,}", {1, 2}},     {"{,1}", {1}},               {"{1,2,3", {1, 2, 3}}, {"{1,2}9", {1, 2}},
        {"{1,2}{3}", {1, 2}},   {"{x,0x10}", {0, 16}},       {"{\t5}", {5}},
        // A tab separates nothing: it is part of its token, and a token of
        // white space alone holds no number.
        {"{\t 5,6}", {0, 5, 6}}, {"{5,\t6}", {5, 6}}, {"{\t}", {0}}, {"{\v\f 7\t8}", {0, 7}},
    };
    for (const auto& c : cases) {
        ArrayBlock a(c.text, "int");
        EXPECT_EQ(a.count, static_cast<int32_t>(c.values.size())) << c.text;
        EXPECT_EQ(a.As<int32_t>(), c.values) << c.text;
    }
}

// The load reads a list straight into the record's field, reading elements
// of plain digits as it passes them: it stores what the document's reader
// stores, up to the field's capacity, and counts every element.
TEST(ParseArray, TheLoadsReaderStoresWhatTheDocumentsReaderStores) {
    const char* texts[] = {
        "{1,2,3}", "{ 1 , 2 ,3 }", "{1,2,3", "{1,2}9", "{007,08}", "{123456789,1234567890,99999999999}",
        "{4294967295,2147483648}", "{-5,+5,0x1F,1e3,1.5}", "{\t5, 6\t,7x, x7}", "{5", "{ 12 ", "{,,3,,}",
        "{255,256,65535,65536}", "{}", "{ }", "1,2", "",
    };
    for (const char* type : {"byte", "int8", "short", "uint16", "int", "uint32", "int64", "dbl", "str", "none"}) {
        const ValueTypeRow& row = FindValueType(type);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(type) + " " + text);
            ArrayBlock document(text, type);
            int32_t expected = document.block ? document.count : 0;
            // A capacity of 64 holds each of these lists, while 2 is too small for the longer
            // ones. The count must be the same for both.
            for (int32_t capacity : {64, 2}) {
                // Room for 64 elements of 8 bytes and one byte more. The 0xA5 fill shows any write
                // past the stored elements.
                std::vector<unsigned char> field(64 * 8 + 1, 0xA5), untouched = field;
                int32_t count = ParseArrayValueInto(text, std::strlen(text), row, field.data(), capacity);
                EXPECT_EQ(count, expected);
                // Texts and the kind without a value are counted but not stored. For "{1,2,3}" as
                // "int" with capacity 2, the count is 3, the first 8 bytes must match the
                // document's block, and the rest must still be 0xA5.
                size_t stored = row.kind == ValueText || row.kind == ValueNone || !document.block
                                    ? 0
                                    : row.width * static_cast<size_t>(std::min(count, capacity));
                if (stored > 0) {
                    EXPECT_EQ(std::memcmp(field.data(), document.block, stored), 0);
                }
                EXPECT_TRUE(std::equal(field.begin() + static_cast<long>(stored), field.end(),
                                       untouched.begin() + static_cast<long>(stored)));
            }
        }
    }
}

TEST(ParseArray, TextsWithoutElementsGiveNull) {
    // The opening brace must be the very first character, so even " {1}" gives nothing. The count
    // must be set to 0 here too; it starts as -1 in ArrayBlock.
    for (const char* text : {"{}", "{ }", "{,}", "", "1,2,3", " {1}", "{", "}", "{ , ,}"}) {
        ArrayBlock a(text, "int");
        EXPECT_EQ(a.block, nullptr) << '"' << text << '"';
        EXPECT_EQ(a.count, 0) << '"' << text << '"';
    }
}

TEST(ParseArray, ElementsByType) {
    EXPECT_EQ(ArrayBlock("{0x10,0X1f,16}", "byte").As<uint8_t>(), (std::vector<uint8_t>{16, 31, 16}));
    // Elements are read as wider integers and cut to their low bits, without saturating at the
    // narrow type: 300 - 256 = 44, and -1 becomes 255. Below, 70000 - 65536 = 4464.
    EXPECT_EQ(ArrayBlock("{300,-1}", "byte").As<uint8_t>(), (std::vector<uint8_t>{44, 255}));
    EXPECT_EQ(ArrayBlock("{300,-1}", "int8").As<int8_t>(), (std::vector<int8_t>{44, -1}));
    EXPECT_EQ(ArrayBlock("{70000,-1}", "short").As<int16_t>(), (std::vector<int16_t>{4464, -1}));
    EXPECT_EQ(ArrayBlock("{-1}", "uint32").As<uint32_t>(), (std::vector<uint32_t>{0xFFFFFFFFu}));
    EXPECT_EQ(ArrayBlock("{1.5,2}", "dbl").As<double>(), (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(ArrayBlock("{-12,0x1F}", "int64").As<int64_t>(), (std::vector<int64_t>{-12, 31}));
    // An unknown type is read as one byte per element; wider elements would not show up as 1, 2
    // here.
    EXPECT_EQ(ArrayBlock("{1,2}", "no such type").As<uint8_t>(), (std::vector<uint8_t>{1, 2}));
}

TEST(ParseArray, TextElementsLiveInTheBlock) {
    std::string text = "{alpha, beta,gamma}";
    ArrayBlock a(text.c_str(), "str");
    ASSERT_EQ(a.count, 3);
    text.assign(text.size(), '#'); // the parsed texts do not depend on the input any more
    auto elements = a.As<const char*>();
    EXPECT_STREQ(elements[0], "alpha");
    EXPECT_STREQ(elements[1], "beta");
    EXPECT_STREQ(elements[2], "gamma");
    auto* begin = static_cast<const char*>(a.block);
    // The block starts with the three pointers, and the texts follow with their terminators: 6 + 5
    // + 6 = 17 bytes. One free therefore releases the pointers and the texts together.
    for (const char* e : elements)
        EXPECT_TRUE(e > begin && e < begin + 3 * sizeof(char*) + 17) << "element outside its block";
}

// Counts the allocations of the engine while installed.
int g_allocations = 0;
// Returning false lets the allocation go ahead, so the hook only counts.
bool CountAllocation(size_t) {
    ++g_allocations;
    return false;
}

TEST(ParseArray, GrowsByExactlyOneElementPerToken) {
    std::string text = "{";
    // The text ends in a comma with no closing brace, which adds no element: 64 tokens remain.
    for (int i = 0; i < 64; ++i)
        text += std::to_string(i) + ",";
    g_allocations = 0;
    // The hook is global, so it is installed for this one parse only and taken out before the
    // checks.
    ConfigHeapSetFailureHookForTesting(CountAllocation);
    ArrayBlock a(text.c_str(), "int");
    ConfigHeapSetFailureHookForTesting(nullptr);
    ASSERT_EQ(a.count, 64);
    EXPECT_EQ(g_allocations, 64); // the first block, then 63 replacements
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a.As<int32_t>()[static_cast<size_t>(i)], i);
}

TEST(ParseArray, ReadsBackWhatFormatArrayWrote) {
    std::vector<int32_t> ints = {0, -1, 2147483647, -2147483647 - 1, 42};
    DocumentPtr doc(ConfigDocumentNew());
    ASSERT_EQ(FormatArrayValue(doc.get(), "S", "k", ints.data(), "int", 5), 0);
    EXPECT_EQ(ArrayBlock(ConfigDocumentFind(doc.get(), "S", "k"), "int").As<int32_t>(), ints);

    // Unsigned values above 2147483647 do not survive the round trip: they are written in full,
    // but read back through the signed 32-bit limit.
    std::vector<uint32_t> big = {1, 4294967295u};
    ASSERT_EQ(FormatArrayValue(doc.get(), "S", "u", big.data(), "uint32", 2), 0);
    EXPECT_EQ(ArrayBlock(ConfigDocumentFind(doc.get(), "S", "u"), "uint32").As<uint32_t>(),
              (std::vector<uint32_t>{1, 2147483647u})); // saturates on reading
}

// Each call gets the block of the one before, and only the last is freed here, so a pointer handed
// to GrowBuffer must not be used again. The sizes are old, then new: going from 4 to 8 adds four
// zero bytes, and from 8 to 2 keeps the first two.
TEST(GrowBuffer, KeepsTheOldBytesAndZeroFillsTheRest) {
    auto* old = static_cast<unsigned char*>(ConfigHeapAllocZeroed(4));
    std::memcpy(old, "abcd", 4);
    auto* grown = static_cast<unsigned char*>(GrowBuffer(old, 4, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd\0\0\0\0", 8), 0);
    auto* shrunk = static_cast<unsigned char*>(GrowBuffer(grown, 8, 2));
    EXPECT_EQ(std::memcmp(shrunk, "ab", 2), 0);
    ConfigHeapFree(shrunk);
}

} // namespace
