/*
 * Builds two texts about a setting: its type with the form its value must have, and what the
 * stream rules take that value to be. The first is put together from the key table's row, with
 * ExpectedForm wording the accepted values; the second is looked up in a fixed table that pairs
 * stream fields with phrases. Neither changes any state, so they can be called in any order.
 */
#include "qvcfg/lsp/lsp_key_notes.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/stream/stream_rules.h"

#include "config/ascii.h"

namespace {

// The reading of each field of the stream rules, in StreamField order, as
// README states it ("How the fields are read is our assumption").
struct FieldReading {
    StreamField field;
    const char* reading;
};

const FieldReading kFieldReadings[] = {
    {kProfileId, "holds the profile_idc (44, 66, 77, 88, 100, 110, 122, 244)"},
    {kLevelId, "holds the level_idc (41 for level 4.1, 9 for level 1b)"},
    {kWidth, "the frame's width in pixels"},
    {kHeight, "the frame's height in pixels"},
    {kFrameRate, "frames a second"},
    {kInterlaceMode, "above 0 is interlaced coding"},
    {kReferenceFrames, "holds max_num_ref_frames"},
    {kBitRate, "bits a second"},
    {kMaxBitRate, "bits a second"},
    {kBufferSize, "bits"},
    {kBSlices, "above 0 is B frames between their references"},
    {kEntropyCoding, "1 is CABAC"},
    {kScalingMatrix, "1 is scaling matrices"},
    {kBitDepthLuma, "the luma bit depth"},
    {kBitDepthChroma, "the chroma bit depth"},
    {kChromaFormat, "holds the chroma_format_idc"},
    {kQuantI, "a QP"},
    {kQuantP, "a QP"},
    {kQuantB, "a QP"},
    {kMinQuant, "a QP"},
    {kMaxQuant, "a QP"},
    {kCbOffset, "holds chroma_qp_index_offset (-12 to 12)"},
    {kCrOffset, "holds second_chroma_qp_index_offset (-12 to 12)"},
    {kLog2MaxFrameNum, "the log2 value itself (4 to 16)"},
    {kLog2MaxPoc, "the log2 value itself (4 to 16)"},
    {kPicOrderCntType, "holds pic_order_cnt_type (0 to 2)"},
    {kVideoFormat, "holds video_format (0 to 5)"},
    {kSarWidth, "holds sar_width (0 to 65535)"},
    {kSarHeight, "holds sar_height (0 to 65535)"},
    {kBitRateMode, "0 is constant quantisers"},
    {kNumUnitsInTick, "holds the VUI's num_units_in_tick"},
    {kTimeScale, "holds the VUI's time_scale"},
    {kFixedFrameRate, "holds the VUI's fixed_frame_rate_flag"},
};
// A change in the number of stream fields without a matching change in the rows stops the build.
static_assert(sizeof kFieldReadings / sizeof kFieldReadings[0] == kStreamFieldCount, "one reading a field");

} // namespace

// A row with one element gives "int: " and the form; one with 4 gives "int[4]: 4 elements, each "
// and the form of a single element.
std::string KeyDetail(const SettingsKeyRow& row) {
    std::string detail = row.typeName;
    if (row.elementCount == 1)
        return detail + ": " + ExpectedForm(row, true);
    return detail + "[" + std::to_string(row.elementCount) + "]: " + std::to_string(row.elementCount) +
           " elements, each " + ExpectedForm(row, true);
}

const char* KeyStreamReading(const SettingsKeyRow& row) {
    // The match is by key name and not by table position, so the order of the rows has no effect
    // on the result.
    for (const FieldReading& f : kFieldReadings)
        if (EqualIgnoringAsciiCase(StreamFieldKey(f.field), row.key))
            return f.reading;
    return "";
}
