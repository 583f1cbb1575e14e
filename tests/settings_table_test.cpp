// The key table as data: its shape, and the bytes of the record it covers.
#include "config/ascii.h"
#include "settings/settings_key_table_hosts.h"
#include "support/settings_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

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

} // namespace
