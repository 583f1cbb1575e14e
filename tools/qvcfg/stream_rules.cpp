// The stream rules as three tables, walked in order: the level limits of
// Table A-1, the profile constraints of clause A.2 and the value ranges of
// the syntax elements that the settings are named after. Each row names the
// clause it comes from.
#include "qvcfg/stream_rules.h"
#include "qvcfg/h264_limits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

// This text tells users what Reading, ReadDemand and the low and high bounds in kProfileRules do,
// so a change to how a setting is read or when a rule keeps silent needs a change here too.
const char kStreamReadingHelp[] =
    "Stream findings read the settings as the H.264 syntax elements they are\n"
    "named after: profile_id is the profile_idc (66, 77, 88, 100, 110, 122,\n"
    "244), level_id the level_idc (41 for level 4.1, 9 for 1b in the High\n"
    "profiles), def_horizontal_size and def_vertical_size the picture in luma\n"
    "samples, frame_rate frames a second, interlace_mode 0 progressive and\n"
    "above 0 interlaced (field or frame/field) coding, use_b_slices above 0 B\n"
    "slices, entropy_coding_mode 1 CABAC, seq_scaling_matrix_present_flag 1\n"
    "scaling matrices, chroma_format the chroma_format_idc, bit_depth_* bits a\n"
    "sample, bit_rate and max_bit_rate bits a second, bit_rate_buffer_size\n"
    "bits, quant_p*, min_quant and max_quant QPs, cb_offset and cr_offset\n"
    "chroma QP offsets, log2_max_frame_num and log2_max_poc the log2 values\n"
    "themselves. A value that this reading does not allow (a profile_id that\n"
    "is no profile_idc, a size or frame rate of 0, ...) silences the rules\n"
    "that need it. So does a setting that the file does not set, unless\n"
    "--assume-zero judges it as the 0 of a zeroed record. Bit rates and buffer\n"
    "sizes are held against the NAL limits (the larger), so that a finding\n"
    "holds whichever limits the encoder's rate control keeps.\n";

namespace {

// Indexed by StreamField, so the order has to follow that enum exactly. A list that is too short
// still compiles and leaves null pointers at the end, which Key would then turn into a string.
const char* const kFieldKeys[kStreamFieldCount] = {
    "profile_id", "level_id", "def_horizontal_size", "def_vertical_size", "frame_rate",
    "interlace_mode", "num_reference_frames", "bit_rate", "max_bit_rate", "bit_rate_buffer_size",
    "use_b_slices", "entropy_coding_mode", "seq_scaling_matrix_present_flag", "bit_depth_luma",
    "bit_depth_chroma", "chroma_format", "quant_pI", "quant_pP", "quant_pB", "min_quant", "max_quant",
    "cb_offset", "cr_offset", "log2_max_frame_num", "log2_max_poc", "pic_order_cnt_type", "video_format",
    "sar_width", "sar_height",
};

// The values a rule may judge: set by the file, or zero when asked to assume
// so. The settings other than frame_rate are 32-bit integers.
class Reading {
public:
    // Holds the preset by reference, so a Reading must not outlive the preset it was made from.
    Reading(const StreamPreset& preset, bool assumeZero) : preset_(preset), assumeZero_(assumeZero) {}

