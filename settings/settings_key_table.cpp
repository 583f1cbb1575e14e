#include "settings/settings_key_table.h"

#include "qv_config_avc_mfx.h"

#include <cstring>

// Several keys carry the names of H.264 syntax elements; they are moved as
// plain numbers like every other field. The two 8x8 scaling lists keep the
// "[16]" of their keys although each holds 64 elements.
constexpr SettingsKeyRow SettingsKeyTable[kSettingsKeyCount] = {
    {"profile_id", "int", 1, 0},
    {"level_id", "int", 1, 4},
    {"idr_interval", "int", 1, 8},
    {"reordering_delay", "int", 1, 12},
    {"use_b_slices", "int", 1, 16},
    {"interlace_mode", "int", 1, 20},
    {"def_horizontal_size", "int", 1, 24},
    {"def_vertical_size", "int", 1, 28},
    {"frame_rate", "dbl", 1, 32},
    {"num_reference_frames", "int", 1, 40},
    {"search_range", "int", 1, 44},
    {"rd_optimization", "int", 1, 48},
    {"max_l0_active", "int", 1, 52},
    {"max_l1_active", "int", 1, 56},
    {"quant_pI", "int", 1, 60},
    {"quant_pP", "int", 1, 64},
    {"quant_pB", "int", 1, 68},
    {"bit_rate_mode", "int", 1, 72},
    {"bit_rate_buffer_size", "int", 1, 76},
    {"bit_rate", "int", 1, 80},
    {"max_bit_rate", "int", 1, 84},
    {"inter_search_shape", "int", 1, 88},
    {"entropy_coding_mode", "int", 1, 92},
    {"use_hadamard_transform", "int", 1, 96},
    {"sar_width", "int", 1, 100},
    {"sar_height", "int", 1, 104},
    {"video_format", "int", 1, 108},
    {"video_full_range", "int", 1, 112},
    {"num_units_in_tick", "int", 1, 116},
    {"time_scale", "int", 1, 120},
    {"vbv_buffer_fullness", "int", 1, 124},
    {"vbv_buffer_fullness_trg", "int", 1, 128},
    {"vbv_buffer_units", "int", 1, 132},
    {"cpb_removal_delay", "int", 1, 136},
    {"bit_rate_scale", "int", 1, 152},
    {"cpb_size_scale", "int", 1, 156},
    {"max_frame_size", "int", 4, 160},
    {"hrd_maintain", "int", 1, 176},
    {"use_deblocking_filter", "int", 1, 256},
    {"deblocking_alphaC0_offset", "int", 1, 260},
    {"deblocking_beta_offset", "int", 1, 264},
    {"adaptive_deblocking", "int", 1, 268},
    {"video_type", "int", 1, 1804},
    {"video_pulldown_flag", "int", 1, 1808},
    {"stream_type", "int", 1, 2212},
    {"frame_mbs_mode", "int", 1, 2216},
    {"bit_depth_luma", "int", 1, 2244},
    {"bit_depth_chroma", "int", 1, 2248},
    {"chroma_format", "int", 1, 2252},
    {"vui_presentation", "int", 1, 2312},
    {"write_au_delimiters", "int", 1, 2316},
    {"write_seq_end_code", "int", 1, 2320},
    {"write_timestamps", "int", 1, 2324},
    {"timestamp_offset", "int", 1, 2328},
    {"drop_frame_timecode", "int", 1, 2332},
    {"write_single_sei_per_nalu", "int", 1, 2336},
    {"write_seq_par_set", "int", 1, 2340},
    {"write_pic_par_set", "int", 1, 2344},
    {"log2_max_poc", "int", 1, 2348},
    {"log2_max_frame_num", "int", 1, 2352},
    {"pic_order_cnt_type", "int", 1, 2356},
    {"pic_order_present_flag", "int", 1, 2360},
    {"fixed_frame_rate", "int", 1, 2364},
    {"frame_based_timing", "int", 1, 2368},
    {"vcsd_mode", "int", 1, 2836},
    {"vcsd_sensibility", "int", 1, 2840},
    {"slice_mode", "int", 1, 2844},
    {"slice_arg", "int", 1, 2848},
    {"b_slice_reference", "int", 1, 2852},
    {"b_slice_pyramid", "int", 1, 2856},
    {"cb_offset", "int", 1, 2860},
    {"cr_offset", "int", 1, 2864},
    {"me_subpel_mode", "int", 1, 2868},
    {"me_weighted_p_mode", "int", 1, 2872},
    {"me_weighted_b_mode", "int", 1, 2876},
    {"enable_fast_intra_decisions", "int", 1, 2880},
    {"enable_fast_inter_decisions", "int", 1, 2884},
    {"pic_ar_x", "int", 1, 2888},
    {"pic_ar_y", "int", 1, 2892},
    {"calc_quality", "int", 1, 2896},
    {"cpu_opt", "int", 1, 2900},
    {"num_threads", "int", 1, 2904},
    {"live_mode", "int", 1, 2908},
    {"buffering", "int", 1, 2912},
    {"min_quant", "int", 1, 2916},
    {"max_quant", "int", 1, 2920},
    {"max_slice_size", "int", 1, 2924},
    {"encoding_buffering", "int", 1, 2940},
    {"low_delay", "int", 1, 2944},
    {"air_mode", "int", 1, 2948},
    {"detach_thread", "int", 1, 2952},
    {"constrained_intra_pred", "int", 1, 2956},
    {"min_idr_interval", "int", 1, 4100},
    {"adaptive_b_frames", "int", 1, 4104},
    {"idr_frequency", "int", 1, 4108},
    {"field_order", "int", 1, 4112},
    {"fixed_i_position", "int", 1, 4116},
    {"isolated_gops", "int", 1, 4120},
    {"fast_multi_ref_me", "int", 1, 4316},
    {"fast_sub_block_me", "int", 1, 4320},
    {"allow_out_of_pic_mvs", "int", 1, 4324},
    {"constrained_ref_list", "int", 1, 4328},
    {"enable_intra_big", "int", 1, 4716},
    {"enable_intra_8x8", "int", 1, 4720},
    {"enable_intra_4x4", "int", 1, 4724},
    {"enable_intra_pcm", "int", 1, 4728},
    {"enable_inter_big", "int", 1, 4732},
    {"enable_inter_8x8", "int", 1, 4736},
    {"enable_inter_4x4", "int", 1, 4740},
    {"enable_inter_pcm", "int", 1, 4744},
    {"fast_rd_optimization", "int", 1, 5116},
    {"quant_mode", "int", 1, 5120},
    {"grain_mode", "int", 1, 5124},
    {"grain_opt_strength", "int", 1, 5128},
    {"adaptive_quant_strength", "int", 8, 5492},
    {"denoise_strength_y", "int", 1, 5524},
    {"denoise_strength_c", "int", 1, 5528},
    {"black_norm_level", "int", 1, 5532},
    {"aux_format_idc", "int", 1, 6048},
    {"bit_depth_aux", "int", 1, 6052},
    {"alpha_incr_flag", "int", 1, 6056},
    {"alpha_opaque_value", "int", 1, 6060},
    {"alpha_transparent_value", "int", 1, 6064},
    {"seq_scaling_matrix_present_flag", "int", 1, 6468},
    {"seq_scaling_list_present_flag", "int", 8, 6472},
    {"intra_y_4x4_scaling_list[16]", "byte", 16, 6504},
    {"intra_cb_4x4_scaling_list[16]", "byte", 16, 6520},
    {"intra_cr_4x4_scaling_list[16]", "byte", 16, 6536},
    {"inter_y_4x4_scaling_list[16]", "byte", 16, 6552},
    {"inter_cb_4x4_scaling_list[16]", "byte", 16, 6568},
    {"inter_cr_4x4_scaling_list[16]", "byte", 16, 6584},
    {"intra_y_8x8_scaling_list[16]", "byte", 64, 6600},
    {"inter_y_8x8_scaling_list[16]", "byte", 64, 6664},
};

