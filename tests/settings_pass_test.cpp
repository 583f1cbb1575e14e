// The load pass reads the file in one scan; it must store exactly what a
// lookup of every key in the whole document stores.
#include "document/settings_document_pass.h"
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

// The save builds the new file in two scans; it must write what setting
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

TEST(SettingsPass, LongLinesAndOneLineFiles) {
    std::string longLine = "profile_id = 5 #" + std::string(600, 'x');
    ExpectSameLoad("[ZOD IZE Settings]\n" + longLine + "\nlevel_id = 1\n");
    ExpectSameLoad("[ZOD IZE Settings] profile_id = 1");
    ExpectSameLoad("profile_id = 1");
}

} // namespace