    bool Known(StreamField f) const { return preset_.set[f] || assumeZero_; }
    // Gives 0 for an unset field whether or not zeros are assumed, so the result alone cannot tell
    // an unset field from a real 0. Callers ask Known or Within first.
    double Real(StreamField f) const { return preset_.set[f] ? preset_.value[f] : 0.0; }
    long long Int(StreamField f) const {
        double v = Real(f);
        // Converting a double that does not fit is undefined, so the size is tested first; 9e18
        // lies just below the largest long long, and a comparison with NaN is false. The cast
        // drops the fraction, 29.97 becoming 29, which is why the frame rate is read through Real.
        return std::fabs(v) < 9e18 ? static_cast<long long>(v) : 0; // NaN and beyond: no integer
    }
    // Known and within [low, high].
    bool Within(StreamField f, long long low, long long high) const {
        return Known(f) && Int(f) >= low && Int(f) <= high;
    }

private:
    const StreamPreset& preset_;
    bool assumeZero_;
};

std::string Key(StreamField f) {
    return std::string("'") + kFieldKeys[f] + "'";
}

std::string Num(long long n) {
    return std::to_string(n);
}

// A number as people write it, with up to decimals decimals and without the
// locale: 59.94, 25, 23.976, 489111.
std::string Decimal(double value, int decimals) {
    // The largest double has 309 digits before the point, so the buffer has room for it with a
    // sign, the point and the few decimals that callers ask for.
    char text[400];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // Should the fixed form not fit, the shortest form that reads back as the same value is
    // written instead.
    if (r.ec != std::errc())
        r = std::to_chars(text, text + sizeof text, value);
    std::string out(text, r.ptr);
    // Zeros are stripped only behind a point, since 100 written with no decimals must not shrink
    // to 1. With three decimals 29.970 becomes 29.97, and 25.000 loses its zeros and then its
    // point.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out;
}

// The largest r with r * r <= n, for an n that is not negative. The root in double may round to a
// neighbour of the right integer, so the two loops step it down or up until it is exact.
long long IntegerSquareRoot(long long n) {
    long long r = static_cast<long long>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// ---- Level limits (Table A-1; A.3.1 e-j, A.3.2 c-f, A.3.3 d, g, h) --------

// What the preset asks of a level, each part only where the rules may judge it.
struct Demand {
    // May be null when the profile is not known. The bits below then stay 0, which keeps the rules
    // that read the profile from running.
    const H264Profile* profile = nullptr;
    // The sizes below mean something only when this is true, and then frameMbs is at least 1. The
    // rate and references parts are filled only when it is true as well.
    bool geometry = false; // picture size and coding known
    long long width = 0, height = 0, widthMbs = 0, heightMbs = 0, frameMbs = 0;
    bool interlaced = false;
    bool interlaceKnown = false;
    bool rate = false;
    double frameRate = 0.0, mbps = 0.0;
    bool references = false;
    long long referenceFrames = 0;
    long long bits[3] = {}; // bit_rate, max_bit_rate, bit_rate_buffer_size; 0: not judged
};

// Fills the parts in order of dependence: interlacing decides the height in macroblocks, and the
// picture size is needed for the macroblock rate and for the number of reference frames. An
// unknown setting therefore also switches off the parts that build on it.
Demand ReadDemand(const Reading& r, const H264Profile* profile) {
    Demand d;
    d.profile = profile;
    d.interlaceKnown = r.Within(kInterlaceMode, 0, INT32_MAX);
    d.interlaced = d.interlaceKnown && r.Int(kInterlaceMode) > 0;
    if (d.interlaceKnown && r.Within(kWidth, 1, INT32_MAX) && r.Within(kHeight, 1, INT32_MAX)) {
        d.geometry = true;
        d.width = r.Int(kWidth);
        d.height = r.Int(kHeight);
        // A partly covered macroblock counts as a whole one, so sizes round up. A height of 720
        // gives 45 rows when progressive, but 2 * ((720 + 31) / 32) = 46 when interlaced.
        d.widthMbs = (d.width + 15) / 16;
        // Interlaced coding codes the picture as two fields (or macroblock
        // pairs), so the frame is a whole number of 32-line map units:
        // FrameHeightInMbs = (2 - frame_mbs_only_flag) * PicHeightInMapUnits (7.4.2.1.1).
        d.heightMbs = d.interlaced ? 2 * ((d.height + 31) / 32) : (d.height + 15) / 16;
        // With both sizes at most INT32_MAX neither count exceeds 2^27, so this product and the
        // squares in the level rules fit a long long.
        d.frameMbs = d.widthMbs * d.heightMbs;
    }
    double rate = r.Real(kFrameRate);
    // Infinity and NaN would make the macroblock rate meaningless, so only a finite rate above 0
    // counts. For 1920x1080 at 30 the rate is 120 * 68 * 30 = 244800 macroblocks a second.
    if (d.geometry && r.Known(kFrameRate) && std::isfinite(rate) && rate > 0.0) {
        d.rate = true;
        d.frameRate = rate;
        d.mbps = static_cast<double>(d.frameMbs) * rate;
    }
    // Geometry is required because MaxDpbFrames divides by frameMbs. Zero reference frames is a
    // valid demand, unlike a size of 0.
    if (d.geometry && r.Within(kReferenceFrames, 0, INT32_MAX)) {
        d.references = true;
        d.referenceFrames = r.Int(kReferenceFrames);
    }
    // The order fixes the indexes into bits that HasBitRate, HasMaxBitRate, HasBufferSize and
    // their rules use. The values start at 1 because 0 marks an entry that is not judged, and a
    // profile is needed because its factor scales the limits.
    const StreamField bitFields[3] = {kBitRate, kMaxBitRate, kBufferSize};
    for (int i = 0; i < 3; ++i)
        if (profile && r.Within(bitFields[i], 1, INT32_MAX))
            d.bits[i] = r.Int(bitFields[i]);
    return d;
}

std::string Picture(const Demand& d) {
    return Num(d.width) + "x" + Num(d.height) + (d.interlaced ? " interlaced" : "");
}

// How many whole frames of this size the level's picture buffer holds, at most 16. With a
// maxDpbMbs of 32768 and frames of 8160 macroblocks that is 4. The caller must have checked
// HasReferences, which implies a frameMbs above 0.
long long MaxDpbFrames(const Demand& d, const H264Level& l) {
    long long frames = l.maxDpbMbs / d.frameMbs;
    return frames < 16 ? frames : 16;
}

// One limit of a level. Call applies first: fits and excess read parts of the Demand, and some of
// them the profile, that are valid only when applies returned true. The text from excess is meant
// for a demand that fits has turned down.
struct LevelRule {
    const char* code;
    StreamField field;  // the setting the finding points at
    const char* clause; // for the Baseline, Main and Extended profiles / for the High profiles
    bool (*applies)(const Demand&);
    bool (*fits)(const Demand&, const H264Level&);
    std::string (*excess)(const Demand&, const H264Level&);
};

bool HasGeometry(const Demand& d) { return d.geometry; }
bool HasRate(const Demand& d) { return d.rate; }
bool HasReferences(const Demand& d) { return d.references; }
// Needs no picture size, so the interlacing rule can report even when width or height is unknown.
bool IsInterlaced(const Demand& d) { return d.interlaced; }
// For this and the next two tests, a value above 0 also proves that the profile is not null,
// because ReadDemand fills bits only with a profile. RateLimit, BufferLimit and InProfile rely on
// that.
bool HasBitRate(const Demand& d) { return d.bits[0] > 0; }
bool HasMaxBitRate(const Demand& d) { return d.bits[1] > 0; }
bool HasBufferSize(const Demand& d) { return d.bits[2] > 0; }

// The level's figure is in units that the profile's factor turns into bits a second: a maxBr of
// 50000 with a factor of 1500 gives 75000000.
long long RateLimit(const Demand& d, const H264Level& l) { return l.maxBr * d.profile->cpbBrNalFactor; }
long long BufferLimit(const Demand& d, const H264Level& l) { return l.maxCpb * d.profile->cpbBrNalFactor; }

std::string InProfile(const Demand& d) {
    return std::string(" in the ") + d.profile->name + " profile";
}

// Findings come out in the order of these rows. The same rows serve to judge the preset's own
// level and to search for a lower or higher one that fits, so a new row takes part in both.
const LevelRule kLevelRules[] = {
    {"level-frame-size", kWidth, "A.3.1 e / A.3.2 c", HasGeometry,
     [](const Demand& d, const H264Level& l) { return d.frameMbs <= l.maxFs; },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows frames of " + Num(l.maxFs) + " macroblocks; " +
                Picture(d) + " is " + Num(d.frameMbs);
     }},
    {"level-width", kWidth, "A.3.1 f / A.3.2 d", HasGeometry,
     [](const Demand& d, const H264Level& l) { return d.widthMbs * d.widthMbs <= 8 * l.maxFs; },
     [](const Demand& d, const H264Level& l) {
         // The test compares squares, so it needs no root; the root is taken only for the message,
         // and rounding it down names the same limit. With a maxFs of 1620, 8 * 1620 is 12960 and
         // the root 113: a width of 113 passes (12769) and 114 fails (12996).
         return "level " + std::string(l.name) + " allows a width of " + Num(IntegerSquareRoot(8 * l.maxFs)) +
                " macroblocks; " + Num(d.width) + " is " + Num(d.widthMbs);
     }},
    {"level-height", kHeight, "A.3.1 g / A.3.2 e", HasGeometry,
     [](const Demand& d, const H264Level& l) { return d.heightMbs * d.heightMbs <= 8 * l.maxFs; },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows a height of " + Num(IntegerSquareRoot(8 * l.maxFs)) +
                " macroblocks; " + Num(d.height) + (d.interlaced ? " interlaced" : "") + " is " + Num(d.heightMbs);
     }},
    // A frame rate that the module stores as an exact 30000/1001 may land a
    // hair above a limit that the rate meets exactly.
    {"level-macroblock-rate", kFrameRate, "A.3.1 a / A.3.2 a", HasRate,
     [](const Demand& d, const H264Level& l) { return d.mbps <= static_cast<double>(l.maxMbps) * (1.0 + 1e-9); },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows " + Num(l.maxMbps) + " macroblocks a second; " +
                Picture(d) + " at " + Decimal(d.frameRate, 3) + " frames a second is " + Decimal(d.mbps, 0);
     }},
    // num_ref_frames <= max_dec_frame_buffering <= MaxDpbFrames (7.4.2.1.1, E.2.1).
    {"level-reference-frames", kReferenceFrames, "A.3.1 h / A.3.2 f", HasReferences,
     [](const Demand& d, const H264Level& l) { return d.referenceFrames <= MaxDpbFrames(d, l); },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " holds " + Num(MaxDpbFrames(d, l)) + " reference frames of " +
                Picture(d) + "; 'num_reference_frames' is " + Num(d.referenceFrames);
     }},
    {"level-interlaced", kInterlaceMode, "A.3.3 d, Tables A-4 and A-5", IsInterlaced,
     [](const Demand&, const H264Level& l) { return !l.progressiveOnly; },
     [](const Demand&, const H264Level& l) {
         return "level " + std::string(l.name) + " allows no interlaced coding (levels 2.1 to 4.1 do)";
     }},
    {"level-bit-rate", kBitRate, "A.3.1 j / A.3.3 h", HasBitRate,
     [](const Demand& d, const H264Level& l) { return d.bits[0] <= RateLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows " + Num(RateLimit(d, l)) + " bits a second" +
                InProfile(d) + "; 'bit_rate' is " + Num(d.bits[0]);
     }},
    {"level-max-bit-rate", kMaxBitRate, "A.3.1 j / A.3.3 h", HasMaxBitRate,
     [](const Demand& d, const H264Level& l) { return d.bits[1] <= RateLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows " + Num(RateLimit(d, l)) + " bits a second" +
                InProfile(d) + "; 'max_bit_rate' is " + Num(d.bits[1]);
     }},
    {"level-buffer-size", kBufferSize, "A.3.1 j / A.3.3 h", HasBufferSize,
     [](const Demand& d, const H264Level& l) { return d.bits[2] <= BufferLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return "level " + std::string(l.name) + " allows a buffer of " + Num(BufferLimit(d, l)) + " bits" +
                InProfile(d) + "; 'bit_rate_buffer_size' is " + Num(d.bits[2]);
     }},
};

