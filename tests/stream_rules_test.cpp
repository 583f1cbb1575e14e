// The stream rules as a pure function: small presets, each with the stream
// findings it must give (or none), and the limits table held against the
// numbers of H.264 Table A-1 and Table A-2.
#include "qvcfg/check/check_codes.h"
#include "qvcfg/stream/h264_limits.h"
#include "qvcfg/stream/stream_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Settings = std::map<std::string, double>;

// A 1080p High-profile preset at 29.97 frames a second, level 4.1, as the
// module loads it (29.97 becomes the exact 30000/1001).
const Settings kBroadcast = {
    {"profile_id", 100},
    {"level_id", 41},
    {"def_horizontal_size", 1920},
    {"def_vertical_size", 1080},
    {"frame_rate", 29.970029970029973},
    {"interlace_mode", 0},
    {"num_reference_frames", 4},
    {"bit_rate", 8000000},
    {"max_bit_rate", 12000000},
    {"bit_rate_buffer_size", 12000000},
    {"use_b_slices", 2},
    {"entropy_coding_mode", 1},
    {"seq_scaling_matrix_present_flag", 1},
    {"bit_depth_luma", 8},
    {"bit_depth_chroma", 8},
    {"chroma_format", 1},
    {"quant_pI", 24},
    {"quant_pP", 26},
    {"quant_pB", 28},
    {"min_quant", 10},
    {"max_quant", 51},
    {"cb_offset", 0},
    {"cr_offset", 0},
    {"log2_max_frame_num", 8},
    {"log2_max_poc", 8},
    {"pic_order_cnt_type", 0},
    {"video_format", 5},
    {"sar_width", 1},
    {"sar_height", 1},
};

// The base comes by value, so a shared preset such as kBroadcast stays as it is from case to case.
// A key in both takes the value from the changes, and a key the base lacks is added:
// 'bit_rate_mode', for one, is not in kBroadcast and enters a case only this way.
Settings With(Settings base, const Settings& changes) {
    for (const auto& change : changes)
        base[change.first] = change.second;
    return base;
}

// Taking a key away is not the same as setting it to 0: PresetOf leaves the field unset, while
// With(base, {{key, 0}}) gives a zero that counts as set. Erasing a key the base does not hold
// does nothing. Wrapped around With, as in the case with 'log2_max_poc' 30, it drops a value just
// put in, so that an out-of-range number must go unmentioned once it is no longer set.
Settings Without(Settings base, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        base.erase(key);
    return base;
}

// The walk goes over the fields, not over the map, so a key that StreamFieldKey gives for no field
// is dropped without a word: a misspelt key in a case behaves like a setting left out. The cast
// from 0 up to kStreamFieldCount needs the StreamField values to run on without gaps.
StreamPreset PresetOf(const Settings& settings) {
    // Fields not found in the settings keep what StreamPreset starts with. The cases about
    // settings that are not set count on 'set' being false there.
    StreamPreset preset;
    for (int f = 0; f < kStreamFieldCount; ++f) {
        auto found = settings.find(StreamFieldKey(static_cast<StreamField>(f)));
        if (found != settings.end()) {
            // Value and flag go together, since the value alone cannot tell a 0 that was given
            // from a field nobody set. With 'interlace_mode' 0 the rules judge progressive coding;
            // without the flag they have no coding mode to judge.
            preset.value[f] = found->second;
            preset.set[f] = true;
        }
    }
    return preset;
}

// One finding a preset must give. Code and key are compared whole, the message only in part, so a
// message can gain words elsewhere without breaking the case. The members point at string
// literals, which live as long as the program, so copying an Expected is harmless.
struct Expected {
    const char* code;
    const char* key;
    // The test also accepts the text in the middle of a message. Several cases need that:
    // "1920x1080 is 8160" is followed by the lowest level that fits, and a case that is not about
    // that level leaves it out.
    const char* ending; // how the message ends ("" for any)
};

// A preset and what CheckStreamRules must say about it. An empty list of findings is a demand too:
// the preset must give none at all, which is how the values that lie exactly on a limit are
// tested.
struct Case {
    const char* name;
    Settings settings;
    // Handed on as the second argument of CheckStreamRules. When true, fields that are not set are
    // judged as 0: with 'log2_max_poc' removed, false gives no finding and true gives
    // "'log2_max_poc' is 0".
    bool assumeZero;
    // In the order in which CheckStreamRules returns them, since the test pairs the two lists by
    // index. One code may stand here twice with different keys, as "profile-bit-depth" does for
    // luma and chroma.
    std::vector<Expected> findings;
};