// ---- Finding a key -----------------------------------------------------------
//
// Every key of the table has 7 to 31 characters. A key is looked up by its
// length and by 8-byte words: its first eight characters and its last eight
// (the two overlap below 16 characters; below 8 both are the key,
// zero-padded), and for a key longer than 16 and 24 the words at 8 and 16,
// so that the words compared cover every character. The table holds these
// words of each key as it writes them and with A to Z folded to a to z; the
// words of a key as the file writes it are compared as they are first (a
// file normally writes a key as the table does), and folded only when that
// fails.
//
// The index of the keys is a perfect hash, built and proved by the
// compiler: the slot of a key is a hash of its length, its first and last
// words and (above 16 characters) its word at 8, each with bit 5 of every
// byte cleared, which is all that tells a capital from its small letter, and
// no two keys of the table share a slot. So a key, in whatever case, can
// only be the row in its one slot: one slot is looked at, never a second.

namespace {

constexpr size_t kKeySlotBits = 10;
constexpr size_t kKeySlotCount = size_t{1} << kKeySlotBits; // 133 keys, none sharing a slot
constexpr size_t kLongestKey = 31;
constexpr uint64_t kOnes = 0x0101010101010101ull;

// Folds the capitals A to Z of eight bytes (as a little-endian word) to
// lower case; other bytes stay.
constexpr uint64_t FoldWord(uint64_t x) {
    uint64_t low = x & (0x7F * kOnes);
    uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
    uint64_t capital = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
    return x | (capital >> 2);
}

// The words of a key: first, last, and those at 8 and 16 (0 when the first
// and last words already cover them).
struct Words {
    uint64_t first;
    uint64_t last;
    uint64_t at8;
    uint64_t at16;
};

struct KeyWords {
    Words exact;  // as the table writes the key
    Words folded; // with A to Z folded
    uint32_t length;
};

// The little-endian word of count characters from text (count at most 8).
constexpr uint64_t WordOf(const char* text, size_t count) {
    uint64_t w = 0;
    for (size_t i = count; i-- > 0;)
        w = w << 8 | static_cast<unsigned char>(text[i]);
    return w;
}

constexpr size_t Length(const char* key) {
    size_t n = 0;
    while (key[n])
        ++n;
    return n;
}

constexpr Words Fold(Words w) {
    return Words{FoldWord(w.first), FoldWord(w.last), FoldWord(w.at8), FoldWord(w.at16)};
}

constexpr KeyWords WordsOf(const char* key) {
    size_t length = Length(key);
    KeyWords k{};
    k.length = static_cast<uint32_t>(length);
    k.exact.first = WordOf(key, length < 8 ? length : 8);
    k.exact.last = length < 8 ? k.exact.first : WordOf(key + length - 8, 8);
    if (length > 16)
        k.exact.at8 = WordOf(key + 8, 8);
    if (length > 24)
        k.exact.at16 = WordOf(key + 16, 8);
    k.folded = Fold(k.exact);
    return k;
}

// The slot by the words with the bit that tells a capital from its small
// letter cleared in every byte (at8: 0 for a key of up to 16 characters).
// The multipliers are ones under which the table's keys share no slot.
constexpr size_t SlotOf(uint64_t first, uint64_t last, uint64_t at8, size_t length) {
    constexpr uint64_t kCaseless = ~(0x20 * kOnes);
    uint64_t h = ((first & kCaseless) * 0xA766A3DA2CD63FF1ull) ^ ((last & kCaseless) * 0x0F5F9F619D527B29ull) ^
                 ((at8 & kCaseless) * 0x712CE06C0C0D9EA1ull) ^ (static_cast<uint64_t>(length) << 56);
    return static_cast<size_t>(h >> (64 - kKeySlotBits - 1)) & (kKeySlotCount - 1);
}

struct KeyIndex {
    KeyWords words[kSettingsKeyCount];
    int16_t row[kKeySlotCount];
    bool everyKeyFits;
    bool everyKeyInASlotOfItsOwn;
};

constexpr KeyIndex BuildKeyIndex() {
    KeyIndex index{};
    index.everyKeyFits = index.everyKeyInASlotOfItsOwn = true;
    for (size_t i = 0; i < kKeySlotCount; ++i)
        index.row[i] = -1;
    for (size_t r = 0; r < kSettingsKeyCount; ++r) {
        KeyWords k = WordsOf(SettingsKeyTable[r].key);
        index.words[r] = k;
        if (k.length == 0 || k.length > kLongestKey)
            index.everyKeyFits = false;
        size_t at = SlotOf(k.exact.first, k.exact.last, k.exact.at8, k.length);
        if (index.row[at] >= 0)
            index.everyKeyInASlotOfItsOwn = false;
        index.row[at] = static_cast<int16_t>(r);
    }
    return index;
}

constexpr KeyIndex kKeyIndex = BuildKeyIndex();

static_assert(kKeyIndex.everyKeyFits, "every key has 1 to 31 characters");
static_assert(kKeyIndex.everyKeyInASlotOfItsOwn,
              "two keys of the table share a slot: choose other multipliers in SlotOf");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read in the order WordOf builds them");

uint64_t LoadWord(const char* text) {
    uint64_t w;
    std::memcpy(&w, text, 8);
    return w;
}

// Whether a key of its row's length has the row's words, at8 being its word
// at 8 (read for a key above 16 characters): as the table writes them, or
// else with A to Z folded (out of line, so that the usual match pays for no
// folding).
bool SameExactWords(const char* key, size_t length, uint64_t first, uint64_t last, uint64_t at8, const Words& row) {
    return row.first == first && row.last == last && row.at8 == at8 &&
           (length <= 24 || row.at16 == LoadWord(key + 16));
}

__attribute__((noinline)) bool SameFoldedWords(const char* key, size_t length, uint64_t first, uint64_t last,
                                               uint64_t at8, const Words& row) {
    return row.first == FoldWord(first) && row.last == FoldWord(last) && row.at8 == FoldWord(at8) &&
           (length <= 24 || row.at16 == FoldWord(LoadWord(key + 16)));
}

} // namespace