// Rules that do not apply are skipped, so an unknown setting never rules a level out, and a demand
// with nothing known fits any level.
bool LevelFits(const Demand& d, const H264Level& level) {
    for (const LevelRule& rule : kLevelRules)
        if (rule.applies(d) && !rule.fits(d, level))
            return false;
    return true;
}

// The lowest level (in Table A-1's order) that every judged limit fits; 1b
// only where level_idc can code it.
std::string LowestFittingLevel(const Demand& d) {
    for (size_t i = 0; i < kH264LevelCount; ++i) {
        const H264Level& level = kH264Levels[i];
        // Compares addresses, since the lookup has to lead back to this very row. Otherwise the
        // level_id suggested to the user would be read as a different level by CheckLevel.
        if (FindH264Level(level.levelIdc, d.profile) == &level && LevelFits(d, level))
            return "the lowest level that fits is " + std::string(level.name) + " (level_id " +
                   Num(level.levelIdc) + ")";
    }
    return "no level fits";
}

// The profile may be null. The picture size, macroblock rate, reference frame and interlacing
// rules still run then, and only the bit rate and buffer rules drop out.
void CheckLevel(const Reading& r, const H264Profile* profile, std::vector<StreamFinding>* out) {
    if (!r.Within(kLevelId, 0, 255))
        return;
    // An id that names no level ends the check without a finding, in keeping with the help text.
    const H264Level* level = FindH264Level(static_cast<int>(r.Int(kLevelId)), profile);
    if (!level)
        return;
    Demand d = ReadDemand(r, profile);
    // Worked out at the first broken limit and then reused, since it depends on the demand and not
    // on the rule. LowestFittingLevel never returns an empty string, so empty can stand for not
    // worked out yet.
    std::string fitting;
    for (const LevelRule& rule : kLevelRules) {
        if (!rule.applies(d) || rule.fits(d, *level))
            continue;
        if (fitting.empty())
            fitting = LowestFittingLevel(d);
        out->push_back({rule.code, kFieldKeys[rule.field], rule.excess(d, *level) + ": " + fitting});
    }
}