// kBroadcast by itself gives no finding, so what a case reports comes from its changes. The frame
// numbers follow from macroblocks of 16x16: 1920 is 120 wide and 1080 is 67.5, rounded up to 68,
// which makes 8160. At 30000/1001 frames that is about 244555 a second, just below the 245760 of
// level 4.1; at 60000/1001 it is 489111. Interlaced rows are counted in pairs of 32 lines: 720
// lines give 23 pairs, so 46 rows and 80 * 46 = 3680 macroblocks instead of 3600.
std::vector<Case> Cases() {
    // kBroadcast has B slices, CABAC and a scaling matrix, so a case that moves to a lesser
    // profile has to switch off what that profile lacks, or the extra findings change the count:
    // Main clears 'seq_scaling_matrix_present_flag', Baseline 'use_b_slices' and
    // 'entropy_coding_mode' as well. Reference frames are MaxDpbMbs over the frame size, rounded
    // down: 32768 / 8160 gives 4, so 5 is one too many. The width limit at level 4.1 is the root
    // of 8 * 8192, which is 256 macroblocks, and 4112 samples are 257.
    return {
        {"1080p29.97 at level 4.1", kBroadcast, false, {}},
        {"1080p59.94 at level 4.1", With(kBroadcast, {{"frame_rate", 59.940059940059946}}), false,
         {{"level-macroblock-rate", "frame_rate",
           "level 4.1 allows 245760 macroblocks a second; 1920x1080 at 59.94 frames a second is 489111: "
           "the lowest level that fits is 4.2 (level_id 42)"}}},
        {"720p60 at level 3.1",
         With(kBroadcast, {{"level_id", 31}, {"def_horizontal_size", 1280}, {"def_vertical_size", 720},
                           {"frame_rate", 60}}),
         false,
         {{"level-macroblock-rate", "frame_rate", "is 216000: the lowest level that fits is 3.2 (level_id 32)"}}},
        {"720p60 at level 3.2 meets MaxMBPS exactly",
         With(kBroadcast, {{"level_id", 32}, {"def_horizontal_size", 1280}, {"def_vertical_size", 720},
                           {"frame_rate", 60}}),
         false, {}},
        {"1080p with 5 reference frames at level 4.1", With(kBroadcast, {{"num_reference_frames", 5}}), false,
         {{"level-reference-frames", "num_reference_frames",
           "level 4.1 holds 4 reference frames of 1920x1080; 'num_reference_frames' is 5: "
           "the lowest level that fits is 5 (level_id 50)"}}},
        {"High bit rate that only the High factor allows", With(kBroadcast, {{"bit_rate", 62000000},
                                                                              {"max_bit_rate", 62500000}}),
         false, {}},
        {"the same bit rate in the Main profile",
         With(kBroadcast, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}, {"bit_rate", 70000000},
                           {"max_bit_rate", 75000000}}),
         false,
         {{"level-bit-rate", "bit_rate",
           "level 4.1 allows 60000000 bits a second in the Main profile at the NAL limit (1200 * MaxBR); "
           "'bit_rate' is 70000000: "
           "the lowest level that fits is 5 (level_id 50)"},
          {"level-max-bit-rate", "max_bit_rate", "'max_bit_rate' is 75000000: the lowest level that fits is 5 (level_id 50)"}}},
        {"buffer above MaxCPB in the High profile", With(kBroadcast, {{"bit_rate_buffer_size", 93750001}}), false,
         {{"level-buffer-size", "bit_rate_buffer_size",
           "level 4.1 allows a buffer of 93750000 bits in the High profile at the NAL limit (1500 * MaxCPB); "
           "'bit_rate_buffer_size' is 93750001: "
           "the lowest level that fits is 5 (level_id 50)"}}},
        {"Baseline with B slices",
         With(kBroadcast, {{"profile_id", 66}, {"entropy_coding_mode", 0}, {"seq_scaling_matrix_present_flag", 0}}),
         false, {{"profile-b-slices", "use_b_slices", "'use_b_slices' is 2: the Baseline profile allows I and P slices only"}}},
        {"Baseline with CABAC and interlaced coding",
         With(kBroadcast, {{"profile_id", 66}, {"use_b_slices", 0}, {"seq_scaling_matrix_present_flag", 0},
                           {"interlace_mode", 1}}),
         false,
         {{"profile-cabac", "entropy_coding_mode", "the Baseline profile allows CAVLC only, not CABAC"},
          {"profile-interlaced", "interlace_mode", "the Baseline profile allows progressive coding only"}}},
        {"Extended with CABAC", With(kBroadcast, {{"profile_id", 88}, {"seq_scaling_matrix_present_flag", 0}}), false,
         {{"profile-cabac", "entropy_coding_mode", "the Extended profile allows CAVLC only, not CABAC"}}},
        {"Main with a scaling matrix", With(kBroadcast, {{"profile_id", 77}}), false,
         {{"profile-scaling-matrix", "seq_scaling_matrix_present_flag",
           "'seq_scaling_matrix_present_flag' is 1: the Main profile has no scaling matrices (the High profiles have)"}}},
        {"10 bits in High, fine in High 10", With(kBroadcast, {{"bit_depth_luma", 10}, {"bit_depth_chroma", 10}}),
         false,
         {{"profile-bit-depth", "bit_depth_luma", "'bit_depth_luma' is 10: the High profile allows 8 bits only"},
          {"profile-bit-depth", "bit_depth_chroma", "the High profile allows 8 bits only"}}},
        {"10 bits in High 10", With(kBroadcast, {{"profile_id", 110}, {"bit_depth_luma", 10}, {"bit_depth_chroma", 10}}),
         false, {}},
        {"4:2:2 in High, fine in High 4:2:2", With(kBroadcast, {{"chroma_format", 2}}), false,
         {{"profile-chroma-format", "chroma_format", "4:2:2 is not in the High profile, which allows monochrome, 4:2:0"}}},
        {"4:4:4 in High 4:2:2", With(kBroadcast, {{"profile_id", 122}, {"chroma_format", 3}}), false,
         {{"profile-chroma-format", "chroma_format", "which allows monochrome, 4:2:0, 4:2:2"}}},
        {"profile_id 0 is no profile_idc: said once, and nothing that needs the profile",
         With(kBroadcast, {{"profile_id", 0}, {"bit_rate", 90000000}, {"chroma_format", 3}, {"bit_depth_luma", 12}}),
         false,
         {{"profile-unknown", "profile_id",
           "'profile_id' is 0: no profile_idc of the profiles of A.2 (44, 66, 77, 88, 100, 110, 122, 244), so the "
           "profile rules and the bit-rate and buffer limits are not applied"}}},
        {"level_id 45 is no level_idc: said once, and no level rule",
         With(kBroadcast, {{"level_id", 45}, {"frame_rate", 120}}), false,
         {{"level-unknown", "level_id",
           "'level_id' is 45: no level_idc of Table A-1 (9 to 13, 20 to 22, 30 to 32, 40 to 42, 50 to 52, 60 to 62), "
           "so the level rules are not applied"}}},
        {"4096x2160p60 with level_id 45", With(kBroadcast, {{"level_id", 45}, {"def_horizontal_size", 4096},
                                                             {"def_vertical_size", 2160}, {"frame_rate", 60}}),
         false, {{"level-unknown", "level_id", "so the level rules are not applied"}}},
        {"a profile_id and level_id beyond a byte", With(kBroadcast, {{"profile_id", 356}, {"level_id", -1}}), false,
         {{"profile-unknown", "profile_id", "'profile_id' is 356: no profile_idc"},
          {"level-unknown", "level_id", "'level_id' is -1: no level_idc"}}},
        {"level_id 9 is 1b in High", With(kBroadcast, {{"level_id", 9}, {"def_horizontal_size", 176},
                                                        {"def_vertical_size", 144}, {"frame_rate", 15},
                                                        {"num_reference_frames", 1}, {"bit_rate", 100000},
                                                        {"max_bit_rate", 160000}, {"bit_rate_buffer_size", 400000}}),
         false, {}},
        {"level_id 9 in Main is judged as 1b, and said to be coded otherwise",
         With(kBroadcast, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}, {"level_id", 9}}), false,
         {{"level-1b-coding", "level_id",
           "'level_id' is 9: the Main profile codes level 1b as level_idc 11 with constraint_set3_flag, not as 9; "
           "judged as level 1b"},
          {"level-frame-size", "def_horizontal_size", "level 1b allows frames of 99 macroblocks; 1920x1080 is 8160"},
          {"level-width", "def_horizontal_size", "the lowest level that fits is 4 (level_id 40)"},
          {"level-height", "def_vertical_size", "the lowest level that fits is 4 (level_id 40)"},
          {"level-macroblock-rate", "frame_rate", "the lowest level that fits is 4 (level_id 40)"},
          {"level-reference-frames", "num_reference_frames", "level 1b holds 0 reference frames of 1920x1080"},
          {"level-bit-rate", "bit_rate", "level 1b allows 153600 bits a second in the Main profile at the NAL limit"},
          {"level-max-bit-rate", "max_bit_rate", "the lowest level that fits is 4 (level_id 40)"},
          {"level-buffer-size", "bit_rate_buffer_size", "level 1b allows a buffer of 420000 bits"}}},
        {"a frame rate of 0 silences the macroblock rate",
         With(kBroadcast, {{"frame_rate", 0}, {"level_id", 10}, {"num_reference_frames", 0}, {"bit_rate", 0},
                           {"max_bit_rate", 0}, {"bit_rate_buffer_size", 0}}),
         false,
         {{"level-frame-size", "def_horizontal_size", "1920x1080 is 8160: the lowest level that fits is 4 (level_id 40)"},
          {"level-width", "def_horizontal_size", "allows a width of 28 macroblocks; 1920 is 120: the lowest level"},
          {"level-height", "def_vertical_size", "allows a height of 28 macroblocks; 1080 is 68: the lowest level"}}},
        {"a width beyond sqrt(8 MaxFS) although the frame fits",
         With(kBroadcast, {{"def_horizontal_size", 4112}, {"def_vertical_size", 64}, {"frame_rate", 25}}), false,
         {{"level-width", "def_horizontal_size",
           "level 4.1 allows a width of 256 macroblocks; 4112 is 257: the lowest level that fits is 4.2 (level_id 42)"}}},
        {"1080i counts 68 rows of field pairs; level 4.2 has no interlaced coding",
         With(kBroadcast, {{"interlace_mode", 1}, {"level_id", 42}, {"def_vertical_size", 1088}}), false,
         {{"level-interlaced", "interlace_mode",
           "level 4.2 allows no interlaced coding (levels 2.1 to 4.1 do): the lowest level that fits is 4 (level_id 40)"}}},
        {"720 lines progressive are 45 macroblock rows",
         With(kBroadcast, {{"level_id", 31}, {"def_horizontal_size", 1280}, {"def_vertical_size", 720},
                           {"frame_rate", 25}}),
         false, {}},
        {"720 lines interlaced are 46 macroblock rows",
         With(kBroadcast, {{"interlace_mode", 1}, {"level_id", 31}, {"def_horizontal_size", 1280},
                           {"def_vertical_size", 720}, {"frame_rate", 25}, {"num_reference_frames", 5}}),
         false,
         {{"level-frame-size", "def_horizontal_size",
           "level 3.1 allows frames of 3600 macroblocks; 1280x720 interlaced is 3680: "
           "the lowest level that fits is 3.2 (level_id 32)"},
          {"level-reference-frames", "num_reference_frames",
           "level 3.1 holds 4 reference frames of 1280x720 interlaced; 'num_reference_frames' is 5: "
           "the lowest level that fits is 3.2 (level_id 32)"}}},
        {"no level fits",
         With(kBroadcast, {{"def_horizontal_size", 16384}, {"def_vertical_size", 16384}, {"frame_rate", 1}}), false,
         {{"level-frame-size", "def_horizontal_size", ": no level fits"},
          {"level-width", "def_horizontal_size", ": no level fits"},
          {"level-height", "def_vertical_size", ": no level fits"},
          {"level-macroblock-rate", "frame_rate", ": no level fits"},
          {"level-reference-frames", "num_reference_frames", ": no level fits"}}},
        {"QPs out of range, lower end by bit depth",
         With(kBroadcast, {{"profile_id", 110}, {"bit_depth_luma", 10}, {"quant_pI", -12}, {"quant_pP", -13},
                           {"quant_pB", 64}, {"min_quant", 30}, {"max_quant", 20}}),
         false,
         {{"qp-range", "quant_pP",
           "'quant_pP' is -13: at 10 bits a QP runs from -12 to 51 as QP_Y and from 0 to 63 as QP'_Y (QP_Y + 12), "
           "outside both"},
          {"qp-range", "quant_pB", "'quant_pB' is 64: at 10 bits a QP runs from -12 to 51 as QP_Y and from 0 to 63"},
          {"qp-min-above-max", "min_quant", "'min_quant' 30 is above 'max_quant' 20"}}},
        {"a negative QP without a bit depth to go by in High 10",
         Without(With(kBroadcast, {{"profile_id", 110}, {"quant_pI", -6}}), {"bit_depth_luma"}), false, {}},
        {"a negative QP without a bit depth in High, which is 8 bits",
         Without(With(kBroadcast, {{"quant_pI", -6}}), {"bit_depth_luma"}), false,
         {{"qp-range", "quant_pI", "'quant_pI' is -6: a QP runs from 0 to 51"}}},
        {"ranges of offsets, logs, order count type and video format",
         With(kBroadcast, {{"cb_offset", -13}, {"cr_offset", 12}, {"log2_max_frame_num", 3}, {"log2_max_poc", 17},
                           {"pic_order_cnt_type", 3}, {"video_format", 6}}),
         false,
         {{"chroma-qp-offset-range", "cb_offset", "'cb_offset' is -13: a chroma QP offset runs from -12 to 12"},
          {"log2-range", "log2_max_frame_num", "the log2 of MaxFrameNum runs from 4 to 16"},
          {"log2-range", "log2_max_poc", "'log2_max_poc' is 17: the log2 of MaxPicOrderCntLsb runs from 4 to 16 (log2_max_pic_order_cnt_lsb_minus4 0 to 12)"},
          {"poc-type-range", "pic_order_cnt_type", "runs from 0 to 2"},
          {"video-format-range", "video_format", "runs from 0 to 5 (6 and 7 are reserved)"}}},
        {"sample aspect ratio half given: unspecified, which E.2.1 allows",
         With(kBroadcast, {{"sar_width", 1}, {"sar_height", 0}}), false, {}},
        {"sample aspect ratio beyond 16 bits", With(kBroadcast, {{"sar_width", 65536}, {"sar_height", 1}}), false,
         {{"sar-range", "sar_width", "'sar_width' is 65536: sar_width, 16 bits, runs from 0 to 65535"}}},
        {"settings the file does not set are not judged",
         Without(With(kBroadcast, {{"frame_rate", 59.940059940059946}, {"log2_max_poc", 30}}),
                 {"interlace_mode", "log2_max_poc"}),
         false, {}},
        {"--assume-zero judges them as zero",
         Without(With(kBroadcast, {{"frame_rate", 59.940059940059946}}), {"interlace_mode", "log2_max_poc"}), true,
         {{"level-macroblock-rate", "frame_rate", "the lowest level that fits is 4.2 (level_id 42)"},
          {"log2-range", "log2_max_poc", "'log2_max_poc' is 0"}}},
        // Rates, the picture-rate cap fR and the level's 1b.
        {"55 Mbit/s in Main 4.1: within the NAL limit, above the VCL limit",
         With(kBroadcast, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}, {"bit_rate", 55000000},
                           {"max_bit_rate", 58000000}, {"bit_rate_buffer_size", 70000000}}),
         false,
         {{"level-bit-rate", "bit_rate",
           "level 4.1 allows 50000000 bits a second in the Main profile at the VCL limit (1000 * MaxBR; the NAL "
           "limit is 60000000); 'bit_rate' is 55000000: the lowest level that fits is 5 (level_id 50)"},
          {"level-max-bit-rate", "max_bit_rate", "at the VCL limit (1000 * MaxBR; the NAL limit is 60000000)"},
          {"level-buffer-size", "bit_rate_buffer_size",
           "level 4.1 allows a buffer of 62500000 bits in the Main profile at the VCL limit (1000 * MaxCPB; the NAL "
           "limit is 75000000); 'bit_rate_buffer_size' is 70000000"}}},
        {"rates far beyond every level under constant quantisers are not judged",
         With(kBroadcast, {{"bit_rate_mode", 0}, {"bit_rate", 2000000000}, {"max_bit_rate", 2000000000},
                           {"bit_rate_buffer_size", 2000000000}}),
         false, {}},
        {"the same rates under rate control are",
         With(kBroadcast, {{"bit_rate_mode", 1}, {"bit_rate", 2000000000}, {"max_bit_rate", 2000000000},
                           {"bit_rate_buffer_size", 2000000000}}),
         false,
         {{"level-bit-rate", "bit_rate", "at the NAL limit (1500 * MaxBR); 'bit_rate' is 2000000000: no level fits"},
          {"level-max-bit-rate", "max_bit_rate", ": no level fits"},
          {"level-buffer-size", "bit_rate_buffer_size", ": no level fits"}}},
        {"1080p240 at level 5.2", With(kBroadcast, {{"level_id", 52}, {"frame_rate", 240}}), false,
         {{"level-picture-rate", "frame_rate",
           "level 5.2 allows 172 frames a second (fR = 1/172); 'frame_rate' is 240: "
           "the lowest level that fits is 6 (level_id 60)"}}},
        {"720p240 at level 5.1",
         With(kBroadcast, {{"level_id", 51}, {"def_horizontal_size", 1280}, {"def_vertical_size", 720},
                           {"frame_rate", 240}}),
         false, {{"level-picture-rate", "frame_rate", "the lowest level that fits is 6 (level_id 60)"}}},
        {"QCIF at 240 at level 3",
         With(kBroadcast, {{"level_id", 30}, {"def_horizontal_size", 176}, {"def_vertical_size", 144},
                           {"frame_rate", 240}}),
         false,
         {{"level-picture-rate", "frame_rate",
           "level 3 allows 172 frames a second (fR = 1/172); 'frame_rate' is 240: the lowest level that fits is 6 "
           "(level_id 60)"}}},
        {"interlaced QCIF at 200 frames is 400 fields: no level fits, as from level 6 on all is progressive",
         With(kBroadcast, {{"level_id", 30}, {"def_horizontal_size", 176}, {"def_vertical_size", 144},
                           {"frame_rate", 200}, {"interlace_mode", 1}}),
         false,
         {{"level-picture-rate", "frame_rate",
           "level 3 allows 344 fields a second (fR = 1/344); 'frame_rate' is 200 interlaced, 400 fields: "
           "no level fits"}}},
        {"a level that holds 1 reference frame",
         With(kBroadcast, {{"level_id", 31}, {"def_horizontal_size", 2560}, {"def_vertical_size", 1600},
                           {"frame_rate", 1}}),
         false,
         {{"level-frame-size", "def_horizontal_size", "level 3.1 allows frames of 3600 macroblocks; 2560x1600 is 16000"},
          {"level-reference-frames", "num_reference_frames",
           "level 3.1 holds 1 reference frame of 2560x1600; 'num_reference_frames' is 4: "
           "the lowest level that fits is 5 (level_id 50)"}}},
        {"1080p60 with 16 references at 100 Mbit/s, Main and level_id 9",
         With(kBroadcast, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}, {"level_id", 9},
                           {"frame_rate", 60}, {"num_reference_frames", 16}, {"bit_rate", 100000000},
                           {"max_bit_rate", 100000000}}),
         false,
         {{"level-1b-coding", "level_id", "judged as level 1b"},
          {"level-frame-size", "def_horizontal_size", "the lowest level that fits is 5.1 (level_id 51)"},
          {"level-width", "def_horizontal_size", ""},
          {"level-height", "def_vertical_size", ""},
          {"level-macroblock-rate", "frame_rate", ""},
          {"level-reference-frames", "num_reference_frames", ""},
          {"level-bit-rate", "bit_rate", ""},
          {"level-max-bit-rate", "max_bit_rate", ""},
          {"level-buffer-size", "bit_rate_buffer_size", ""}}},
        {"level_id 9 in Baseline and Extended is 1b too",
         With(kBroadcast, {{"profile_id", 66}, {"level_id", 9}, {"def_horizontal_size", 176}, {"def_vertical_size", 144},
                           {"frame_rate", 15}, {"num_reference_frames", 1}, {"bit_rate", 128000},
                           {"max_bit_rate", 128001}, {"bit_rate_buffer_size", 350000}, {"use_b_slices", 0},
                           {"entropy_coding_mode", 0}, {"seq_scaling_matrix_present_flag", 0}}),
         false,
         {{"level-1b-coding", "level_id", "the Baseline profile codes level 1b as level_idc 11 with constraint_set3_flag"},
          {"level-max-bit-rate", "max_bit_rate",
           "level 1b allows 128000 bits a second in the Baseline profile at the VCL limit (1000 * MaxBR; the NAL "
           "limit is 153600); 'max_bit_rate' is 128001: the lowest level that fits is 1.1 (level_id 11)"}}},
        {"interlaced Baseline: no level fits",
         With(kBroadcast, {{"profile_id", 66}, {"level_id", 42}, {"interlace_mode", 1}, {"use_b_slices", 0},
                           {"entropy_coding_mode", 0}, {"seq_scaling_matrix_present_flag", 0}}),
         false,
         {{"level-interlaced", "interlace_mode",
           "level 4.2 allows no interlaced coding (levels 2.1 to 4.1 do): no level fits: the Baseline profile allows "
           "no interlaced coding at any level"},
          {"profile-interlaced", "interlace_mode", "the Baseline profile allows progressive coding only"}}},
        // CAVLC 4:4:4 Intra (A.2.11, A.2.10).
        {"CAVLC 4:4:4 Intra with B slices, references and CABAC", With(kBroadcast, {{"profile_id", 44}}), false,
         {{"profile-b-slices", "use_b_slices",
           "'use_b_slices' is 2: the CAVLC 4:4:4 Intra profile codes every picture as an IDR picture, of I slices only"},
          {"profile-reference-frames", "num_reference_frames",
           "'num_reference_frames' is 4: the CAVLC 4:4:4 Intra profile codes every picture as an IDR picture, with "
           "max_num_ref_frames 0"},
          {"profile-cabac", "entropy_coding_mode", "the CAVLC 4:4:4 Intra profile allows CAVLC only, not CABAC"}}},
        {"CAVLC 4:4:4 Intra at 14 bits 4:4:4, intra only",
         With(kBroadcast, {{"profile_id", 44}, {"use_b_slices", 0}, {"num_reference_frames", 0},
                           {"entropy_coding_mode", 0}, {"chroma_format", 3}, {"bit_depth_luma", 14},
                           {"bit_depth_chroma", 14}, {"bit_rate", 200000000}, {"max_bit_rate", 200000000}}),
         false, {}},
        {"CAVLC 4:4:4 Intra above 4000 * MaxBR",
         With(kBroadcast, {{"profile_id", 44}, {"use_b_slices", 0}, {"num_reference_frames", 0},
                           {"entropy_coding_mode", 0}, {"bit_rate", 200000001}}),
         false,
         {{"level-bit-rate", "bit_rate",
           "level 4.1 allows 200000000 bits a second in the CAVLC 4:4:4 Intra profile at the VCL limit"}}},
        // Syntax elements of A.2, 8.2.1 and E.2.1.
        {"cb_offset and cr_offset differ in Main",
         With(kBroadcast, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}, {"cb_offset", 2},
                           {"cr_offset", -2}}),
         false,
         {{"profile-chroma-qp-offsets", "cr_offset",
           "'cr_offset' -2 differs from 'cb_offset' 2: the Main profile has no second_chroma_qp_index_offset"}}},
        {"cb_offset and cr_offset differ in High", With(kBroadcast, {{"cb_offset", 2}, {"cr_offset", -2}}), false, {}},
        {"cb_offset and cr_offset agree in Baseline",
         With(kBroadcast, {{"profile_id", 66}, {"use_b_slices", 0}, {"entropy_coding_mode", 0},
                           {"seq_scaling_matrix_present_flag", 0}, {"cb_offset", 3}, {"cr_offset", 3}}),
         false, {}},
        {"pic_order_cnt_type 2 with B frames", With(kBroadcast, {{"pic_order_cnt_type", 2}}), false,
         {{"poc-type-b-slices", "pic_order_cnt_type", "'pic_order_cnt_type' is 2 with 'use_b_slices' 2"}}},
        {"pic_order_cnt_type 2 without B frames", With(kBroadcast, {{"pic_order_cnt_type", 2}, {"use_b_slices", 0}}),
         false, {}},
        {"sample aspect ratio 32:22 is not reduced", With(kBroadcast, {{"sar_width", 32}, {"sar_height", 22}}), false,
         {{"sar-not-coprime", "sar_width",
           "'sar_width' 32 and 'sar_height' 22 share the factor 2: they are relatively prime (16:11) or 0"}}},
        {"sample aspect ratio 4:2", With(kBroadcast, {{"sar_width", 4}, {"sar_height", 2}}), false,
         {{"sar-not-coprime", "sar_width", "share the factor 2: they are relatively prime (2:1) or 0"}}},
        {"sample aspect ratio 40:33 and 0:5", With(kBroadcast, {{"sar_width", 40}, {"sar_height", 33}}), false, {}},
        {"sample aspect ratio 0:5 is unspecified", With(kBroadcast, {{"sar_width", 0}, {"sar_height", 5}}), false, {}},
        {"min_quant above max_quant is a setting finding",
         With(kBroadcast, {{"min_quant", 40}, {"max_quant", 30}}), false,
         {{"qp-min-above-max", "min_quant", "'min_quant' 40 is above 'max_quant' 30"}}},
        {"--assume-zero on an empty file", {}, true,
         {{"profile-unknown", "profile_id", "'profile_id' is 0"},
          {"level-unknown", "level_id", "'level_id' is 0"},
          {"log2-range", "log2_max_frame_num", ""},
          {"log2-range", "log2_max_poc", ""}}},
    };
}

