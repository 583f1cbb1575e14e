// The load and save callbacks, reached through the export: extension checks,
// frame-rate normalisation and what a load or save does to the record.
#include "settings/settings_loaded_record.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each case obtains the callbacks from ExportedLoad and ExportedSave, works on paths inside its
// own ScratchFolder and checks both the return code and the record or file left behind. Records
// are filled with a known byte first, so a stray write shows up as a changed byte when the whole
// buffer is compared. Loads run parse, store, then frame-rate normalisation, while saves write the
// record as it stands. NormalizeFrameRate is also called directly, to pin its limits and exact
// results.
TEST(SettingsCallbacks, ExtensionChecksAndTheirResults) {
    ScratchFolder folder;
    struct {
        std::string path;
        int load;
        // A refused save returns 1, but a refused load returns a value that matches the
        // lower-cased difference from ".ini" at the first mismatch, counted from the last dot. For
        // "a.txt" that is 't' - 'i' = 116 - 105 = 11, for "a.in" it is 0 - 105 = -105, and for
        // "a.inix" it is 'x' - 0 = 120. A name with no dot gives 1.
        int save;
    } cases[] = {
        {"a.cfg", 0, 0}, {"a.CFG", 0, 0}, {"a.Ini", 0, 0}, {"b.ini", 0, 0}, {".cfg", 0, 0},
        {"a.cfg.bak", -7, 1}, {"dir.cfg\\settings", -6, 1}, {"settings", 1, 1}, {"a.txt", 11, 1},
        {"a.in", -105, 1}, {"a.inix", 120, 1}, {"a.", -105, 1},
    };
    auto load = ExportedLoad();
    auto save = ExportedSave();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = folder.Path(c.path);
        CanaryRecord record(0);
        // The load has to come before the save: for "a.cfg" no file exists yet, and the expected 0
        // shows that a missing file is not an error.
        EXPECT_EQ(load(record.Settings(), path.c_str()), c.load);
        EXPECT_EQ(save(record.Settings(), path.c_str()), c.save);
        // A refused save must not leave even an empty file behind.
        EXPECT_EQ(FileExists(path), c.save == 0);
    }
    CanaryRecord record(0);
    // The extension is an accepted one here, so the null argument alone accounts for the 1.
    EXPECT_EQ(load(nullptr, folder.Path("a.cfg").c_str()), 1);
    EXPECT_EQ(save(nullptr, folder.Path("a.cfg").c_str()), 1);
    EXPECT_EQ(load(record.Settings(), nullptr), 1);
    EXPECT_EQ(save(record.Settings(), nullptr), 1);
}

TEST(SettingsLoad, ListsSplitAtBlanksAndCommasOnly) {
    ScratchFolder folder;
    std::string path = folder.Path("tab.cfg");
    WriteBytes(path, "[ZOD IZE Settings]\nmax_frame_size={\t 5,6}\nadaptive_quant_strength={1,\t2, \t}\n");
    EncoderSettings s{};
    // The 9s mark elements that the load leaves alone, which a zeroed array could not tell apart
    // from a stored 0.
    for (int32_t& v : s.max_frame_size)
        v = 9;
    for (int32_t& v : s.adaptive_quant_strength)
        v = 9;
    ExportedLoad()(&s, path.c_str());
    // A tab does not separate, so "\t 5,6" splits into a lone tab, 5 and 6. The lone tab reads as
    // the number 0, and the fourth element, having no text, keeps its 9.
    EXPECT_EQ(std::vector<int32_t>(s.max_frame_size, s.max_frame_size + 4), (std::vector<int32_t>{0, 5, 6, 9}));
    // A tab in front of digits is skipped when the number is read, so "\t2" gives 2. The comma and
    // blank after it count as one break with no empty element between them, and the last tab reads
    // as 0.
    EXPECT_EQ(std::vector<int32_t>(s.adaptive_quant_strength, s.adaptive_quant_strength + 8),
              (std::vector<int32_t>{1, 2, 0, 9, 9, 9, 9, 9}));
}

