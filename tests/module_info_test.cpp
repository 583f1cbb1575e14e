// The export's identifier table and the module-information query.
#include "module/module_info.h"
#include "module/settings_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Calls the information query and the identifier lookup directly, without loading a library. The
// table of items and expected bytes drives the exact-length test; the other tests cover integer
// reads, refusals and the mapping from identifier to function. Buffers are filled with 0xFF
// beforehand, so an unwanted write becomes visible.
struct InfoCase {
    uint32_t item;
    std::string bytes;
};

const InfoCase kInfoCases[] = {
    {1, "Quorvex AVC/H.264 MFX Encoder Configuration Module"},
    {2, std::string("\0\0\0\0", 4)},
    {3, std::string("\1\0\0\0", 4)},
    {4, "9.5.7.2154"},
    {5, "QVPLATFORM_IA32"},
};

TEST(ModuleInfo, WritesExactlyTheItemsBytesAndNothingBeyond) {
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.item);
        std::vector<unsigned char> buffer(64, 0xFF);
        EXPECT_EQ(GetModuleInfo(c.item, buffer.data()), 0);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes);
        // Item 2 is four bytes long, for example, so positions 4 to 63 must still hold 0xFF.
        for (size_t i = c.bytes.size(); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xFF) << "byte " << i << " was written";
    }
}

TEST(ModuleInfo, IntegerItemsReadAsIntegersInMachineOrder) {
    // Starting from -1 sets all bits, so a query that wrote fewer than four bytes could not
    // produce 0.
    int32_t value = -1;
    ASSERT_EQ(GetModuleInfo(QV_INFO_ZERO, &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(GetModuleInfo(QV_INFO_ONE, &value), 0);
    EXPECT_EQ(value, 1);
}

TEST(ModuleInfo, RefusesNullBufferAndUnknownItemsWithoutWriting) {
    EXPECT_EQ(GetModuleInfo(1, nullptr), 1);
    EXPECT_EQ(GetModuleInfo(0, nullptr), 1);
    for (uint32_t item : {0u, 6u, 0x2001u, 0xFFFFFFFFu}) {
        std::vector<unsigned char> buffer(64, 0xFF);
        EXPECT_EQ(GetModuleInfo(item, buffer.data()), 1) << item;
        EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0xFF)) << item;
    }
}

TEST(ModuleEntry, UnknownIdentifiersYieldNull) {
    // 0x2008 is missing on purpose: it is a known identifier, and its result depends on whether a
    // companion library loads.
    for (uint32_t id : {0u, 2u, 0x2000u, 0x2003u, 0x2007u, 0x2009u, 0x1000u, 0xFFFFFFFFu})
        EXPECT_EQ(ZODIzeConfigGetAPIExt(id), nullptr) << std::hex << id;
}

TEST(ModuleEntry, KnownIdentifiersYieldTheirOperationEveryTime) {
    struct Row {
        uint32_t id;
        // The operations have different signatures, so their addresses are compared as untyped
        // pointers.
        void* expected;
    } rows[] = {
        {QV_FUNCTION_MODULE_INFO, reinterpret_cast<void*>(&GetModuleInfo)},
        {QV_FUNCTION_LOAD_SETTINGS, reinterpret_cast<void*>(&LoadSettingsFile)},
        {QV_FUNCTION_SAVE_SETTINGS, reinterpret_cast<void*>(&SaveSettingsFile)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZODIzeConfigGetAPIExt(row.id), row.expected) << std::hex << row.id;
        // The repeated request shows that the lookup gives the same answer again and is not used
        // up by the first call.
        EXPECT_EQ(ZODIzeConfigGetAPIExt(row.id), row.expected) << std::hex << row.id;
    }
}

} // namespace
