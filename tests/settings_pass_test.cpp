// The load pass reads the file in one scan; it must store exactly what a
// lookup of every key in the whole document stores.
#include "document/key_transfer.h"
#include "document/settings_document_pass.h"
#include "config/config_input_stream.h"
#include "platform/platform.h"
#include "settings/settings_from_bytes.h"
#include "settings/settings_pass.h"
#include "settings/settings_save.h"
#include "support/document_helpers.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void ExpectSameLoad(const std::string& bytes) {
    CanaryRecord scanned(0x77), walked(0x77);
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
    int scanResult = LoadSettingsFromStream(stream, scanned.Settings());
    ConfigInputStreamClose(stream);
    DocumentPtr doc = DocumentFromBytes(bytes);
    int walkResult = LoadSettingsFromDocument(doc.get(), walked.Settings());
    EXPECT_EQ(scanResult, walkResult);
    EXPECT_EQ(scanned.bytes, walked.bytes);
}

TEST(SettingsPass, ScanLoadsWhatTheDocumentLookupsLoad) {
    const char* files[] = {
        "",
        "[ZOD IZE Settings]\n",
        "[ZOD IZE Settings]\nprofile_id = 2\n",
        ("profile_id = 1\n[zod ize settings]\nPROFILE_ID = 2\nprofile_id = 3\n[Other]\nlevel_id=4\n"
         "[ZOD IZE SETTINGS]\nlevel_id = 5\nprofile_id = 6\n"),
        "[ZOD IZE Settings]\nmax_frame_size = {1,2,3,4,5,6}\nhrd_maintain = 9\nmax_frame_size={7}\n",
        "[ZOD IZE Settings]\nintra_y_8x8_scaling_list[16] = {300,-1,0x10\nframe_rate = 29.97 # c\n",
        "[ZOD IZE Settings]\n#profile_id\n=level_id\n [ZOD IZE Settings]\nbit_rate\nsearch_range = #x\n",
        "[ZOD IZE Settings]\nmax_frame_size = {}\nadaptive_quant_strength = 5\nquant_pI=abc\n",
        // Files that end outside the section, so that the load passes over
        // their last lines to the end of the stream, shorter and longer than
        // the 64 characters whose marks it keeps.
        "[Other]\nx = 1\n",
        "[ZOD IZE Settings]\nprofile_id = 2\n[Other]\nx = 1\n",
        "[ZOD IZE Settings]\r\nprofile_id = 2\r\nlevel_id = 3\r\nbit_rate = 4\r\n[Other]\r\nx = 1\r\ny = 2",
        "[ZOD IZE Settings]\nprofile_id = 2\n[Other]\nx = 1\n[Another]\n[ZOD IZE Settings]\nlevel_id = 3\n[O]\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ExpectSameLoad(file);
    }
    // Every key of the table, then the same again with other values: the
    // first copies win.
    std::string all = ReadBytes(FixturePath("zeroed_record.cfg"));
    ExpectSameLoad(all);
    ExpectSameLoad(all + "\n[ZOD IZE Settings]\nprofile_id = 9\n" + all);
}

// The save builds the new file in one scan; it must write what setting
// every key in the file's document and writing the document writes.
void ExpectSameSave(const std::string& bytes) {
    EncoderSettings record = FullySetRecord();
    ConfigTextBuffer scanned;
    ASSERT_EQ(SaveSettingsToBuffer(bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(&record),
                                   &scanned),
              0);
    DocumentPtr doc = DocumentFromBytes(bytes);
    ASSERT_EQ(SaveSettingsThroughDocument(doc.get(), &record), 0);
    EXPECT_EQ(std::string(scanned.data, scanned.size), Serialize(doc.get()));
    ConfigTextBufferFree(&scanned);
}