TEST(NormalizeFrameRate, ReplacesRatesNearTheThreeFractionalRates) {
    struct {
        double in;
        double out;
    } cases[] = {
        {23.97, 23.976023976023978}, {23.976, 23.976023976023978}, {23.98, 23.976023976023978},
        {29.97, 29.970029970029973}, {29.975, 29.970029970029973}, {29.97002997002997, 29.970029970029973},
        {59.94, 59.940059940059946}, {23.96, 23.96}, {23.99, 23.99}, {24.0, 24.0}, {29.969, 29.969},
        {29.98, 29.98}, {30.0, 30.0}, {59.95, 59.95}, {60.0, 60.0}, {-23.976, -23.976},
        {1e300, 1e300}, {-1e300, -1e300},
    };
    for (const auto& c : cases) {
        EncoderSettings s{};
        s.frame_rate = c.in;
        NormalizeFrameRate(&s);
        EXPECT_EQ(s.frame_rate, c.out) << c.in;
        // Normalising twice must give the same value, because a rate that was loaded and saved
        // will be normalised again on the next load.
        NormalizeFrameRate(&s);
        EXPECT_EQ(s.frame_rate, c.out) << c.in << " (second run)";
    }
    EncoderSettings s{};
    s.frame_rate = std::nan("");
    NormalizeFrameRate(&s);
    // NaN never compares equal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(s.frame_rate));

    uint64_t bits;
    s.frame_rate = 29.97;
    NormalizeFrameRate(&s);
    std::memcpy(&bits, &s.frame_rate, 8);
    // The bit pattern pins the exact double. The 59.94 result below has the same mantissa with an
    // exponent one higher, so it is exactly twice this one.
    EXPECT_EQ(bits, 0x403DF853E2556B29u);
    s.frame_rate = 59.94;
    NormalizeFrameRate(&s);
    std::memcpy(&bits, &s.frame_rate, 8);
    EXPECT_EQ(bits, 0x404DF853E2556B29u);
    s.frame_rate = 23.98;
    NormalizeFrameRate(&s);
    std::memcpy(&bits, &s.frame_rate, 8);
    EXPECT_EQ(bits, 0x4037F9DCB5112287u);
}

TEST(SettingsLoad, MissingFileKeepsTheRecordButNormalisesTheFrameRate) {
    ScratchFolder folder;
    CanaryRecord record(0x5A);
    record.Settings()->frame_rate = 29.97;
    // The copy is taken after the rate is set, so the two buffers differ only in the field changed
    // next.
    CanaryRecord expected = record;
    expected.Settings()->frame_rate = 29.970029970029973;
    EXPECT_EQ(ExportedLoad()(record.Settings(), folder.Path("missing.cfg").c_str()), 0);
    EXPECT_EQ(record.bytes, expected.bytes);
}