// Each case is compared in two steps: first the number of findings, then each finding with the
// expected one at the same index. A rule that moves to another place in the order of judging
// therefore fails here even if its code and message stay the same.
TEST(StreamRules, EachPresetGivesItsFindings) {
    // Cases() builds its vector anew and returns it by value; the range-for keeps that temporary
    // alive for the whole loop, so the reference c stays valid.
    for (const Case& c : Cases()) {
        // Every case fails at the same source lines, so the name is what tells them apart in the
        // output.
        SCOPED_TRACE(c.name);
        std::vector<StreamFinding> found = CheckStreamRules(PresetOf(c.settings), c.assumeZero);
        // Everything the rules said about this preset, joined for the failure text. With a wrong
        // count, the odd finding can be read off here without a debugger.
        std::string all;
        for (const StreamFinding& f : found)
            all += "\n  " + f.code + " " + f.key + ": " + f.message;
        EXPECT_EQ(found.size(), c.findings.size()) << all;
        // The loop below indexes both lists up to found.size(), so it may run only when they are
        // equally long; with one finding too many it would read past the end of c.findings.
        if (found.size() != c.findings.size())
            continue; // the other cases still run
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].code, c.findings[i].code) << all;
            // A new code has to be entered in the list behind IsCheckCode as well, or the case
            // that expects it fails here even when code, key and message all agree.
            EXPECT_TRUE(IsCheckCode(found[i].code.c_str())) << found[i].code << " is not listed for --ignore";
            EXPECT_EQ(found[i].key, c.findings[i].key) << all;
            // As a std::string, an expected text of "" has length 0 and matches at the end of any
            // message, which is how cases leave a message open.
            const std::string ending = c.findings[i].ending;
            const std::string& m = found[i].message;
            // The length has to be tested first. The sizes are unsigned, so for a message of 10
            // characters and an expected text of 12 the difference would wrap to a huge position,
            // and compare throws when the position lies past the end of the string.
            bool ends = m.size() >= ending.size() && m.compare(m.size() - ending.size(), ending.size(), ending) == 0;
            bool holds = ends || m.find(ending) != std::string::npos;
            EXPECT_TRUE(holds) << "message: " << m << "\nexpected in it: " << ending;
            // Only the consistency check of two settings is no rule of the standard.
            EXPECT_EQ(found[i].standard, found[i].code != "qp-min-above-max") << found[i].code;
        }
    }
}

