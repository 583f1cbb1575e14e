// The H.264 limits that qvcfg check holds a preset against: the levels of
// Table A-1 and the profiles of clause A.2 with their bit-rate factors of
// Table A-2. Data only; stream_rules.cpp walks it.
#pragma once

#include <cstddef>

// One row of Table A-1, with the level's interlace limit of Tables
// and its picture-rate cap fR of clause A.3.
struct H264Level {
    const char* name;     // the level number as the standard writes it: "1b", "4.1"
    int levelIdc;         // level_idc coding it (1b: 9, as the profiles of A.3.2 code it)
    long long maxMbps;    // MaxMBPS, macroblocks a second
    long long maxFs;      // MaxFS, macroblocks a frame
    long long maxDpbMbs;  // MaxDpbMbs, macroblocks
    long long maxBr;      // MaxBR, in units of the profile's bit-rate factor
    long long maxCpb;     // MaxCPB, in units of the profile's bit-rate factor
    bool progressiveOnly; // frame_mbs_only_flag shall be 1 (Main and above, Extended)
    int maxFrameRate;     // 1 / fR for a frame picture: frames a second
    int maxFieldRate;     // 1 / fR for a field picture: fields a second
    const char* clause;
};

// One profile of clause A.2, by the features that its constraints allow.
struct H264Profile {
    const char* name;
    int profileIdc;
    int cpbBrVclFactor;      // Table A-2 (1000 for the profiles of A.3.1, A.3.1 i)
    int cpbBrNalFactor;      // Table A-2 (1200 for the profiles of A.3.1, A.3.1 j)
    bool bSlices;            // B slice types may be present
    bool interPrediction;    // P (and B) slices and reference frames; false: all pictures IDR
    bool cabac;              // entropy_coding_mode_flag may be 1
    bool interlaced;         // frame_mbs_only_flag may be 0
    bool highTools;          // the High profiles' SPS and PPS syntax: scaling matrices and
                             // second_chroma_qp_index_offset may be present
    bool level1bAsIdc9;      // level 1b is level_idc 9 (A.3.2), not 11 with constraint_set3_flag (A.3.1)
    int maxBitDepth;         // 8 + the largest bit_depth_luma_minus8 / bit_depth_chroma_minus8
    unsigned chromaFormats;  // bit n set: chroma_format_idc n allowed
    const char* clause;
};

extern const H264Level kH264Levels[];
extern const size_t kH264LevelCount;
extern const H264Profile kH264Profiles[];
extern const size_t kH264ProfileCount;

// The level that level_idc codes, or null: 9 is 1b (the High profiles code
// it so; in Baseline, Main and Extended 1b is 11 with constraint_set3_flag,
// a flag that the settings do not hold, so 11 is level 1.1 there).
const H264Level* FindH264Level(int levelIdc);

// The profile of a profile_idc, or null.
const H264Profile* FindH264Profile(int profileIdc);
