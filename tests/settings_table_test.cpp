// The key table as data: its shape, and the bytes of the record it covers.
#include "config/ascii.h"
#include "settings/settings_key_table_hosts.h"
#include "support/settings_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SettingsKeyTable, ShapeOfTheTable) {
    int intScalars = 0, dblScalars = 0, intArrays = 0, byteArrays = 0;
    size_t longest = 0;
    std::set<std::string> folded;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        std::string type = row.typeName;
        if (row.elementCount == 1)
            (type == "dbl" ? dblScalars : intScalars) += 1;
        else
            (type == "byte" ? byteArrays : intArrays) += 1;
        longest = std::max(longest, std::strlen(row.key));
        std::string key = row.key;
        for (char& c : key)
            c = static_cast<char>(FoldAsciiCase(c));
        EXPECT_TRUE(folded.insert(key).second) << "duplicate key " << row.key;
    }
    EXPECT_EQ(intScalars, 121);
    EXPECT_EQ(dblScalars, 1);
    EXPECT_EQ(intArrays, 3);
    EXPECT_EQ(byteArrays, 8);
    EXPECT_EQ(longest, 31u);
    EXPECT_STREQ(SettingsKeyTable[8].key, "frame_rate");
    EXPECT_EQ(SettingsKeyTable[8].offset, 32u);
    EXPECT_STREQ(SettingsKeyTable[132].key, "inter_y_8x8_scaling_list[16]");
    EXPECT_EQ(SettingsKeyTable[132].elementCount, 64);
}

TEST(SettingsKeyTable, CoversExactlyTheSixteenRunsOf796Bytes) {
    std::string covered(6728, '.');
    for (const SettingsKeyRow& row : SettingsKeyTable)
        for (size_t i = 0; i < SettingsElementSize(row) * static_cast<size_t>(row.elementCount); ++i) {
            ASSERT_EQ(covered[row.offset + i], '.') << row.key << " overlaps";
            covered[row.offset + i] = '#';
        }
    size_t count = 0;
    for (size_t i = 0; i < covered.size(); ++i) {
        EXPECT_EQ(covered[i] == '#', IsPersistedByte(i)) << "byte " << i;
        count += covered[i] == '#';
    }
    EXPECT_EQ(count, 796u);
}

// The row a key names, by a walk of the whole table: what the index must
// find.
int RowByWalk(const std::string& key) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r)
        if (EqualIgnoringAsciiCase(key.data(), key.size(), SettingsKeyTable[r].key, std::strlen(SettingsKeyTable[r].key)))
            return static_cast<int>(r);
    return -1;
}

// Every key in every case of its letters, and the texts one change away
// from a key (shorter, longer, a byte changed, including a change of the
// bit that tells a capital from its small letter in a byte that is no
// letter), each read from within a larger buffer as a line holds it.
TEST(SettingsKeyTable, FindsWhatAWalkOfTheTableFinds) {
    std::vector<std::string> keys;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        std::string key = row.key;
        keys.push_back(key);
        std::string upper = key, alternate = key;
        for (size_t i = 0; i < key.size(); ++i) {
            if (key[i] >= 'a' && key[i] <= 'z')
                upper[i] = static_cast<char>(key[i] - 'a' + 'A');
            if (i % 2 == 0 && key[i] >= 'a' && key[i] <= 'z')
                alternate[i] = upper[i];
            else if (key[i] >= 'A' && key[i] <= 'Z')
                alternate[i] = static_cast<char>(key[i] - 'A' + 'a');
        }
        keys.push_back(upper);
        keys.push_back(alternate);
        for (size_t n = 0; n < key.size(); ++n)
            keys.push_back(key.substr(0, n));
        keys.push_back(key + "_");
        keys.push_back("_" + key);
        for (size_t i = 0; i < key.size(); ++i) {
            for (unsigned char flip : {0x20, 0x01, 0x80}) {
                std::string changed = key;
                changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) ^ flip);
                keys.push_back(changed);
            }
        }
    }
    keys.push_back(std::string(31, 'a'));
    keys.push_back(std::string(32, 'a'));
    keys.push_back("inter_y_8x8_scaling_list[16]x");
    size_t found = 0;
    for (const std::string& key : keys) {
        std::string line = "##" + key + "##";
        int expected = RowByWalk(key);
        EXPECT_EQ(FindSettingsKey(line.data() + 2, key.size()), expected) << "key \"" << key << "\"";
        EXPECT_EQ(FindSettingsKey(key.c_str()), expected) << "key \"" << key << "\"";
        found += expected >= 0;
    }
    EXPECT_GE(found, 3 * kSettingsKeyCount);
}

} // namespace