TEST(SettingsPass, ScanSavesWhatTheDocumentWrites) {
    const char* files[] = {
        "",
        "\n\n",
        "# only a comment",
        "[ZOD IZE Settings]",
        "[Other]\nx = 1\n",
        ("profile_id = 1\n[zod ize settings] # c\nLEVEL_ID = 2 # keep\nlevel_id = 3\n[Other]\nlevel_id=4\n"
         "[ZOD IZE SETTINGS]\nidr_interval = 5\n"),
        "[ZOD IZE Settings]\n[ZOD IZE Settings]\nprofile_id = 1\n",
        "[ZOD IZE Settings]\n#raw\n=raw\n  # lost\n \t\n[open\nprofile_id = 9\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ExpectSameSave(file);
    }
    std::string longLine = "#" + std::string(800, 'x');
    ExpectSameSave("[ZOD IZE Settings]\n" + longLine + "\nlevel_id = 1\n" + longLine);
    ExpectSameSave(ReadBytes(FixturePath("zeroed_record.cfg")));
}

// A file a save wrote, saved again: most of its lines are copied as they lie,
// told by their marks alone; the result is still what the document writes.
// Lines in other sections of the aligned form and near it, the first
// occurrence ended by a header or by the end of the file, keys it lacks.
TEST(SettingsPass, ScanSavesWhatTheDocumentWritesOverASavedFile) {
    const std::string k31(31, 'k'), k32(32, 'k');
    const std::string files[] = {
        "[ZOD IZE Settings]\n\n\n[Other]\nx = 1\n",
        "[ZOD IZE Settings]\nprofile_id = 1\n",
        ("[Other]\nshort                           = a = b # c\n" + k31 + " = 1\n" + k32 + " = 2 ## c\n" +
         "tabbed\t                        = 3\n  lead                          = 4\nempty                           = \n"
         "#raw\n=raw\n" + std::string(700, 'x') + "\n[zod ize settings]\nlevel_id = 7\n[Other]\nz = 1"),
    };
    EncoderSettings record = FullySetRecord();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ConfigTextBuffer saved;
        ASSERT_EQ(SaveSettingsToBuffer(file.data(), file.size(), reinterpret_cast<const unsigned char*>(&record), &saved),
                  0);
        std::string bytes(saved.data, saved.size);
        ConfigTextBufferFree(&saved);
        ExpectSameSave(file);
        ExpectSameSave(bytes);
    }
}

// A file may begin with an empty line and then FF FE or FE FF, which only
// at the very start would mark UTF-16. The empty line is not kept, so a save
// that wrote the next line first would make a file that reads as UTF-16 and
// loads nothing (and that no later save writes over): it writes an empty
// line first, and that file loads what was saved and saves as itself.
TEST(SettingsPass, ASavedFileNeverBeginsAsUtf16) {
    const std::string files[] = {
        std::string("\r\xFE\xFF\xFF\xFF\xFF"),
        std::string("\n\xFF\xFEprofile_id = 1\n[ZOD IZE Settings]\nlevel_id = 2\n"),
        std::string("\r\n\xFE\xFF# c\r\n"),
        std::string("\n\xFE\xFF") + std::string(600, 'x') + "\n", // a long line first
    };
    EncoderSettings record = FullySetRecord();
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 20));
        ExpectSameSave(file);
        ConfigTextBuffer saved;
        ASSERT_EQ(SaveSettingsToBuffer(file.data(), file.size(), reinterpret_cast<const unsigned char*>(&record), &saved),
                  0);
        std::string bytes(saved.data, saved.size);
        ConfigTextBufferFree(&saved);
        EXPECT_EQ(bytes.substr(0, 4), "\r\n" + file.substr(file[1] == '\n' ? 2 : 1, 2));

        CanaryRecord loaded(0x77);
        ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(LoadSettingsFromStream(stream, loaded.Settings()), 0);
        EXPECT_EQ(ConfigInputStreamStatus(stream), ConfigReadOk);
        ConfigInputStreamClose(stream);
        for (size_t i = 0; i < sizeof record; ++i) {
            if (IsPersistedByte(i)) {
                ASSERT_EQ(loaded.bytes[i], reinterpret_cast<const unsigned char*>(&record)[i]) << "byte " << i;
            }
        }

        ConfigTextBuffer again;
        ASSERT_EQ(SaveSettingsToBuffer(bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(&record), &again),
                  0);
        EXPECT_EQ(std::string(again.data, again.size), bytes);
        ConfigTextBufferFree(&again);
    }
}