// ---- Each new limit at its value and one step past, at several levels and
// profiles, with the standard's numbers typed in again -------------------

// A QCIF preset at 15 frames a second with one reference frame fits every
// level from 1 on, so that only the limit under test can speak.
Settings SmallPreset(int profileIdc, int levelIdc) {
    // Profile 44 codes IDR pictures only and must have 0 reference frames; with 1 it would give
    // "profile-reference-frames" beside the finding under test.
    bool intra = profileIdc == 44;
    // QCIF is 11x9 = 99 macroblocks, and 99 * 15 = 1485 a second: exactly MaxFS and MaxMBPS of
    // level 1, so a larger picture or a higher rate here would bring findings at the lowest
    // levels. Rates, buffer, bit depth, B slices and entropy coding are left out; the callers pass
    // false for assumeZero, so they are not judged until a test adds them.
    return {{"profile_id", profileIdc},
            {"level_id", levelIdc},
            {"def_horizontal_size", 176},
            {"def_vertical_size", 144},
            {"frame_rate", 15},
            {"interlace_mode", 0},
            {"num_reference_frames", intra ? 0 : 1}};
}

// The codes in the order found, with a space between them, and "" for no finding. One comparison
// with a single code thus checks three things at once: that there is a finding, that it is the
// right one, and that nothing else was reported.
std::string Codes(const std::vector<StreamFinding>& found) {
    std::string codes;
    for (const StreamFinding& f : found)
        codes += (codes.empty() ? "" : " ") + f.code;
    return codes;
}