int FindSettingsKey(const char* key, size_t length) {
    if (length - 1 >= kLongestKey)
        return -1; // empty, or longer than every key of the table
    // The words are read within the key: whole words where they lie, and a
    // key shorter than a word character by character.
    uint64_t first, last, at8 = 0;
    if (length >= 8) {
        first = LoadWord(key);
        last = LoadWord(key + length - 8);
        if (length > 16)
            at8 = LoadWord(key + 8);
    } else {
        first = last = WordOf(key, length);
    }
    int row = kKeyIndex.row[SlotOf(first, last, at8, length)];
    if (row < 0)
        return -1;
    const KeyWords& candidate = kKeyIndex.words[row];
    if (candidate.length != length)
        return -1;
    if (SameExactWords(key, length, first, last, at8, candidate.exact) ||
        SameFoldedWords(key, length, first, last, at8, candidate.folded))
        return row;
    return -1;
}

// ---- The public record layout agrees with the table ----------------------

namespace {

struct FieldLayout {
    size_t offset;
    size_t size;
};

#define QV_FIELD(member) {offsetof(EncoderSettings, member), sizeof(EncoderSettings::member)}
constexpr FieldLayout kRecordLayout[] = {
    QV_FIELD(profile_id),
    QV_FIELD(level_id),
    QV_FIELD(idr_interval),
    QV_FIELD(reordering_delay),
    QV_FIELD(use_b_slices),
    QV_FIELD(interlace_mode),
    QV_FIELD(def_horizontal_size),
    QV_FIELD(def_vertical_size),
    QV_FIELD(frame_rate),
    QV_FIELD(num_reference_frames),
    QV_FIELD(search_range),
    QV_FIELD(rd_optimization),
    QV_FIELD(max_l0_active),
    QV_FIELD(max_l1_active),
    QV_FIELD(quant_pI),
    QV_FIELD(quant_pP),
    QV_FIELD(quant_pB),
    QV_FIELD(bit_rate_mode),
    QV_FIELD(bit_rate_buffer_size),
    QV_FIELD(bit_rate),
    QV_FIELD(max_bit_rate),
    QV_FIELD(inter_search_shape),
    QV_FIELD(entropy_coding_mode),
    QV_FIELD(use_hadamard_transform),
    QV_FIELD(sar_width),
    QV_FIELD(sar_height),
    QV_FIELD(video_format),
    QV_FIELD(video_full_range),
    QV_FIELD(num_units_in_tick),
    QV_FIELD(time_scale),
    QV_FIELD(vbv_buffer_fullness),
    QV_FIELD(vbv_buffer_fullness_trg),
    QV_FIELD(vbv_buffer_units),
    QV_FIELD(cpb_removal_delay),
    QV_FIELD(bit_rate_scale),
    QV_FIELD(cpb_size_scale),
    QV_FIELD(max_frame_size),
    QV_FIELD(hrd_maintain),
    QV_FIELD(use_deblocking_filter),
    QV_FIELD(deblocking_alphaC0_offset),
    QV_FIELD(deblocking_beta_offset),
    QV_FIELD(adaptive_deblocking),
    QV_FIELD(video_type),
    QV_FIELD(video_pulldown_flag),
    QV_FIELD(stream_type),
    QV_FIELD(frame_mbs_mode),
    QV_FIELD(bit_depth_luma),
    QV_FIELD(bit_depth_chroma),
    QV_FIELD(chroma_format),
    QV_FIELD(vui_presentation),
    QV_FIELD(write_au_delimiters),
    QV_FIELD(write_seq_end_code),
    QV_FIELD(write_timestamps),
    QV_FIELD(timestamp_offset),
    QV_FIELD(drop_frame_timecode),
    QV_FIELD(write_single_sei_per_nalu),
    QV_FIELD(write_seq_par_set),
    QV_FIELD(write_pic_par_set),
    QV_FIELD(log2_max_poc),
    QV_FIELD(log2_max_frame_num),
    QV_FIELD(pic_order_cnt_type),
    QV_FIELD(pic_order_present_flag),
    QV_FIELD(fixed_frame_rate),
    QV_FIELD(frame_based_timing),
    QV_FIELD(vcsd_mode),
    QV_FIELD(vcsd_sensibility),
    QV_FIELD(slice_mode),
    QV_FIELD(slice_arg),
    QV_FIELD(b_slice_reference),
    QV_FIELD(b_slice_pyramid),
    QV_FIELD(cb_offset),
    QV_FIELD(cr_offset),
    QV_FIELD(me_subpel_mode),
    QV_FIELD(me_weighted_p_mode),
    QV_FIELD(me_weighted_b_mode),
    QV_FIELD(enable_fast_intra_decisions),
    QV_FIELD(enable_fast_inter_decisions),
    QV_FIELD(pic_ar_x),
    QV_FIELD(pic_ar_y),
    QV_FIELD(calc_quality),
    QV_FIELD(cpu_opt),
    QV_FIELD(num_threads),
    QV_FIELD(live_mode),
    QV_FIELD(buffering),
    QV_FIELD(min_quant),
    QV_FIELD(max_quant),
    QV_FIELD(max_slice_size),
    QV_FIELD(encoding_buffering),
    QV_FIELD(low_delay),
    QV_FIELD(air_mode),
    QV_FIELD(detach_thread),
    QV_FIELD(constrained_intra_pred),
    QV_FIELD(min_idr_interval),
    QV_FIELD(adaptive_b_frames),
    QV_FIELD(idr_frequency),
    QV_FIELD(field_order),
    QV_FIELD(fixed_i_position),
    QV_FIELD(isolated_gops),
    QV_FIELD(fast_multi_ref_me),
    QV_FIELD(fast_sub_block_me),
    QV_FIELD(allow_out_of_pic_mvs),
    QV_FIELD(constrained_ref_list),
    QV_FIELD(enable_intra_big),
    QV_FIELD(enable_intra_8x8),
    QV_FIELD(enable_intra_4x4),
    QV_FIELD(enable_intra_pcm),
    QV_FIELD(enable_inter_big),
    QV_FIELD(enable_inter_8x8),
    QV_FIELD(enable_inter_4x4),
    QV_FIELD(enable_inter_pcm),
    QV_FIELD(fast_rd_optimization),
    QV_FIELD(quant_mode),
    QV_FIELD(grain_mode),
    QV_FIELD(grain_opt_strength),
    QV_FIELD(adaptive_quant_strength),
    QV_FIELD(denoise_strength_y),
    QV_FIELD(denoise_strength_c),
    QV_FIELD(black_norm_level),
    QV_FIELD(aux_format_idc),
    QV_FIELD(bit_depth_aux),
    QV_FIELD(alpha_incr_flag),
    QV_FIELD(alpha_opaque_value),
    QV_FIELD(alpha_transparent_value),
    QV_FIELD(seq_scaling_matrix_present_flag),
    QV_FIELD(seq_scaling_list_present_flag),
    QV_FIELD(intra_y_4x4_scaling_list),
    QV_FIELD(intra_cb_4x4_scaling_list),
    QV_FIELD(intra_cr_4x4_scaling_list),
    QV_FIELD(inter_y_4x4_scaling_list),
    QV_FIELD(inter_cb_4x4_scaling_list),
    QV_FIELD(inter_cr_4x4_scaling_list),
    QV_FIELD(intra_y_8x8_scaling_list),
    QV_FIELD(inter_y_8x8_scaling_list),
};
#undef QV_FIELD

constexpr size_t ElementSize(const char* typeName) {
    return typeName[0] == 'd' ? 8 : typeName[0] == 'b' ? 1 : 4;
}

constexpr bool RecordMatchesTable() {
    if (sizeof kRecordLayout / sizeof kRecordLayout[0] != kSettingsKeyCount)
        return false;
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        if (kRecordLayout[i].offset != SettingsKeyTable[i].offset)
            return false;
        if (kRecordLayout[i].size != ElementSize(SettingsKeyTable[i].typeName) * static_cast<size_t>(SettingsKeyTable[i].elementCount))
            return false;
        if (i + 1 < kSettingsKeyCount && SettingsKeyTable[i].offset >= SettingsKeyTable[i + 1].offset)
            return false; // ascending offsets, no overlap
    }
    return true;
}

} // namespace

static_assert(RecordMatchesTable(), "EncoderSettings in the public header disagrees with the key table");
static_assert(sizeof(EncoderSettings) >= QV_ENCODER_SETTINGS_MIN_SIZE, "the record holds byte 6727");
