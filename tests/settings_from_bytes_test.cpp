// A load of bytes held in memory (qvcfg's stream rules load with it) leaves
// the record as the load callback leaves it for a file of the same bytes:
// the same pass, the same frame rate, the same refusal.
#include "settings/settings_from_bytes.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string LongFile() {
    // Past the 64 KiB read block and with a line past 511 characters.
    std::string bytes = "# " + std::string(600, 'x') + "\r\n";
    while (bytes.size() < 70000)
        bytes += "# a comment line of the kind a long preset carries\r\n";
    return bytes + "[ZOD IZE Settings]\r\nframe_rate = 59.94\r\nlevel_id = 41\r\n";
}

TEST(SettingsFromBytes, LoadsAsTheLoadCallbackLoadsAFileOfTheBytes) {
    const std::string files[] = {
        "",
        "[ZOD IZE Settings]\r\nframe_rate = 29.97\r\nprofile_id = 100\r\n",
        "frame_rate = 23.976\n[zod ize settings]\nframe_rate = 23.98\nframe_rate = 25\n",
        std::string("[ZOD IZE Settings]\nlevel_id = 4\0" "1\n", 31),
        "\xFF\xFE[\0Z\0",
        LongFile(),
    };
    ScratchFolder folder;
    std::string path = folder.Path("preset.cfg");
    auto load = ExportedLoad();
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.substr(0, 40));
        WriteBytes(path, bytes);
        for (unsigned char fill : {0x00, 0xFF}) {
            CanaryRecord fromFile(fill), fromBytes(fill);
            // The callback's frame rate before the load: a missing key keeps it.
            fromFile.Settings()->frame_rate = fromBytes.Settings()->frame_rate = 29.97;
            int fileResult = load(fromFile.Settings(), path.c_str());
            EXPECT_EQ(LoadSettingsFromBytes(bytes.data(), bytes.size(), fromBytes.Settings()), fileResult);
            EXPECT_EQ(fromBytes.bytes, fromFile.bytes);
        }
    }
}

} // namespace