// ---- Profile constraints (clause A.2) --------------------------------------

struct ProfileRule {
    const char* code;
    StreamField field;
    const char* clause;
    // A value outside these bounds silences the rule instead of breaking it. The bounds also
    // protect the callbacks: the chroma format is used as a shift count and as an array index,
    // which is sound only from 0 to 3.
    long long low, high; // the values the field's reading allows
    // True when the profile permits the value; why is asked for its text only after this returned
    // false.
    bool (*allowed)(const H264Profile&, long long);
    std::string (*why)(const H264Profile&, long long);
};

std::string ProfileName(const H264Profile& p) {
    return std::string("the ") + p.name + " profile";
}

std::string ChromaName(long long idc) {
    static const char* const names[] = {"monochrome", "4:2:0", "4:2:2", "4:4:4"};
    // The index is not checked here. It stays within 0 to 3 through the bounds of the chroma row
    // in kProfileRules and the loop in ChromaFormats.
    return names[idc];
}

// Bit n of the mask stands for chroma_format_idc n, so a mask of 3 gives "monochrome, 4:2:0".
std::string ChromaFormats(unsigned mask) {
    std::string list;
    for (int idc = 0; idc < 4; ++idc)
        if (mask & (1u << idc))
            list += (list.empty() ? "" : ", ") + ChromaName(idc);
    return list;
}