TEST(SettingsLoad, StoresOnlyTheKeysTheSectionHolds) {
    ScratchFolder folder;
    struct {
        const char* file;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own edit of the expected record.
        void (*expect)(EncoderSettings* s);
    } cases[] = {
        {"[ZOD IZE Settings]\n", [](EncoderSettings*) {}},
        {"[ZOD IZE Settings]\nprofile_id = 2\n", [](EncoderSettings* s) { s->profile_id = 2; }},
        {"[ZOD IZE SETTINGS]\nPROFILE_ID = 2\nLevel_Id=0x29\n",
         [](EncoderSettings* s) {
             s->profile_id = 2;
             s->level_id = 41;
         }},
        {"profile_id = 3\n[Other]\nprofile_id = 2\n", [](EncoderSettings*) {}},
        {"[ZOD IZE Settings]\nmax_frame_size = {1,2}\n",
         [](EncoderSettings* s) {
             s->max_frame_size[0] = 1;
             s->max_frame_size[1] = 2;
         }},
        {"[ZOD IZE Settings]\nmax_frame_size = {1,2,3,4,5,6}\nhrd_maintain = 9\n",
         [](EncoderSettings* s) {
             // Six values are given for four elements. The surplus is dropped and must not run
             // into the fields that follow.
             for (int i = 0; i < 4; ++i)
                 s->max_frame_size[i] = i + 1;
             s->hrd_maintain = 9;
         }},
        {"[ZOD IZE Settings]\nframe_rate = 29.97\n", [](EncoderSettings* s) { s->frame_rate = 29.970029970029973; }},
        {"[ZOD IZE Settings]\nframe_rate = 1,5\nbit_rate = 12abc\n",
         [](EncoderSettings* s) {
             // Number reading stops at the first character that does not fit, so "1,5" gives 1 and
             // "12abc" gives 12.
             s->frame_rate = 1.0;
             s->bit_rate = 12;
         }},
        {"[ZOD IZE Settings]\nintra_y_8x8_scaling_list[16] = {300,2}\nintra_y_8x8_scaling_list = {7}\n",
         [](EncoderSettings* s) {
             // The elements are single bytes, so 300 wraps to 300 - 256 = 44. The second line
             // lacks the "[16]" that belongs to the key's name, so its 7 is not stored.
             s->intra_y_8x8_scaling_list[0] = 44;
             s->intra_y_8x8_scaling_list[1] = 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder.Path("load.cfg");
        WriteBytes(path, c.file);
        CanaryRecord record(0x00);
        CanaryRecord expected(0x00);
        c.expect(expected.Settings());
        EXPECT_EQ(ExportedLoad()(record.Settings(), path.c_str()), 0);
        EXPECT_EQ(record.bytes, expected.bytes);
    }
}

TEST(SettingsSave, SavesTheFrameRateUnnormalisedAndExactRatesComeBack) {
    ScratchFolder folder;
    std::string path = folder.Path("rate.cfg");
    EncoderSettings s{};
    s.frame_rate = 29.97;
    ASSERT_EQ(ExportedSave()(&s, path.c_str()), 0);
    EXPECT_NE(ReadBytes(path).find("frame_rate                      = 29.9700000000\r\n"), std::string::npos);
    // Ten decimals cannot hold these doubles: 29.970029970029973 is written as 29.9700299700.
    // Equality after the load depends on normalisation restoring the lost digits.
    for (double exact : {23.976023976023978, 29.970029970029973, 59.940059940059946}) {
        s.frame_rate = exact;
        ASSERT_EQ(ExportedSave()(&s, path.c_str()), 0);
        EncoderSettings back{};
        ASSERT_EQ(ExportedLoad()(&back, path.c_str()), 0);
        EXPECT_EQ(back.frame_rate, exact);
    }
}

TEST(SettingsSave, NewFileListsEveryKeyInTableOrder) {
    ScratchFolder folder;
    std::string path = folder.Path("new.cfg");
    EncoderSettings s{};
    ASSERT_EQ(ExportedSave()(&s, path.c_str()), 0);
    // This is a byte-for-byte match, so a change to key order, padding, number format or line ends
    // also needs a new fixture.
    EXPECT_EQ(ReadBytes(path), ReadBytes(FixturePath("zeroed_record.cfg")));
}

TEST(SettingsSave, FullRoundTripTouchesOnlyTheTablesBytes) {
    ScratchFolder folder;
    std::string path = folder.Path("full.cfg");
    EncoderSettings full = FullySetRecord();
    CanaryRecord source(0xA5);
    std::memcpy(source.bytes.data(), &full, sizeof full);
    // The source gaps hold 0xA5 and the target starts as 0x3C. With equal fills, a byte wrongly
    // carried across would go unnoticed.
    for (size_t i = 0; i < source.bytes.size(); ++i)
        if (!IsPersistedByte(i))
            source.bytes[i] = 0xA5; // gaps and everything from 6728 on
    CanaryRecord before = source;
    ASSERT_EQ(ExportedSave()(source.Settings(), path.c_str()), 0);
    EXPECT_EQ(source.bytes, before.bytes); // a save reads the record only

    CanaryRecord loaded(0x3C);
    ASSERT_EQ(ExportedLoad()(loaded.Settings(), path.c_str()), 0);
    for (size_t i = 0; i < loaded.bytes.size(); ++i) {
        if (!IsPersistedByte(i)) {
            ASSERT_EQ(loaded.bytes[i], 0x3C) << "byte " << i << " outside the table was written";
        } else if (i < 32 || i >= 40) {
            ASSERT_EQ(loaded.bytes[i], source.bytes[i]) << "byte " << i;
        }
    }
    // The frame rate comes back to ten decimals, then normalised.
    EXPECT_EQ(loaded.Settings()->frame_rate, 23.976023976023978);
    std::string text = ReadBytes(path);
    std::string list = "intra_y_8x8_scaling_list[16]    = {100,101,";
    EXPECT_NE(text.find(list), std::string::npos);
}

TEST(SettingsSave, KeepsCommentsOtherSectionsAndUnknownKeys) {
    ScratchFolder folder;
    std::string path = folder.Path("keep.cfg");
    WriteBytes(path, "# my settings\n"
                     "[Before]\nprofile_id = 5\n"
                     "[zod ize settings] # mine\n"
                     "Level_ID = 40 # keep me\n"
                     "my_own_key = hello\n"
                     "# a comment inside\n"
                     "[After]\nx = 1\n");
    EncoderSettings s{};
    s.level_id = 41;
    s.profile_id = 100;
    ASSERT_EQ(ExportedSave()(&s, path.c_str()), 0);
    std::string text = ReadBytes(path);
    // The existing key keeps its spelling, place and trailing comment and only its value changes,
    // from 40 to 41. Keys the section lacks are added at its end in table order, so profile_id
    // follows the inner comment. The profile_id under [Before] stays 5, line ends become CR LF,
    // and names are padded to 32 columns.
    const char* head = "# my settings\r\n"
                       "\r\n[Before]\r\nprofile_id                      = 5\r\n"
                       "\r\n[zod ize settings] # mine\r\n"
                       "Level_ID                        = 41 # keep me\r\n"
                       "my_own_key                      = hello\r\n"
                       "# a comment inside\r\n"
                       "profile_id                      = 100\r\n"
                       "idr_interval                    = 0\r\n";
    EXPECT_EQ(text.substr(0, std::strlen(head)), head);
    const char* tail = "inter_y_8x8_scaling_list[16]    = {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                       "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}\r\n"
                       "\r\n[After]\r\nx                               = 1\r\n";
    // The sizes are unsigned, so without this stop a shorter text would make the subtraction below
    // wrap round.
    ASSERT_GE(text.size(), std::strlen(tail));
    EXPECT_EQ(text.substr(text.size() - std::strlen(tail)), tail);
    // The record loads back from it unchanged.
    EncoderSettings back{};
    ASSERT_EQ(ExportedLoad()(&back, path.c_str()), 0);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

} // namespace