// A.3.1 i, j and A.3.3 g, h with Table A-1's MaxBR and MaxCPB and Table
// A-2's factors: a rate or buffer is judged against cpbBrVclFactor, and a
// finding names the NAL limit only once the value passes that one too.
TEST(StreamRules, RatesAndBuffersAtTheVclAndNalLimits) {
    // The rows take in each pair of factors in Table A-2: 1000/1200, 1250/1500, 3000/3600 and
    // 4000/4800. Level_idc 9 is paired with High on purpose: in Baseline, Main or Extended it
    // would add "level-1b-coding", and the checks for no finding or exactly one would fail.
    const struct {
        int profile, level;
        // In the table's own units, not in bits: each is multiplied by a factor of the profile.
        // MaxBR 50000 is 50000000 bits a second in Main but 62500000 in High.
        long long maxBr, maxCpb; // Table A-1
        // A value above units * vcl gives the finding; nal decides only which limit the message
        // names.
        long long vcl, nal;      // Table A-2 (1000 and 1200 for Baseline, Main, Extended)
    } rows[] = {
        {66, 10, 64, 175, 1000, 1200},           {88, 30, 10000, 10000, 1000, 1200},
        {77, 41, 50000, 62500, 1000, 1200},      {77, 62, 800000, 800000, 1000, 1200},
        {100, 9, 128, 350, 1250, 1500},          {100, 41, 50000, 62500, 1250, 1500},
        {110, 51, 240000, 240000, 3000, 3600},   {122, 40, 20000, 25000, 4000, 4800},
        {244, 52, 240000, 240000, 4000, 4800},   {44, 31, 14000, 14000, 4000, 4800},
    };
    const struct {
        const char* key;
        const char* code;
        // Picks MaxCPB instead of MaxBR as the unit and puts "a buffer of" before the number
        // expected in the message.
        bool buffer;
    } fields[] = {{"bit_rate", "level-bit-rate", false},
                  {"max_bit_rate", "level-max-bit-rate", false},
                  {"bit_rate_buffer_size", "level-buffer-size", true}};
    for (const auto& row : rows) {
        for (const auto& field : fields) {
            long long units = field.buffer ? row.maxCpb : row.maxBr;
            // Both limits are inclusive, which takes four values to show. For the bit rate of High
            // at level 4.1 the unit is 50000: 62500000 passes, 62500001 is above the VCL limit,
            // 75000000 still names the VCL limit, and 75000001 names the NAL limit.
            const struct {
                long long value;
                const char* limit; // the limit the finding names; null: no finding
            } steps[] = {{units * row.vcl, nullptr},
                         {units * row.vcl + 1, "at the VCL limit"},
                         {units * row.nal, "at the VCL limit"},
                         {units * row.nal + 1, "at the NAL limit"}};
            for (const auto& step : steps) {
                SCOPED_TRACE(std::to_string(row.profile) + " level_idc " + std::to_string(row.level) + " " +
                             field.key + " " + std::to_string(step.value));
                // SmallPreset sets neither rate nor buffer, so the key added here is the single
                // one of the three that is judged. The largest value in this table, 240000 * 4800
                // + 1 = 1152000001, is held exactly by a double, so the step of one bit past a
                // limit is not lost in the conversion.
                Settings preset = With(SmallPreset(row.profile, row.level),
                                       {{field.key, static_cast<double>(step.value)}});
                std::vector<StreamFinding> found = CheckStreamRules(PresetOf(preset), false);
                // Within the limit there is no message to look at, and step.limit must not reach
                // find or strcmp below, which cannot take a null pointer.
                if (!step.limit) {
                    EXPECT_EQ(Codes(found), "");
                    continue;
                }
                // An assertion rather than an expectation, because found[0] is read next. Equality
                // with one code that is not empty proves that exactly one finding is there.
                ASSERT_EQ(Codes(found), field.code);
                EXPECT_NE(found[0].message.find(step.limit), std::string::npos) << found[0].message;
                // The number the message must give is the limit it names, not the value that was
                // set. For 75000000 in High at level 4.1 that is 62500000, and one bit more makes
                // it 75000000. The texts are compared with strcmp because == on two char pointers
                // would compare addresses.
                std::string named = std::to_string(units * (std::strcmp(step.limit, "at the NAL limit") == 0
                                                                ? row.nal
                                                                : row.vcl));
                // The words on both sides of the number pin it down: without them 62500000 would
                // also be found inside a longer number, or as the value of the setting later in
                // the message.
                EXPECT_NE(found[0].message.find("allows " + std::string(field.buffer ? "a buffer of " : "") + named +
                                                " bits"),
                          std::string::npos)
                    << found[0].message;
            }
        }
    }
}