TEST(SettingsPass, LongLinesAndOneLineFiles) {
    std::string longLine = "profile_id = 5 #" + std::string(600, 'x');
    ExpectSameLoad("[ZOD IZE Settings]\n" + longLine + "\nlevel_id = 1\n");
    ExpectSameLoad("[ZOD IZE Settings] profile_id = 1");
    ExpectSameLoad("profile_id = 1");
}

} // namespace

// A stream read through a handle (a journal's content, or a file read
// through the save lock; a load's open holds the file whole) comes in blocks
// of 64 KiB; a line that a block ends inside is carried into the next. Whatever falls on the boundary (a key
// line, a header, a long line, a CR LF split between its CR and its LF), the
// file loads what the same bytes in one block load.
TEST(SettingsPass, LoadAcrossReadBlocksLoadsWhatOneBlockLoads) {
    constexpr size_t kBlock = 64 * 1024;
    ScratchFolder folder;
    const std::string path = folder.Path("blocks.cfg");
    const std::string pieces[] = {
        "[ZOD IZE Settings]\r\nprofile_id = 66 #c\r\nlevel_id = 41\r\n",
        "\r\n[ZOD IZE Settings]\rmax_frame_size = {1,2,3,4,5,6}\rlevel_id = 7\r",
        "\n[ZOD IZE Settings]\n#" + std::string(600, 'x') + "\nprofile_id = " + std::string(500, '1') + "\nidr_interval=3\n",
        "\n[ZOD IZE Settings]\n" + std::string(511, 'k') + "\n[" + std::string(510, 'h') + "\nprofile_id = 5",
    };
    for (const std::string& piece : pieces) {
        // Before the piece, lines outside the section (passed over unread)
        // that end the piece's first bytes at, around and past the boundary.
        for (size_t cut = 0; cut < piece.size(); cut += (cut < 40 || piece.size() - cut < 40) ? 1 : 97) {
            std::string bytes = "# lead\r\n";
            while (bytes.size() + 40 < kBlock - cut)
                bytes += "outside_key = some value outside\r\n";
            bytes += std::string(kBlock - cut - bytes.size() - 2, '#') + "\r\n";
            ASSERT_EQ(bytes.size(), kBlock - cut);
            bytes += piece;
            SCOPED_TRACE("cut " + std::to_string(cut) + " of: " + piece.substr(0, 40));
            WriteBytes(path, bytes);
            CanaryRecord fromFile(0x3C), inMemory(0x3C);
            int fileResult = TransferAllSettings("load", path.c_str(), fromFile.Settings());
            CanaryRecord inBlocks(0x3C);
            PlatformSaveLock* lock = PlatformLockForSave(path.c_str());
            ASSERT_NE(lock, nullptr);
            ConfigReadStatus status;
            ConfigInputStream* blocks = ConfigInputStreamOpenLocked(lock, &status);
            ASSERT_NE(blocks, nullptr);
            int blocksResult = LoadSettingsFromStream(blocks, inBlocks.Settings());
            ConfigInputStreamClose(blocks);
            PlatformUnlockForSave(lock);
            ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
            int memoryResult = LoadSettingsFromStream(stream, inMemory.Settings());
            ConfigInputStreamClose(stream);
            EXPECT_EQ(fileResult, memoryResult);
            EXPECT_EQ(fromFile.bytes, inMemory.bytes);
            EXPECT_EQ(blocksResult, memoryResult);
            EXPECT_EQ(inBlocks.bytes, inMemory.bytes);
            ExpectSameLoad(bytes);
        }
    }
}

