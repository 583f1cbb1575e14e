// The journal's judge of a file's bytes: every state that an in-place
// rewrite from the old to the new content can leave when it stops is told
// as such (a load then reads the journal's new content and the next save
// finishes it), and nothing else is.
#include "platform/journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Torn(const std::string& file, const std::string& old, const std::string& now) {
    auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
    return TornByTheRewrite(bytes(file), file.size(), bytes(old), old.size(), bytes(now), now.size());
}

// What the rewrite leaves after writing w new bytes: new[0..w] over the old
// content, the file grown by the writes themselves or, where the room is
// reserved first, grown at once to the new size with zeros.
std::string AfterWriting(const std::string& old, const std::string& now, size_t w, bool grownFirst) {
    std::string file = old;
    if (grownFirst && now.size() > file.size())
        file.resize(now.size(), '\0');
    if (file.size() < w)
        file.resize(w);
    file.replace(0, w, now, 0, w);
    return file;
}

struct Pair {
    const char* name;
    std::string old, now;
};

std::vector<Pair> Pairs() {
    return {
        {"longer", "bit_rate = 4000\r\n", "bit_rate = 4001\r\n# and a longer tail\r\n"},
        {"shorter", "bit_rate = 4000\r\n# a comment that goes\r\n", "bit_rate = 5\r\n"},
        {"same size", "bit_rate = 4000\r\n", "bit_rate = 5000\r\n"},
        {"from empty", "", "bit_rate = 1\r\n"},
        {"shared start", "[S]\r\na = 1\r\n", "[S]\r\na = 1\r\nb = 2\r\n"},
    };
}

TEST(JournalJudge, EveryStateTheRewriteLeavesIsTorn) {
    for (const Pair& pair : Pairs()) {
        for (bool grownFirst : {false, true}) {
            for (size_t w = 0; w <= pair.now.size(); ++w) {
                std::string file = AfterWriting(pair.old, pair.now, w, grownFirst);
                if (file == pair.old)
                    continue; // nothing written yet: the file is read as it is
                SCOPED_TRACE(std::string(pair.name) + (grownFirst ? ", grown first" : "") + ", w = " +
                             std::to_string(w));
                EXPECT_TRUE(Torn(file, pair.old, pair.now));
            }
            EXPECT_TRUE(Torn(pair.now, pair.old, pair.now)) << pair.name << ": once cut to the new size";
        }
    }
}

TEST(JournalJudge, OtherBytesAreNotTorn) {
    for (const Pair& pair : Pairs()) {
        SCOPED_TRACE(pair.name);
        EXPECT_FALSE(Torn(pair.old, pair.old, pair.now)) << "the old content: never started, or undone";
        if (!pair.old.empty()) {
            EXPECT_FALSE(Torn("", pair.old, pair.now)) << "emptied";
            EXPECT_FALSE(Torn(pair.old.substr(0, pair.old.size() - 1), pair.old, pair.now)) << "cut short";
        }
        std::string other = pair.now;
        other[0] = 'X';
        EXPECT_FALSE(Torn(other, pair.old, pair.now)) << "other bytes";
        EXPECT_FALSE(Torn(pair.now + "x", pair.old, pair.now)) << "longer than both";
    }
}

TEST(JournalJudge, ZerosCountOnlyPastTheOldEndAndWhatWasWritten) {
    std::string old = "bit_rate = 4000\r\n", now = "bit_rate = 4001\r\n# and a longer tail\r\n";
    std::string grown = AfterWriting(old, now, 3, true);
    EXPECT_TRUE(Torn(grown, old, now));
    std::string zeroInsideTheOld = grown;
    zeroInsideTheOld[5] = '\0';
    EXPECT_FALSE(Torn(zeroInsideTheOld, old, now));
    std::string otherInTheTail = grown;
    otherInTheTail[old.size() + 2] = 'x';
    EXPECT_FALSE(Torn(otherInTheTail, old, now));
    std::string shortOfTheNewSize = grown.substr(0, now.size() - 1);
    EXPECT_FALSE(Torn(shortOfTheNewSize, old, now)) << "zeros, but not the size the room was reserved at";
}

} // namespace
