// The limits of ITU-T H.264 Annex A, row by row as the standard lists them,
// so that a reviewer can hold each row against its table.
#include "qvcfg/stream/h264_limits.h"

// Table A-1 (level limits), levels in the standard's order from lowest to
// highest. "progressive" is frame_mbs_only_flag of Table A-4 (Main and the
// High profiles) and Table A-5 (Extended), which agree: 1 for levels 1 to 2
// and from 4.2 on; Baseline is progressive at every level (A.2.1). "frames"
// and "fields" are 1 / fR of clause A.3, pictures a second: below level 6
// 172 frames or 2 * 172 fields (the same 172 frames a second), at levels 6
// to 6.2 300 pictures of either kind.
const H264Level kH264Levels[] = {
    // name  idc  MaxMBPS     MaxFS   MaxDpbMbs MaxBR   MaxCPB  progressive frames fields
    {"1",    10,      1485,     99,     396,     64,     175,   true,  172, 344, "Table A-1, Table A-4"},
    {"1b",    9,      1485,     99,     396,    128,     350,   true,  172, 344, "Table A-1, Table A-4, A.3.2"},
    {"1.1",  11,      3000,    396,     900,    192,     500,   true,  172, 344, "Table A-1, Table A-4"},
    {"1.2",  12,      6000,    396,    2376,    384,    1000,   true,  172, 344, "Table A-1, Table A-4"},
    {"1.3",  13,     11880,    396,    2376,    768,    2000,   true,  172, 344, "Table A-1, Table A-4"},
    {"2",    20,     11880,    396,    2376,   2000,    2000,   true,  172, 344, "Table A-1, Table A-4"},
    {"2.1",  21,     19800,    792,    4752,   4000,    4000,   false, 172, 344, "Table A-1, Table A-4"},
    {"2.2",  22,     20250,   1620,    8100,   4000,    4000,   false, 172, 344, "Table A-1, Table A-4"},
    {"3",    30,     40500,   1620,    8100,  10000,   10000,   false, 172, 344, "Table A-1, Table A-4"},
    {"3.1",  31,    108000,   3600,   18000,  14000,   14000,   false, 172, 344, "Table A-1, Table A-4"},
    {"3.2",  32,    216000,   5120,   20480,  20000,   20000,   false, 172, 344, "Table A-1, Table A-4"},
    {"4",    40,    245760,   8192,   32768,  20000,   25000,   false, 172, 344, "Table A-1, Table A-4"},
    {"4.1",  41,    245760,   8192,   32768,  50000,   62500,   false, 172, 344, "Table A-1, Table A-4"},
    {"4.2",  42,    522240,   8704,   34816,  50000,   62500,   true,  172, 344, "Table A-1, Table A-4"},
    {"5",    50,    589824,  22080,  110400, 135000,  135000,   true,  172, 344, "Table A-1, Table A-4"},
    {"5.1",  51,    983040,  36864,  184320, 240000,  240000,   true,  172, 344, "Table A-1, Table A-4"},
    {"5.2",  52,   2073600,  36864,  184320, 240000,  240000,   true,  172, 344, "Table A-1, Table A-4"},
    {"6",    60,   4177920, 139264,  696320, 240000,  240000,   true,  300, 300, "Table A-1, Table A-4, A.3 (fR)"},
    {"6.1",  61,   8355840, 139264,  696320, 480000,  480000,   true,  300, 300, "Table A-1, Table A-4, A.3 (fR)"},
    {"6.2",  62,  16711680, 139264,  696320, 800000,  800000,   true,  300, 300, "Table A-1, Table A-4, A.3 (fR)"},
};
const size_t kH264LevelCount = sizeof kH264Levels / sizeof kH264Levels[0];

namespace {

constexpr unsigned k420 = 1u << 1;
constexpr unsigned kMono = 1u << 0;
constexpr unsigned k422 = 1u << 2;
constexpr unsigned k444 = 1u << 3;

} // namespace

// Clause A.2 (profile constraints) and Table A-2 (cpbBrVclFactor and
// cpbBrNalFactor; the profiles of A.3.1 scale MaxBR and MaxCPB by 1000 for
// the VCL HRD, A.3.1 i, and by 1200 for the NAL HRD, A.3.1 j). Baseline,
// Main and Extended code no chroma_format_idc, bit depth, scaling matrix or
// second chroma QP offset: they are 4:2:0 at 8 bits, one chroma QP offset.
// The CAVLC 4:4:4 Intra profile keeps the High 4:4:4 Intra constraints
// (A.2.10: all pictures IDR, max_num_ref_frames 0) and adds CAVLC.
const H264Profile kH264Profiles[] = {
    // name                    idc  VCL   NAL   B      inter  CABAC  interl High   1b=9   depth chroma
    {"CAVLC 4:4:4 Intra",      44, 4000, 4800, false, false, false, true,  true,  true,  14, kMono | k420 | k422 | k444,
     "A.2.11, A.2.10, Table A-2"},
    {"Baseline",               66, 1000, 1200, false, true,  false, false, false, false,  8, k420,
     "A.2.1, A.3.1 i, A.3.1 j"},
    {"Main",                   77, 1000, 1200, true,  true,  true,  true,  false, false,  8, k420,
     "A.2.2, A.3.1 i, A.3.1 j"},
    {"Extended",               88, 1000, 1200, true,  true,  false, true,  false, false,  8, k420,
     "A.2.3, A.3.1 i, A.3.1 j"},
    {"High",                  100, 1250, 1500, true,  true,  true,  true,  true,  true,   8, kMono | k420,
     "A.2.4, Table A-2"},
    {"High 10",               110, 3000, 3600, true,  true,  true,  true,  true,  true,  10, kMono | k420,
     "A.2.5, Table A-2"},
    {"High 4:2:2",            122, 4000, 4800, true,  true,  true,  true,  true,  true,  10, kMono | k420 | k422,
     "A.2.6, Table A-2"},
    {"High 4:4:4 Predictive", 244, 4000, 4800, true,  true,  true,  true,  true,  true,  14, kMono | k420 | k422 | k444,
     "A.2.7, Table A-2"},
};
const size_t kH264ProfileCount = sizeof kH264Profiles / sizeof kH264Profiles[0];

const H264Level* FindH264Level(int levelIdc) {
    for (const H264Level& level : kH264Levels)
        if (level.levelIdc == levelIdc)
            return &level;
    return nullptr;
}

const H264Profile* FindH264Profile(int profileIdc) {
    for (const H264Profile& profile : kH264Profiles)
        if (profile.profileIdc == profileIdc)
            return &profile;
    return nullptr;
}