// A.3: fR is 1/172 for a frame and 1/(2 * 172) for a field below level 6,
// 1/300 at levels 6 to 6.2; the macroblock rate stays within MaxMBPS here.
TEST(StreamRules, PictureRateAtTheCapOfFr) {
    // Each row stays below MaxMBPS even one frame past the cap, or "level-macroblock-rate" would
    // be reported too. The nearest are level 4.1 with 40 * 30 * 173 = 207600 of 245760 and level
    // 2.1 with 99 * 173 = 17127 of 19800. A new row needs the same sum done first.
    const struct {
        int level;
        int width, height;
        // Interlaced rows need a level from 2.1 to 4.1, the ones that allow interlaced coding; any
        // other would add "level-interlaced".
        bool interlaced;
        // Counted in frames for interlaced rows too. The cap there is 344 fields, and two fields
        // make a frame, so the number is 172 either way.
        double maxFrames; // frames a second that fR allows
        const char* past; // the message when one frame a second more is asked
    } rows[] = {
        {21, 176, 144, false, 172, "allows 172 frames a second (fR = 1/172); 'frame_rate' is 173: "
                                   "the lowest level that fits is 6 (level_id 60)"},
        {30, 176, 144, true, 172, "allows 344 fields a second (fR = 1/344); 'frame_rate' is 173 interlaced, "
                                  "346 fields: no level fits"},
        {41, 640, 480, true, 172, "allows 344 fields a second"},
        {51, 1280, 720, false, 172, "the lowest level that fits is 6 (level_id 60)"},
        {52, 1920, 1080, false, 172, "level 5.2 allows 172 frames a second"},
        {60, 1920, 1080, false, 300, "level 6 allows 300 frames a second (fR = 1/300); 'frame_rate' is 301: "
                                     "no level fits"},
        {62, 3840, 2160, false, 300, "level 6.2 allows 300 frames a second"},
    };
    for (const auto& row : rows) {
        // High at one reference frame, with no rates, buffer or QPs, leaves the picture rate as
        // the one thing that can go wrong. The frame rate is missing on purpose and is added twice
        // below.
        Settings preset = {{"profile_id", 100},          {"level_id", row.level},
                           {"def_horizontal_size", row.width}, {"def_vertical_size", row.height},
                           {"interlace_mode", row.interlaced ? 1 : 0}, {"num_reference_frames", 1}};
        SCOPED_TRACE(std::to_string(row.level) + " " + std::to_string(row.width) + "x" + std::to_string(row.height));
        // Exactly at the cap nothing may be reported: 172 frames, or 344 fields, are still
        // allowed.
        EXPECT_EQ(Codes(CheckStreamRules(PresetOf(With(preset, {{"frame_rate", row.maxFrames}})), false)), "");
        // One frame more is two fields more when interlaced: 173 frames are 346 fields against
        // 344, which is the number the message of the level 3 row gives.
        std::vector<StreamFinding> past = CheckStreamRules(PresetOf(With(preset, {{"frame_rate", row.maxFrames + 1}})), false);
        // Stops the test if the finding is missing, since past[0] is read on the next line.
        ASSERT_EQ(Codes(past), "level-picture-rate");
        EXPECT_NE(past[0].message.find(row.past), std::string::npos) << past[0].message;
    }
}

// 7.4.2.2, 7.4.3: QP_Y from -6 * (bit depth - 8) to 51, QP'_Y from 0 to
// 51 + 6 * (bit depth - 8); a value is judged only outside both.
TEST(StreamRules, QpOutsideBothReadingsAtEachDepth) {
    // The last four rows give no bit depth. The range then follows from the greatest depth the
    // profile allows, so that a value is reported only if no allowed depth could make it valid: 8
    // bits in High, 10 in High 10 and High 4:2:2, and 14 when the profile is not known either.
    const struct {
        const char* name;
        Settings preset;
        // The low end comes from QP_Y and the high end from QP'_Y. At 14 bits the offset is 6 *
        // (14 - 8) = 36, so low is -36 and high is 51 + 36 = 87. A QP of 60 at that depth is no
        // QP_Y but is a valid QP'_Y, and so is not reported.
        long long low, high; // the widest range of the two readings
    } rows[] = {
        {"8 bits", {{"bit_depth_luma", 8}}, 0, 51},
        {"10 bits", {{"bit_depth_luma", 10}}, -12, 63},
        {"14 bits", {{"bit_depth_luma", 14}}, -36, 87},
        {"High, 8 bits by the profile", {{"profile_id", 100}}, 0, 51},
        {"High 10 without a depth: up to 10 bits", {{"profile_id", 110}}, -12, 63},
        {"High 4:2:2 without a depth: up to 10 bits", {{"profile_id", 122}}, -12, 63},
        {"no profile and no depth: up to 14 bits", {}, -36, 87},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both ends belong to the range, and the value next to each end lies outside it. At 10
        // bits these are -13, -12, 63 and 64.
        const struct {
            long long value;
            bool out;
        } steps[] = {{row.low - 1, true}, {row.low, false}, {row.high, false}, {row.high + 1, true}};
        for (const auto& step : steps) {
            std::vector<StreamFinding> found =
                CheckStreamRules(PresetOf(With(row.preset, {{"quant_pP", static_cast<double>(step.value)}})), false);
            // The preset holds at most a profile or a depth besides the QP, so a finding other
            // than "qp-range" would show here as well.
            EXPECT_EQ(Codes(found), step.out ? "qp-range" : "") << step.value;
            // At 8 bits the two readings have the same range, 0 to 51, and the message names just
            // that one, so its text is compared only where low is below 0. The test for an empty
            // list is needed because the expectation above does not stop the test when it fails.
            if (step.out && !found.empty() && row.low < 0) {
                // Only the high end varies in this text: QP_Y ends at 51 at every depth, while
                // QP'_Y ends at 63 for 10 bits and 87 for 14.
                EXPECT_NE(found[0].message.find("to 51 as QP_Y and from 0 to " + std::to_string(row.high) + " as QP'_Y"),
                          std::string::npos)
                    << found[0].message;
            }
        }
    }
}