// Serves both the luma and the chroma row, as a profile has a single maxBitDepth for the two.
std::string BitDepthWhy(const H264Profile& p, long long) {
    return ProfileName(p) + (p.maxBitDepth == 8 ? " allows 8 bits only" : " allows up to " + Num(p.maxBitDepth) + " bits");
}

// For a coding tool that a profile either has or lacks, 0 means the tool is off and passes in any
// profile. The two bit depth rows share a code, and the key in the finding tells them apart. A
// depth of 0, as in a zeroed record, lies below their lower bound and is not judged.
const ProfileRule kProfileRules[] = {
    {"profile-b-slices", kBSlices, "A.2.1", 0, INT32_MAX,
     [](const H264Profile& p, long long v) { return p.bSlices || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " allows I and P slices only"; }},
    {"profile-cabac", kEntropyCoding, "A.2.1, A.2.3", 0, 1,
     [](const H264Profile& p, long long v) { return p.cabac || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " allows CAVLC only, not CABAC"; }},
    {"profile-interlaced", kInterlaceMode, "A.2.1", 0, INT32_MAX,
     [](const H264Profile& p, long long v) { return p.interlaced || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " allows progressive coding only"; }},
    {"profile-scaling-matrix", kScalingMatrix, "A.2.1 to A.2.3", 0, 1,
     [](const H264Profile& p, long long v) { return p.scalingMatrices || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " has no scaling matrices (the High profiles have)"; }},
    {"profile-bit-depth", kBitDepthLuma, "A.2.1 to A.2.7", 8, 14,
     [](const H264Profile& p, long long v) { return v <= p.maxBitDepth; }, BitDepthWhy},
    {"profile-bit-depth", kBitDepthChroma, "A.2.1 to A.2.7", 8, 14,
     [](const H264Profile& p, long long v) { return v <= p.maxBitDepth; }, BitDepthWhy},
    {"profile-chroma-format", kChromaFormat, "A.2.1 to A.2.7", 0, 3,
     [](const H264Profile& p, long long v) { return (p.chromaFormats & (1u << v)) != 0; },
     [](const H264Profile& p, long long v) {
         // For example, value 2 against a mask of 2 tests 2 & (1 << 2), which is 0, so the text
         // says that 4:2:2 is not in the profile, which allows 4:2:0.
         return ChromaName(v) + " is not in " + ProfileName(p) + ", which allows " + ChromaFormats(p.chromaFormats);
     }},
};

