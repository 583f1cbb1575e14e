/*
 * Holds the list of finding codes, each with a one-line summary, and answers whether a given text
 * is one of them. The count is computed from the list and the lookup walks it from front to back,
 * so a new entry needs no other edit here. The fixes in check_fixes.cpp compare findings with some
 * codes as literal text: respelling bom, unknown-key, duplicate-key or outside-section here alone
 * would leave the two out of step.
 */
#include "qvcfg/check/check_codes.h"

#include <cstring>

// The groups are for the reader only: the lookup ignores them, and a finding's kind is kept in
// CheckFinding, not here. Two of the formulas with numbers: a MaxFS of 8192 gives sqrt(8 * 8192) =
// 256 macroblocks, so a frame may be 4096 samples wide; a time_scale of 50 with num_units_in_tick
// 1 gives 50 / (2 * 1) = 25 frames a second, as H.264 counts two ticks to a frame.
const CheckCode kCheckCodes[] = {
    // The file as a whole.
    {"no-section", "no [ZOD IZE Settings] section: nothing is loaded"},
    {"utf16", "UTF-16 text: the module loads nothing and a save leaves it alone"},
    {"zero-byte", "a zero byte: the module loads nothing and a save leaves it alone"},
    {"bom", "byte-order mark at the start: read as part of the first line"},
    {"long-line", "line longer than the module reads: never a key or a header"},
    // Section headers.
    {"indented-header", "white space before '[': not a section header"},
    {"section-name-blanks", "blanks inside a header's brackets are part of the name"},
    {"section-again", "[ZOD IZE Settings] given a second time"},
    // Key lines.
    {"indented-comment", "white space before '#': not read as a comment"},
    {"outside-section", "a known key outside [ZOD IZE Settings]: ignored"},
    {"unknown-key", "a key the module does not know"},
    {"duplicate-key", "a key given again: only the first is read"},
    // Values.
    {"no-value", "a key without a value"},
    {"bad-number", "not wholly a number of the key's type and range"},
    {"not-a-list", "an array key whose value is not a brace list"},
    {"text-after-list", "text after a list's '}': ignored"},
    {"too-many-elements", "more elements than the array holds: the rest ignored"},
    {"too-few-elements", "fewer elements than the array holds: the others keep the host's values"},
    // Suppression comments.
    {"bad-suppression", "a '# qvcfg: ignore=' comment names a code that check does not have"},
    // Stream findings (stream_rules.cpp): the H.264 stream that the values ask for.
    {"profile-unknown", "profile_id is no profile_idc of A.2: the profile and bit-rate rules are not applied"},
    {"level-unknown", "level_id is no level_idc of Table A-1: the level rules are not applied"},
    {"level-1b-coding", "level_id 9 in Baseline, Main or Extended, which code 1b as 11 with constraint_set3_flag"},
    {"level-frame-size", "the frame has more macroblocks than the level allows (MaxFS)"},
    {"level-width", "the width in macroblocks exceeds the level's sqrt(8 * MaxFS)"},
    {"level-height", "the height in macroblocks exceeds the level's sqrt(8 * MaxFS)"},
    {"level-macroblock-rate", "more macroblocks a second than the level allows (MaxMBPS)"},
    {"level-picture-rate", "more pictures a second than the level's fR allows (172 frames, 300 from level 6)"},
    {"level-reference-frames", "more reference frames than the level's decoded picture buffer holds"},
    {"level-interlaced", "interlaced coding at a level that allows progressive coding only"},
    {"level-bit-rate", "bit_rate above the level's MaxBR times the profile's VCL (or NAL) factor"},
    {"level-max-bit-rate", "max_bit_rate above the level's MaxBR times the profile's VCL (or NAL) factor"},
    {"level-buffer-size", "bit_rate_buffer_size above the level's MaxCPB times the profile's VCL (or NAL) factor"},
    {"profile-b-slices", "B slices in a profile without them (Baseline, CAVLC 4:4:4 Intra)"},
    {"profile-reference-frames", "reference frames in an intra profile (CAVLC 4:4:4 Intra)"},
    {"profile-cabac", "CABAC in a profile without it (Baseline, Extended, CAVLC 4:4:4 Intra)"},
    {"profile-interlaced", "interlaced coding in a profile without it (Baseline)"},
    {"profile-scaling-matrix", "scaling matrices below the High profiles"},
    {"profile-bit-depth", "more bits a sample than the profile allows"},
    {"profile-chroma-format", "a chroma format that the profile does not allow"},
    {"profile-chroma-qp-offsets", "cb_offset and cr_offset differ below the High profiles"},
    {"qp-range", "a QP outside the range of QP_Y and of QP'_Y at the bit depth"},
    {"qp-min-above-max", "min_quant above max_quant (a setting finding, not a stream one)"},
    {"chroma-qp-offset-range", "a chroma QP offset outside -12 to 12"},
    {"log2-range", "log2_max_frame_num or log2_max_poc outside 4 to 16"},
    {"poc-type-range", "pic_order_cnt_type outside 0 to 2"},
    {"poc-type-b-slices", "pic_order_cnt_type 2 (output in decoding order) with B frames"},
    {"video-format-range", "video_format outside 0 to 5"},
    {"sar-range", "sar_width or sar_height outside 0 to 65535"},
    {"sar-not-coprime", "sar_width and sar_height not relatively prime"},
    {"vui-timing-range", "num_units_in_tick or time_scale not above 0 while the other is set"},
    {"vui-frame-rate", "time_scale / (2 * num_units_in_tick) is not frame_rate"},
    // The file could not be checked (exit code 2).
    {"unreadable", "the file could not be read: missing, a folder, a FIFO, a device, no permission"},
    {"not-settings-file", "the name does not end in .cfg or .ini"},
};

// Computed beside the table because the header declares the array without a bound, so sizeof works
// only after the initializer. Both constants get external linkage from the header's extern
// declarations; without that include they would be local to this source.
const size_t kCheckCodeCount = sizeof kCheckCodes / sizeof kCheckCodes[0];

// The match is exact and minds case: "bom" is found, "BOM" and "bo" are not, and an empty text
// matches no entry. code must be a zero-terminated string and not null, as strcmp reads it
// unchecked.
bool IsCheckCode(const char* code) {
    // The characters are compared, since == on two char pointers would compare addresses.
    for (size_t i = 0; i < kCheckCodeCount; ++i)
        if (std::strcmp(kCheckCodes[i].code, code) == 0)
            return true;
    return false;
}