// E.2.1: num_units_in_tick and time_scale above 0; a fixed frame rate is
// time_scale / (2 * num_units_in_tick) frames a second.
TEST(StreamRules, VuiTimingDeclaresTheFrameRate) {
    // Two ticks make a frame, so 60000/1001 declares 29.97 frames and 30000/1001 only 14.985. The
    // rows also bracket the tolerance: 50001 / 2000 = 25.0005 is one part in 50000 off and
    // reported, while 500001 / 20000 = 25.00005, one part in 500000, is accepted. So is 47.952
    // against 96000 / 2002 = 47.952048, about one part in a million. A stricter comparison would
    // turn such rounded rates into findings.
    const struct {
        const char* name;
        // 'fixed_frame_rate' matters in three ways: set to 0, the rates are not compared; set to 1
        // or left out, they are. If only one of 'num_units_in_tick' and 'time_scale' is set,
        // neither is judged, and two zeros count as no timing at all.
        Settings preset;
        // Empty for a preset that must give no finding; this matches what Codes returns for an
        // empty list.
        const char* code;
        // A part of the message, looked up anywhere in it; not used when the code is empty.
        const char* message;
    } rows[] = {
        {"29.97 as 60000/1001", {{"frame_rate", 29.970029970029973}, {"num_units_in_tick", 1001}, {"time_scale", 60000}}, "", ""},
        {"29.97 as 30000/1001", {{"frame_rate", 29.970029970029973}, {"num_units_in_tick", 1001}, {"time_scale", 30000}},
         "vui-frame-rate",
         "'time_scale' 30000 / (2 * 'num_units_in_tick' 1001) declares 14.985 frames a second; 'frame_rate' is 29.97"},
        {"the same without a fixed frame rate",
         {{"frame_rate", 29.970029970029973}, {"num_units_in_tick", 1001}, {"time_scale", 30000}, {"fixed_frame_rate", 0}},
         "", ""},
        {"the same with a fixed frame rate",
         {{"frame_rate", 29.970029970029973}, {"num_units_in_tick", 1001}, {"time_scale", 30000}, {"fixed_frame_rate", 1}},
         "vui-frame-rate", "declares 14.985"},
        {"25 as 50/1", {{"frame_rate", 25}, {"num_units_in_tick", 1}, {"time_scale", 50}}, "", ""},
        {"25 against 50001/1000, one part in 50000 off", {{"frame_rate", 25}, {"num_units_in_tick", 1000}, {"time_scale", 50001}},
         "vui-frame-rate", "declares 25.0005 frames a second; 'frame_rate' is 25"},
        {"25 against 500001/10000, one part in 500000 off",
         {{"frame_rate", 25}, {"num_units_in_tick", 10000}, {"time_scale", 500001}}, "", ""},
        {"47.952 written to three decimals", {{"frame_rate", 47.952}, {"num_units_in_tick", 1001}, {"time_scale", 96000}},
         "", ""},
        {"no timing", {{"frame_rate", 25}, {"num_units_in_tick", 0}, {"time_scale", 0}}, "", ""},
        {"a tick without a time scale", {{"frame_rate", 25}, {"num_units_in_tick", 1}, {"time_scale", 0}},
         "vui-timing-range",
         "'time_scale' is 0 while 'num_units_in_tick' is 1: num_units_in_tick and time_scale are each above 0"},
        {"a time scale without a tick", {{"num_units_in_tick", 0}, {"time_scale", 60000}}, "vui-timing-range",
         "'num_units_in_tick' is 0 while 'time_scale' is 60000"},
        {"a negative tick", {{"num_units_in_tick", -1}, {"time_scale", 60000}}, "vui-timing-range", "is -1"},
        {"only one of them set", {{"frame_rate", 25}, {"time_scale", 60000}}, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<StreamFinding> found = CheckStreamRules(PresetOf(row.preset), false);
        // No row expects more than one finding, so the whole list of codes is compared with a
        // single one. The assertion also ensures that a finding read below is the expected one.
        ASSERT_EQ(Codes(found), row.code);
        // Rows that expect nothing get here with an empty list, where found[0] must not be read.
        if (!found.empty()) {
            EXPECT_NE(found[0].message.find(row.message), std::string::npos) << found[0].message;
        }
    }
}

// Table A-1 as the standard prints it (level, MaxMBPS, MaxFS, MaxDpbMbs,
// MaxBR, MaxCPB), typed in again from the table rather than copied from the
// code, so that a slip in either shows.
TEST(StreamRules, LevelTableMatchesTableA1) {
    struct Row {
        const char* name;
        int idc;
        // MaxMBPS counts macroblocks a second, MaxFS and MaxDpbMbs count macroblocks, and MaxBR
        // and MaxCPB are in units that the factors of the profile turn into bits. The order is
        // that of the numbers in each row below, and since all five share a type, a swapped pair
        // would still compile.
        long long mbps, fs, dpb, br, cpb;
    };
    // The order is part of the test, as rows are compared with kH264Levels by index. It goes by
    // what a level allows, not by level_idc: 1b has idc 9 but follows level 1 with idc 10, because
    // its rates are higher. Sorting either table by idc breaks the match.
    const Row rows[] = {
        {"1", 10, 1485, 99, 396, 64, 175},
        {"1b", 9, 1485, 99, 396, 128, 350},
        {"1.1", 11, 3000, 396, 900, 192, 500},
        {"1.2", 12, 6000, 396, 2376, 384, 1000},
        {"1.3", 13, 11880, 396, 2376, 768, 2000},
        {"2", 20, 11880, 396, 2376, 2000, 2000},
        {"2.1", 21, 19800, 792, 4752, 4000, 4000},
        {"2.2", 22, 20250, 1620, 8100, 4000, 4000},
        {"3", 30, 40500, 1620, 8100, 10000, 10000},
        {"3.1", 31, 108000, 3600, 18000, 14000, 14000},
        {"3.2", 32, 216000, 5120, 20480, 20000, 20000},
        {"4", 40, 245760, 8192, 32768, 20000, 25000},
        {"4.1", 41, 245760, 8192, 32768, 50000, 62500},
        {"4.2", 42, 522240, 8704, 34816, 50000, 62500},
        {"5", 50, 589824, 22080, 110400, 135000, 135000},
        {"5.1", 51, 983040, 36864, 184320, 240000, 240000},
        {"5.2", 52, 2073600, 36864, 184320, 240000, 240000},
        {"6", 60, 4177920, 139264, 696320, 240000, 240000},
        {"6.1", 61, 8355840, 139264, 696320, 480000, 480000},
        {"6.2", 62, 16711680, 139264, 696320, 800000, 800000},
    };
    // Must hold before the loop, which runs to kH264LevelCount and reads rows at the same index: a
    // level added to the code but not here would otherwise read past the end of rows.
    ASSERT_EQ(kH264LevelCount, sizeof rows / sizeof rows[0]);
    // The index also serves the last check in the loop: 5 is level 2 and 13 is level 4.2, so the
    // rows between them, 2.1 to 4.1, are those with interlaced coding. A level inserted before 4.2
    // shifts these two numbers.
    for (size_t i = 0; i < kH264LevelCount; ++i) {
        const H264Level& l = kH264Levels[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(l.name, rows[i].name);
        EXPECT_EQ(l.levelIdc, rows[i].idc);
        EXPECT_EQ(l.maxMbps, rows[i].mbps);
        EXPECT_EQ(l.maxFs, rows[i].fs);
        EXPECT_EQ(l.maxDpbMbs, rows[i].dpb);
        EXPECT_EQ(l.maxBr, rows[i].br);
        EXPECT_EQ(l.maxCpb, rows[i].cpb);
        // Table A-4: frame_mbs_only_flag 1 up to level 2 and from 4.2 on.
        EXPECT_EQ(l.progressiveOnly, i <= 5 || i >= 13);
    }
}

// Table A-2 and A.3.1 i, j, typed in again: cpbBrVclFactor and
// cpbBrNalFactor of each profile.
TEST(StreamRules, ProfileFactorsMatchTableA2) {
    // In every row the NAL factor is 1.2 times the VCL factor, as 1250 and 1500 for High, which is
    // a quick test for a slip when a row is changed.
    const struct {
        int idc;
        int vcl, nal;
    } rows[] = {{44, 4000, 4800},  {66, 1000, 1200},  {77, 1000, 1200},  {88, 1000, 1200},
                {100, 1250, 1500}, {110, 3000, 3600}, {122, 4000, 4800}, {244, 4000, 4800}};
    // With eight different idcs here, equal counts and a successful lookup of each leave no room
    // for a profile in the code that this test does not know.
    ASSERT_EQ(kH264ProfileCount, sizeof rows / sizeof rows[0]);
    for (const auto& row : rows) {
        // Looked up by profile_idc, so unlike the levels the profiles may stand in any order in
        // their table.
        const H264Profile* p = FindH264Profile(row.idc);
        // A missing profile ends the test here instead of being read through a null pointer on the
        // next lines.
        ASSERT_NE(p, nullptr) << row.idc;
        EXPECT_EQ(p->cpbBrVclFactor, row.vcl) << row.idc;
        EXPECT_EQ(p->cpbBrNalFactor, row.nal) << row.idc;
    }
    // An unknown idc gives null rather than some default profile, so a caller has to test the
    // result before using it. The case with 'profile_id' 0 shows the outcome: one
    // "profile-unknown" finding, and the rules that need a profile are left out.
    EXPECT_EQ(FindH264Profile(0), nullptr);
    EXPECT_EQ(FindH264Profile(83), nullptr); // Scalable Baseline: Annex G, not A.2
}

// A.3.1 and A.3.2: level_idc 9 is 1b; the High profiles code 1b so, while
// Baseline, Main and Extended code it as 11 with constraint_set3_flag.
TEST(StreamRules, LevelIdc9Is1bAndOnlyTheHighProfilesCodeItSo) {
    // The lookup gets the idc and nothing else, so 11 can only mean 1.1 here: the
    // constraint_set3_flag that would make it 1b is not part of the question.
    EXPECT_STREQ(FindH264Level(9)->name, "1b");
    EXPECT_STREQ(FindH264Level(11)->name, "1.1");
    // One value below the table, one in the gap between 42 and 50, and one just past the last
    // entry, 62. A lookup that took the nearest level instead of an exact match would pass for
    // none of them.
    EXPECT_EQ(FindH264Level(0), nullptr);
    EXPECT_EQ(FindH264Level(45), nullptr);
    EXPECT_EQ(FindH264Level(63), nullptr);
    // For these three a 'level_id' of 9 is still judged by the limits of 1b, but gives
    // "level-1b-coding" as well. Together with the five idcs below they make up the whole profile
    // table.
    for (int idc : {66, 77, 88})
        EXPECT_FALSE(FindH264Profile(idc)->level1bAsIdc9) << idc;
    for (int idc : {44, 100, 110, 122, 244})
        EXPECT_TRUE(FindH264Profile(idc)->level1bAsIdc9) << idc;
}

// A preset of QCIF at 15 frames a second that asks a little more than level
// 1 allows fits 1b: in High written as level_id 9, in Main as level_idc 11
// with constraint_set3_flag, which no setting writes.
TEST(StreamRules, LowestLevelCanBe1bAndSaysHowTheProfileCodesIt) {
    // In High, level 1 allows 64 * 1250 = 80000 bits a second, so both 100000 and 90000 are too
    // much, while the buffer of 200000 stays below 175 * 1250 = 218750. Level 1b allows 128 * 1250
    // = 160000, enough for both rates, and so is the lowest that fits. Picture size and frame rate
    // lie exactly on the limits of level 1 and give no finding.
    Settings qcif = With(kBroadcast, {{"level_id", 10}, {"def_horizontal_size", 176}, {"def_vertical_size", 144},
                                      {"frame_rate", 15}, {"num_reference_frames", 1}, {"bit_rate", 100000},
                                      {"max_bit_rate", 90000}, {"bit_rate_buffer_size", 200000}});
    std::vector<StreamFinding> high = CheckStreamRules(PresetOf(qcif), false);
    // The order checked next follows from the rules: the bit rate is judged before the maximum bit
    // rate.
    ASSERT_EQ(high.size(), 2u);
    EXPECT_EQ(high[0].code, "level-bit-rate");
    EXPECT_EQ(high[1].code, "level-max-bit-rate");
    for (const StreamFinding& f : high)
        EXPECT_NE(f.message.find("the lowest level that fits is 1b (level_id 9)"), std::string::npos) << f.message;
    // The scaling matrix is switched off because Main has none and would report it as a fourth
    // finding. Main also has the smaller factor 1000, so the rates are now held against 64000.
    // Level 1b with 128000 bits a second and a buffer of 350000 still takes all three values.
    Settings main = With(qcif, {{"profile_id", 77}, {"seq_scaling_matrix_present_flag", 0}});
    std::vector<StreamFinding> m = CheckStreamRules(PresetOf(main), false);
    ASSERT_EQ(m.size(), 3u); // the buffer too: 200000 bits is above 1000 * 175
    // In Main the advice cannot simply be a 'level_id' to write: 9 is not how the profile codes
    // 1b, and 11 would be read as 1.1. The message therefore has to carry the longer explanation
    // in each of the findings.
    for (const StreamFinding& f : m)
        EXPECT_NE(f.message.find("the lowest level that fits is 1b (in the Main profile level_idc 11 with "
                                 "constraint_set3_flag, which no setting writes; level_id 11 is 1.1)"),
                  std::string::npos)
            << f.message;
}

// Every field at the ends of its 32-bit range (and the frame rate at the
// ends of a double's), alone and all at once: the rules neither overflow nor
// read out of bounds (the sanitizer builds run this too), and what they say
// names a known code.
TEST(StreamRules, ExtremeValuesAreJudgedWithoutOverflow) {
    // Besides the ends there are the values where rules change course: 0 as a possible divisor, 8
    // as the lowest bit depth, and 9 as the level_idc of 1b.
    const double ints[] = {-2147483648.0, -1, 0, 1, 8, 9, 2147483647.0};
    // The frame rate is the one field tested with fractions. Infinity, NaN and 1e308 fit no
    // integer type, and converting them to one is undefined in C++; NaN also makes every ordering
    // comparison false, so a check written as "above the limit" lets it through.
    const double rates[] = {-1e308, -0.0, 1e-308, 0.001, 1e9, 1e308, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    // There are no expected findings for such presets, only properties that hold for any of them:
    // a listed code and a message that is not empty. Both settings of assumeZero are run, since
    // true also brings in rules for fields the preset leaves unset.
    auto run = [](const StreamPreset& preset) {
        for (bool assumeZero : {false, true})
            for (const StreamFinding& f : CheckStreamRules(preset, assumeZero)) {
                EXPECT_TRUE(IsCheckCode(f.code.c_str())) << f.code;
                EXPECT_FALSE(f.message.empty());
            }
    };
    for (int field = 0; field < kStreamFieldCount; ++field) {
        // This field gets its own list because the others stay within the range of a 32-bit
        // integer.
        bool rate = field == kFrameRate;
        // The two lists differ in length, seven integers and eight rates, so the bound has to be
        // chosen together with the list or the last rate would be missed, or the integers read
        // past their end.
        for (size_t i = 0; i < (rate ? sizeof rates / sizeof rates[0] : sizeof ints / sizeof ints[0]); ++i) {
            // Built anew in each round, so one extreme value at a time meets otherwise ordinary
            // settings and a failure points to a single field.
            StreamPreset preset = PresetOf(kBroadcast);
            preset.value[field] = rate ? rates[i] : ints[i];
            // Needed for fields kBroadcast does not hold, such as 'time_scale': without the flag
            // the value just stored would not be judged.
            preset.set[field] = true;
            run(preset);
        }
    }
    // Here the extremes meet each other. A width and height of 2147483647 are 2^27 macroblocks
    // each, so the frame has 2^54, far beyond 32 bits, and the frame rate multiplies that again.
    // Rounding up by adding 15 before the division would already overflow a 32-bit integer.
    for (double v : ints) {
        StreamPreset preset;
        for (int field = 0; field < kStreamFieldCount; ++field) {
            // The frame rate stays at 1e308 for every v, so its product with a frame size of more
            // than a few macroblocks goes past the range of a double and becomes infinite.
            preset.value[field] = field == kFrameRate ? 1e308 : v;
            preset.set[field] = true;
        }
        run(preset);
    }
}

} // namespace