// Takes a reference because each rule reads the profile; CheckStreamRules calls it only when a
// profile was found.
void CheckProfile(const Reading& r, const H264Profile& profile, std::vector<StreamFinding>* out) {
    for (const ProfileRule& rule : kProfileRules) {
        if (!r.Within(rule.field, rule.low, rule.high))
            continue;
        long long v = r.Int(rule.field);
        if (!rule.allowed(profile, v))
            out->push_back({rule.code, kFieldKeys[rule.field], Key(rule.field) + " is " + Num(v) + ": " +
                                                                  rule.why(profile, v)});
    }
}

// ---- Value ranges (7.4.2.1.1, 7.4.2.2, 7.4.3, E.2.1) ----------------------

struct RangeRule {
    const char* code;
    StreamField field;
    const char* clause;
    // Both ends are allowed values. Unlike the bounds of a ProfileRule, leaving this range is
    // itself the finding.
    long long low, high;
    bool quantiser;   // the low end moves down by 6 for each bit of luma depth above 8
    const char* what; // what runs over the range
    // Appended straight after the range, so a note that is not empty starts with its own space.
    const char* note;
};

// The low end of 0 in the QP rows is a placeholder that CheckRanges replaces with one worked out
// from the luma bit depth.
const RangeRule kRangeRules[] = {
    {"qp-range", kQuantI, "7.4.2.2, 7.4.3", 0, 51, true, "a QP", ""},
    {"qp-range", kQuantP, "7.4.2.2, 7.4.3", 0, 51, true, "a QP", ""},
    {"qp-range", kQuantB, "7.4.2.2, 7.4.3", 0, 51, true, "a QP", ""},
    {"qp-range", kMinQuant, "7.4.2.2, 7.4.3", 0, 51, true, "a QP", ""},
    {"qp-range", kMaxQuant, "7.4.2.2, 7.4.3", 0, 51, true, "a QP", ""},
    {"chroma-qp-offset-range", kCbOffset, "7.4.2.2", -12, 12, false, "a chroma QP offset", ""},
    {"chroma-qp-offset-range", kCrOffset, "7.4.2.2", -12, 12, false, "a chroma QP offset", ""},
    {"log2-range", kLog2MaxFrameNum, "7.4.2.1.1", 4, 16, false, "the log2 of MaxFrameNum",
     " (log2_max_frame_num_minus4 0 to 12)"},
    {"log2-range", kLog2MaxPoc, "7.4.2.1.1", 4, 16, false, "the log2 of MaxPicOrderCntLsb",
     " (log2_max_pic_order_cnt_lsb_minus4 0 to 12)"},
    {"poc-type-range", kPicOrderCntType, "7.4.2.1.1", 0, 2, false, "pic_order_cnt_type", ""},
    {"video-format-range", kVideoFormat, "E.2.1, Table E-2", 0, 5, false, "video_format", " (6 and 7 are reserved)"},
    {"sar-range", kSarWidth, "E.1.1, E.2.1", 0, 65535, false, "sar_width, 16 bits,", ""},
    {"sar-range", kSarHeight, "E.1.1, E.2.1", 0, 65535, false, "sar_height, 16 bits,", ""},
};

