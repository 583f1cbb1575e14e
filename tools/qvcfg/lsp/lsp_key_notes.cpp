#include "qvcfg/lsp/lsp_key_notes.h"
#include "qvcfg/setting_values.h"
#include "qvcfg/stream_rules.h"

#include "config/ascii.h"

namespace {

// The reading of each field of the stream rules, in StreamField order, as
// README states it ("How the fields are read is our assumption").
struct FieldReading {
    StreamField field;
    const char* reading;
};

const FieldReading kFieldReadings[] = {
    {kProfileId, "holds the profile_idc (66, 77, 88, 100, 110, 122, 244)"}, // profile_id
    {kLevelId, "holds the level_idc (41 for level 4.1; 9 is level 1b in the High profiles)"}, // level_id
    {kWidth, "the frame's width in pixels"}, // def_horizontal_size
    {kHeight, "the frame's height in pixels"}, // def_vertical_size
    {kFrameRate, "frames a second"}, // frame_rate
    {kInterlaceMode, "above 0 is interlaced coding"}, // interlace_mode
    {kReferenceFrames, "the number of reference frames"}, // num_reference_frames
    {kBitRate, "bits a second"}, // bit_rate
    {kMaxBitRate, "bits a second"}, // max_bit_rate
    {kBufferSize, "bits"}, // bit_rate_buffer_size
    {kBSlices, "above 0 is B slices"}, // use_b_slices
    {kEntropyCoding, "1 is CABAC"}, // entropy_coding_mode
    {kScalingMatrix, "1 is scaling matrices"}, // seq_scaling_matrix_present_flag
    {kBitDepthLuma, "the luma bit depth"}, // bit_depth_luma
    {kBitDepthChroma, "the chroma bit depth"}, // bit_depth_chroma
    {kChromaFormat, "holds the chroma_format_idc"}, // chroma_format
    {kQuantI, "a QP (0 to 51, lower by 6 for each luma bit above 8)"}, // quant_pI
    {kQuantP, "a QP"}, // quant_pP
    {kQuantB, "a QP"}, // quant_pB
    {kMinQuant, "a QP"}, // min_quant
    {kMaxQuant, "a QP"}, // max_quant
    {kCbOffset, "a chroma QP offset"}, // cb_offset
    {kCrOffset, "a chroma QP offset"}, // cr_offset
    {kLog2MaxFrameNum, "the log2 value itself"}, // log2_max_frame_num
    {kLog2MaxPoc, "the log2 value itself"}, // log2_max_poc
    {kPicOrderCntType, "holds pic_order_cnt_type (0 to 2)"}, // pic_order_cnt_type
    {kVideoFormat, "holds video_format (0 to 5)"}, // video_format
    {kSarWidth, "holds sar_width (0 to 65535; 0 together with sar_height)"}, // sar_width
    {kSarHeight, "holds sar_height (0 to 65535; 0 together with sar_width)"}, // sar_height
};
static_assert(sizeof kFieldReadings / sizeof kFieldReadings[0] == kStreamFieldCount, "one reading a field");

} // namespace

std::string KeyDetail(const SettingsKeyRow& row) {
    std::string detail = row.typeName;
    if (row.elementCount == 1)
        return detail + ": " + ExpectedForm(row, true);
    return detail + "[" + std::to_string(row.elementCount) + "]: " + std::to_string(row.elementCount) +
           " elements, each " + ExpectedForm(row, true);
}

const char* KeyStreamReading(const SettingsKeyRow& row) {
    for (const FieldReading& f : kFieldReadings)
        if (EqualIgnoringAsciiCase(StreamFieldKey(f.field), row.key))
            return f.reading;
    return "";
}