// A load stops looking at lines once every key has its value (no later line
// changes what it stores), but still reads the file to its end: a zero byte
// far past the section, beyond the first 64 KiB, still loads nothing.
TEST(SettingsPass, ALoadWithEveryKeyStillReadsTheWholeFile) {
    const std::string all = ReadBytes(FixturePath("zeroed_record.cfg"));
    ExpectSameLoad(all + "\n[ZOD IZE Settings]\nprofile_id = 9\nlevel_id = {1}\n");
    std::string rest = "\n[Other]\n";
    while (rest.size() < 70 * 1024)
        rest += "outside_key = some value outside\r\n";
    ScratchFolder folder;
    const std::string path = folder.Path("tail.cfg");
    for (const std::string& tail : {std::string(), std::string("x\0y\n", 4)}) {
        SCOPED_TRACE(tail.empty() ? "a text" : "a zero byte at the end");
        WriteBytes(path, all + rest + tail);
        CanaryRecord loaded(0x5A), expected(0x5A);
        int result = TransferAllSettings("load", path.c_str(), loaded.Settings());
        if (tail.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(loaded.bytes, expected.bytes);
        } else {
            EXPECT_EQ(result, kSettingsFileUnreadable);
            EXPECT_EQ(loaded.bytes, expected.bytes);
            std::string bytes = all + rest + tail;
            EXPECT_EQ(LoadSettingsFromBytes(bytes.data(), bytes.size(), loaded.Settings()), 1);
            EXPECT_EQ(loaded.bytes, expected.bytes);
        }
    }
}

namespace {

int32_t* CountOf(const SettingsKeyRow& row, int32_t* count) {
    *count = row.elementCount;
    return row.elementCount > 1 ? count : nullptr;
}

// The passes through a document place all the keys in one walk; key by key,
// through TransferKey and its per-key lookups, they must do the same.
void ExpectSameAsKeyByKey(const std::string& bytes) {
    DocumentPtr doc = DocumentFromBytes(bytes);
    const char* texts[kSettingsKeyCount];
    FindSettingsTexts(doc.get(), texts);
    for (size_t i = 0; i < kSettingsKeyCount; ++i)
        EXPECT_EQ(texts[i], ConfigDocumentFind(doc.get(), kSettingsSection, SettingsKeyTable[i].key)) << i;

    CanaryRecord walked(0x55), keyed(0x55);
    int walkResult = LoadSettingsFromDocument(doc.get(), walked.Settings());
    int keyResult = doc->next ? 0 : 1;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        int32_t count = 0;
        if (doc->next)
            keyResult |= TransferKey(doc.get(), "load", kSettingsSection, row.key, row.typeName,
                                     keyed.bytes.data() + row.offset, CountOf(row, &count));
    }
    EXPECT_EQ(walkResult, keyResult);
    EXPECT_EQ(walked.bytes, keyed.bytes);

    EncoderSettings record = FullySetRecord();
    auto* storage = reinterpret_cast<unsigned char*>(&record);
    DocumentPtr byWalk = DocumentFromBytes(bytes);
    DocumentPtr byKey = DocumentFromBytes(bytes);
    int saveResult = SaveSettingsThroughDocument(byWalk.get(), &record);
    int setResult = 0;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        int32_t count = 0;
        setResult |= TransferKey(byKey.get(), "save", kSettingsSection, row.key, row.typeName, storage + row.offset,
                                 CountOf(row, &count));
    }
    EXPECT_EQ(saveResult, setResult);
    EXPECT_EQ(Serialize(byWalk.get()), Serialize(byKey.get()));
}

} // namespace

TEST(SettingsPass, OneWalkForAllKeysDoesWhatKeyByKeyDoes) {
    std::string all = ReadBytes(FixturePath("zeroed_record.cfg"));
    const std::string files[] = {
        "",
        "# only a comment\n",
        "[ZOD IZE Settings]\n",
        "[Other]\nprofile_id = 1\n",
        ("profile_id = 1\n[zod ize settings]\nPROFILE_ID = 2\nprofile_id = 3\n[Other]\nlevel_id=4\n"
         "[ZOD IZE SETTINGS]\nlevel_id = 5\nprofile_id = 6\n"),
        "[ZOD IZE Settings]\n#profile_id\n=level_id\n [ZOD IZE Settings]\nbit_rate\nsearch_range = #x\n",
        "[ZOD IZE Settings]\n" + std::string(600, 'x') + "\nprofile_id = 2\n[Next]\n",
        all,
        all + "\n[ZOD IZE Settings]\nprofile_id = 9\n" + all,
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 80));
        ExpectSameAsKeyByKey(file);
    }
}