// Needs neither profile nor level, so these findings appear even when both are unknown.
void CheckRanges(const Reading& r, std::vector<StreamFinding>* out) {
    // QpBdOffsetY = 6 * bit_depth_luma_minus8 (7.4.2.1.1); without a luma
    // depth to go by, only the top of the range is judged.
    bool depthKnown = r.Within(kBitDepthLuma, 8, 14);
    // A luma depth of 10 gives -6 * (10 - 8) = -12, and a depth of 8 gives 0.
    long long qpLow = depthKnown ? -6 * (r.Int(kBitDepthLuma) - 8) : 0;
    for (const RangeRule& rule : kRangeRules) {
        if (!r.Known(rule.field))
            continue;
        long long low = rule.quantiser ? qpLow : rule.low;
        long long v = r.Int(rule.field);
        // A negative QP can be valid at a higher bit depth, so without a known depth it is not
        // reported.
        bool below = v < low && (!rule.quantiser || depthKnown);
        if (!below && v <= rule.high)
            continue;
        std::string range = Num(low) + " to " + Num(rule.high);
        // A negative low end arises only from a known depth, so the bit count printed here is a
        // real one. A QP of -13 at 10 bits is reported with the range "-12 to 51 at 10 bits".
        if (rule.quantiser && low < 0)
            range += " at " + Num(r.Int(kBitDepthLuma)) + " bits";
        out->push_back({rule.code, kFieldKeys[rule.field],
                        Key(rule.field) + " is " + Num(v) + ": " + rule.what + " runs from " + range + rule.note});
    }
    // Judged apart from the ranges, so a pair can be reported here even if both values are in
    // range. Equal values are accepted.
    if (r.Known(kMinQuant) && r.Known(kMaxQuant) && r.Int(kMinQuant) > r.Int(kMaxQuant))
        out->push_back({"qp-min-above-max", kFieldKeys[kMinQuant],
                        "'min_quant' " + Num(r.Int(kMinQuant)) + " is above 'max_quant' " + Num(r.Int(kMaxQuant))});
    // E.2.1: with either of the two 0 the sample aspect ratio is unspecified.
    if (r.Known(kSarWidth) && r.Known(kSarHeight) && (r.Int(kSarWidth) == 0) != (r.Int(kSarHeight) == 0))
        out->push_back({"sar-half-set", kFieldKeys[kSarWidth],
                        "'sar_width' is " + Num(r.Int(kSarWidth)) + " and 'sar_height' " + Num(r.Int(kSarHeight)) +
                            ": with one of them 0 the sample aspect ratio is unspecified; set both or neither"});
}

} // namespace

// Lets StreamPresetFromRecords look up rows by the same keys that the findings print. The field
// must be below kStreamFieldCount, as the index is not checked.
const char* StreamFieldKey(StreamField field) {
    return kFieldKeys[field];
}

// Findings are listed level first, then profile, then value ranges, each group in the order of its
// table. An empty result means that no rule that could be judged was broken, not that all of them
// were judged.
std::vector<StreamFinding> CheckStreamRules(const StreamPreset& preset, bool assumeZero) {
    Reading r(preset, assumeZero);
    // The range check comes before the cast to int, which could otherwise cut a large value down
    // to a valid profile_idc. A null profile skips CheckProfile and narrows CheckLevel.
    const H264Profile* profile =
        r.Within(kProfileId, 0, 255) ? FindH264Profile(static_cast<int>(r.Int(kProfileId))) : nullptr;
    std::vector<StreamFinding> findings;
    CheckLevel(r, profile, &findings);
    if (profile)
        CheckProfile(r, *profile, &findings);
    CheckRanges(r, &findings);
    return findings;
}
