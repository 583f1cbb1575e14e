// The stream rules as tables, walked in order: the level limits of Table
// A-1 and clause A.3, the profile constraints of clause A.2 and the value
// ranges and constraints of the syntax elements that the settings are named
// after. Each row names the clause it comes from.
#include "qvcfg/stream/stream_rules.h"
#include "qvcfg/stream/h264_limits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

const char kStreamReadingHelp[] =
    "Stream findings read the settings as the H.264 syntax elements they are\n"
    "named after: profile_id is the profile_idc (44, 66, 77, 88, 100, 110,\n"
    "122, 244), level_id the level_idc (41 for level 4.1, 9 for 1b),\n"
    "def_horizontal_size and def_vertical_size the picture in luma samples,\n"
    "frame_rate frames a second, interlace_mode 0 progressive and above 0\n"
    "interlaced (field or frame/field) coding, use_b_slices above 0 B frames\n"
    "between their references (shown before a later-coded picture),\n"
    "entropy_coding_mode 1 CABAC, seq_scaling_matrix_present_flag 1 scaling\n"
    "matrices, chroma_format the chroma_format_idc, bit_depth_* bits a sample,\n"
    "num_reference_frames max_num_ref_frames, bit_rate_mode 0 constant\n"
    "quantisers (the rates then unused), bit_rate and max_bit_rate bits a\n"
    "second, bit_rate_buffer_size bits, quant_p*, min_quant and max_quant QPs\n"
    "(as QP_Y or as QP'_Y: a finding holds under both), cb_offset and\n"
    "cr_offset chroma_qp_index_offset and second_chroma_qp_index_offset,\n"
    "log2_max_frame_num and log2_max_poc the log2 values themselves,\n"
    "num_units_in_tick and time_scale the VUI timing with a frame two clock\n"
    "ticks (fixed_frame_rate 0: no frame rate declared). A profile_id or\n"
    "level_id that is no profile_idc or level_idc gets one finding, and the\n"
    "rules that need it say nothing; so do the rules that need a size or\n"
    "frame rate of 0, and those that need a setting that the file does not\n"
    "set, unless --assume-zero judges it as the 0 of a zeroed record. Bit\n"
    "rates and buffer sizes are held against the VCL limits (the smaller),\n"
    "which every stream's VCL data keeps; a finding says which limit the\n"
    "value passes.\n";

namespace {

const char* const kFieldKeys[kStreamFieldCount] = {
    "profile_id", "level_id", "def_horizontal_size", "def_vertical_size", "frame_rate",
    "interlace_mode", "num_reference_frames", "bit_rate", "max_bit_rate", "bit_rate_buffer_size",
    "use_b_slices", "entropy_coding_mode", "seq_scaling_matrix_present_flag", "bit_depth_luma",
    "bit_depth_chroma", "chroma_format", "quant_pI", "quant_pP", "quant_pB", "min_quant", "max_quant",
    "cb_offset", "cr_offset", "log2_max_frame_num", "log2_max_poc", "pic_order_cnt_type", "video_format",
    "sar_width", "sar_height", "bit_rate_mode", "num_units_in_tick", "time_scale", "fixed_frame_rate",
};

// The values a rule may judge: set by the file, or zero when asked to assume
// so. The settings other than frame_rate are 32-bit integers.
class Reading {
public:
    Reading(const StreamPreset& preset, bool assumeZero) : preset_(preset), assumeZero_(assumeZero) {}

    bool Known(StreamField f) const { return preset_.set[f] || assumeZero_; }
    double Real(StreamField f) const { return preset_.set[f] ? preset_.value[f] : 0.0; }
    long long Int(StreamField f) const {
        double v = Real(f);
        return std::fabs(v) < 9e18 ? static_cast<long long>(v) : 0; // NaN and beyond: no integer
    }
    // Known and within [low, high].
    bool Within(StreamField f, long long low, long long high) const {
        return Known(f) && Int(f) >= low && Int(f) <= high;
    }
    // Known, finite and above 0 (frame_rate).
    bool Positive(StreamField f) const { return Known(f) && std::isfinite(Real(f)) && Real(f) > 0.0; }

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
    char text[400];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        r = std::to_chars(text, text + sizeof text, value);
    std::string out(text, r.ptr);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out;
}

long long IntegerSquareRoot(long long n) {
    long long r = static_cast<long long>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

long long GreatestCommonDivisor(long long a, long long b) {
    while (b != 0) {
        long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

std::string ProfileName(const H264Profile& p) {
    return std::string("the ") + p.name + " profile";
}

// Whether the profile writes level 1b as level_idc 11 with
// constraint_set3_flag (A.3.1), which no setting holds.
bool Level1bNeedsFlag(const H264Profile* p) {
    return p && !p->level1bAsIdc9;
}

// ---- Identification: profile_idc and level_idc (A.2, A.3.1, A.3.2) -------

void CheckIdentification(const Reading& r, const H264Profile* profile, const H264Level* level,
                         std::vector<StreamFinding>* out) {
    if (r.Known(kProfileId) && !profile)
        out->push_back({"profile-unknown", kFieldKeys[kProfileId],
                        Key(kProfileId) + " is " + Num(r.Int(kProfileId)) +
                            ": no profile_idc of the profiles of A.2 (44, 66, 77, 88, 100, 110, 122, 244), so the "
                            "profile rules and the bit-rate and buffer limits are not applied"});
    if (r.Known(kLevelId) && !level)
        out->push_back({"level-unknown", kFieldKeys[kLevelId],
                        Key(kLevelId) + " is " + Num(r.Int(kLevelId)) +
                            ": no level_idc of Table A-1 (9 to 13, 20 to 22, 30 to 32, 40 to 42, 50 to 52, 60 to "
                            "62), so the level rules are not applied"});
    // A.3.1: Baseline, Main and Extended write 1b as level_idc 11 with
    // constraint_set3_flag; 9 is how the profiles of A.3.2 write it.
    if (level && r.Int(kLevelId) == 9 && Level1bNeedsFlag(profile))
        out->push_back({"level-1b-coding", kFieldKeys[kLevelId],
                        "'level_id' is 9: " + ProfileName(*profile) +
                            " codes level 1b as level_idc 11 with constraint_set3_flag, not as 9; judged as level 1b"});
}

// ---- Level limits (Table A-1; A.3 fR; A.3.1 a, e-j; A.3.2 a, c-f; A.3.3 d, g, h)

// What the preset asks of a level, each part only where the rules may judge it.
struct Demand {
    const H264Profile* profile = nullptr;
    bool geometry = false; // picture size and coding known
    long long width = 0, height = 0, widthMbs = 0, heightMbs = 0, frameMbs = 0;
    bool interlaced = false;
    bool interlaceKnown = false;
    bool pictureRate = false; // frame rate and coding known
    bool rate = false;        // and the picture size: the macroblock rate
    double frameRate = 0.0, mbps = 0.0;
    bool references = false;
    long long referenceFrames = 0;
    long long bits[3] = {}; // bit_rate, max_bit_rate, bit_rate_buffer_size; 0: not judged
};

Demand ReadDemand(const Reading& r, const H264Profile* profile) {
    Demand d;
    d.profile = profile;
    d.interlaceKnown = r.Within(kInterlaceMode, 0, INT32_MAX);
    d.interlaced = d.interlaceKnown && r.Int(kInterlaceMode) > 0;
    if (d.interlaceKnown && r.Within(kWidth, 1, INT32_MAX) && r.Within(kHeight, 1, INT32_MAX)) {
        d.geometry = true;
        d.width = r.Int(kWidth);
        d.height = r.Int(kHeight);
        d.widthMbs = (d.width + 15) / 16;
        // Interlaced coding codes the picture as two fields (or macroblock
        // pairs), so the frame is a whole number of 32-line map units:
        // FrameHeightInMbs = (2 - frame_mbs_only_flag) * PicHeightInMapUnits (7.4.2.1.1).
        d.heightMbs = d.interlaced ? 2 * ((d.height + 31) / 32) : (d.height + 15) / 16;
        d.frameMbs = d.widthMbs * d.heightMbs;
    }
    if (d.interlaceKnown && r.Positive(kFrameRate)) {
        d.pictureRate = true;
        d.frameRate = r.Real(kFrameRate);
    }
    if (d.geometry && d.pictureRate) {
        d.rate = true;
        d.mbps = static_cast<double>(d.frameMbs) * d.frameRate;
    }
    if (d.geometry && r.Within(kReferenceFrames, 0, INT32_MAX)) {
        d.references = true;
        d.referenceFrames = r.Int(kReferenceFrames);
    }
    // bit_rate_mode 0 codes with the constant quantisers: the rates and the
    // buffer size are not used, so they are not judged.
    bool constantQuantisers = r.Known(kBitRateMode) && r.Int(kBitRateMode) == 0;
    const StreamField bitFields[3] = {kBitRate, kMaxBitRate, kBufferSize};
    for (int i = 0; i < 3; ++i)
        if (profile && !constantQuantisers && r.Within(bitFields[i], 1, INT32_MAX))
            d.bits[i] = r.Int(bitFields[i]);
    return d;
}

std::string Picture(const Demand& d) {
    return Num(d.width) + "x" + Num(d.height) + (d.interlaced ? " interlaced" : "");
}

long long MaxDpbFrames(const Demand& d, const H264Level& l) {
    long long frames = l.maxDpbMbs / d.frameMbs;
    return frames < 16 ? frames : 16;
}

// A.3: fR is 1 / 172 for a frame and 1 / (2 * 172) for a field below level
// 6, 1 / 300 for any picture at levels 6 to 6.2.
long long MaxPicturesPerSecond(const Demand& d, const H264Level& l) {
    return d.interlaced ? l.maxFieldRate : l.maxFrameRate;
}

double PicturesPerSecond(const Demand& d) {
    return d.interlaced ? 2.0 * d.frameRate : d.frameRate;
}

struct LevelRule {
    const char* code;
    StreamField field;  // the setting the finding points at
    const char* clause; // for the Baseline, Main and Extended profiles / for the High profiles
    bool (*applies)(const Demand&);
    bool (*fits)(const Demand&, const H264Level&);
    std::string (*excess)(const Demand&, const H264Level&);
};

bool HasGeometry(const Demand& d) { return d.geometry; }
bool HasPictureRate(const Demand& d) { return d.pictureRate; }
bool HasRate(const Demand& d) { return d.rate; }
bool HasReferences(const Demand& d) { return d.references; }
bool IsInterlaced(const Demand& d) { return d.interlaced; }
bool HasBitRate(const Demand& d) { return d.bits[0] > 0; }
bool HasMaxBitRate(const Demand& d) { return d.bits[1] > 0; }
bool HasBufferSize(const Demand& d) { return d.bits[2] > 0; }

// A.3.1 i and j, A.3.3 g and h: every stream has a VCL HRD (inferred at
// cpbBrVclFactor * MaxBR when none is signalled, E.2.2) and a NAL HRD. The
// VCL limit is the smaller, so it is the one a rate must keep; the message
// names the NAL limit where the value passes that one too.
std::string BitLimitText(const Demand& d, const H264Level& l, long long units, const char* unitName, const char* what,
                         long long value) {
    long long vcl = units * d.profile->cpbBrVclFactor;
    long long nal = units * d.profile->cpbBrNalFactor;
    bool nalPassed = value > nal;
    std::string text = "level " + std::string(l.name) + " allows " + what + Num(nalPassed ? nal : vcl) + " bits" +
                       (units == l.maxBr ? " a second" : "") + " in " + ProfileName(*d.profile) + " at the ";
    if (nalPassed)
        text += "NAL limit (" + Num(d.profile->cpbBrNalFactor) + " * " + unitName + ")";
    else
        text += "VCL limit (" + Num(d.profile->cpbBrVclFactor) + " * " + unitName + "; the NAL limit is " + Num(nal) +
                ")";
    return text;
}

long long VclRateLimit(const Demand& d, const H264Level& l) { return l.maxBr * d.profile->cpbBrVclFactor; }
long long VclBufferLimit(const Demand& d, const H264Level& l) { return l.maxCpb * d.profile->cpbBrVclFactor; }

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
    // The removal times of consecutive pictures are at least fR apart.
    {"level-picture-rate", kFrameRate, "A.3 (fR), A.3.1 a / A.3.2 a", HasPictureRate,
     [](const Demand& d, const H264Level& l) {
         return PicturesPerSecond(d) <= static_cast<double>(MaxPicturesPerSecond(d, l)) * (1.0 + 1e-9);
     },
     [](const Demand& d, const H264Level& l) {
         const char* pictures = d.interlaced ? " fields" : " frames";
         std::string text = "level " + std::string(l.name) + " allows " + Num(MaxPicturesPerSecond(d, l)) + pictures +
                            " a second (fR = 1/" + Num(MaxPicturesPerSecond(d, l)) + "); 'frame_rate' is " +
                            Decimal(d.frameRate, 3);
         if (d.interlaced)
             text += " interlaced, " + Decimal(PicturesPerSecond(d), 3) + " fields";
         return text;
     }},
    // max_num_ref_frames <= max_dec_frame_buffering <= MaxDpbFrames (7.4.2.1.1, E.2.1).
    {"level-reference-frames", kReferenceFrames, "A.3.1 h / A.3.2 f", HasReferences,
     [](const Demand& d, const H264Level& l) { return d.referenceFrames <= MaxDpbFrames(d, l); },
     [](const Demand& d, const H264Level& l) {
         long long frames = MaxDpbFrames(d, l);
         return "level " + std::string(l.name) + " holds " + Num(frames) +
                (frames == 1 ? " reference frame of " : " reference frames of ") + Picture(d) +
                "; 'num_reference_frames' is " + Num(d.referenceFrames);
     }},
    {"level-interlaced", kInterlaceMode, "A.3.3 d, Tables A-4 and A-5", IsInterlaced,
     [](const Demand&, const H264Level& l) { return !l.progressiveOnly; },
     [](const Demand&, const H264Level& l) {
         return "level " + std::string(l.name) + " allows no interlaced coding (levels 2.1 to 4.1 do)";
     }},
    {"level-bit-rate", kBitRate, "A.3.1 i, j / A.3.3 g, h", HasBitRate,
     [](const Demand& d, const H264Level& l) { return d.bits[0] <= VclRateLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return BitLimitText(d, l, l.maxBr, "MaxBR", "", d.bits[0]) + "; 'bit_rate' is " + Num(d.bits[0]);
     }},
    {"level-max-bit-rate", kMaxBitRate, "A.3.1 i, j / A.3.3 g, h", HasMaxBitRate,
     [](const Demand& d, const H264Level& l) { return d.bits[1] <= VclRateLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return BitLimitText(d, l, l.maxBr, "MaxBR", "", d.bits[1]) + "; 'max_bit_rate' is " + Num(d.bits[1]);
     }},
    {"level-buffer-size", kBufferSize, "A.3.1 i, j / A.3.3 g, h", HasBufferSize,
     [](const Demand& d, const H264Level& l) { return d.bits[2] <= VclBufferLimit(d, l); },
     [](const Demand& d, const H264Level& l) {
         return BitLimitText(d, l, l.maxCpb, "MaxCPB", "a buffer of ", d.bits[2]) + "; 'bit_rate_buffer_size' is " +
                Num(d.bits[2]);
     }},
};

// Interlaced coding in a profile without it (Baseline, A.2.1) fits no level.
bool ProfileRulesOutEveryLevel(const Demand& d) {
    return d.interlaced && d.profile && !d.profile->interlaced;
}

bool LevelFits(const Demand& d, const H264Level& level) {
    for (const LevelRule& rule : kLevelRules)
        if (rule.applies(d) && !rule.fits(d, level))
            return false;
    return true;
}

// The lowest level (in Table A-1's order) that every judged limit fits, or
// null when none does.
const H264Level* LowestFittingLevel(const Demand& d) {
    if (ProfileRulesOutEveryLevel(d))
        return nullptr;
    for (size_t i = 0; i < kH264LevelCount; ++i)
        if (LevelFits(d, kH264Levels[i]))
            return &kH264Levels[i];
    return nullptr;
}

// The level_id that codes the level in the preset's profile; 0 when no
// setting can (1b where the profile codes it with constraint_set3_flag).
int FittingLevelId(const Demand& d, const H264Level* level) {
    if (!level || (level->levelIdc == 9 && Level1bNeedsFlag(d.profile)))
        return 0;
    return level->levelIdc;
}

// What a level finding says of the lowest level that fits.
std::string FittingLevelText(const Demand& d, const H264Level* level) {
    if (ProfileRulesOutEveryLevel(d))
        return "no level fits: " + ProfileName(*d.profile) + " allows no interlaced coding at any level";
    if (!level)
        return "no level fits";
    std::string text = "the lowest level that fits is " + std::string(level->name);
    if (FittingLevelId(d, level) == 0)
        return text + " (in " + ProfileName(*d.profile) +
               " level_idc 11 with constraint_set3_flag, which no setting writes; level_id 11 is 1.1)";
    return text + " (level_id " + Num(level->levelIdc) + ")";
}

void CheckLevel(const Reading& r, const H264Profile* profile, const H264Level* level,
                std::vector<StreamFinding>* out) {
    if (!level)
        return;
    Demand d = ReadDemand(r, profile);
    const H264Level* fitting = nullptr;
    bool judged = false;
    for (const LevelRule& rule : kLevelRules) {
        if (!rule.applies(d) || rule.fits(d, *level))
            continue;
        if (!judged)
            fitting = LowestFittingLevel(d);
        judged = true;
        out->push_back({rule.code, kFieldKeys[rule.field], rule.excess(d, *level) + ": " + FittingLevelText(d, fitting),
                        true, FittingLevelId(d, fitting)});
    }
}

// ---- Profile constraints (clause A.2) --------------------------------------

struct ProfileRule {
    const char* code;
    StreamField field;
    const char* clause;
    long long low, high; // the values the field's reading allows
    bool (*allowed)(const H264Profile&, long long);
    std::string (*why)(const H264Profile&, long long);
};

std::string ChromaName(long long idc) {
    static const char* const names[] = {"monochrome", "4:2:0", "4:2:2", "4:4:4"};
    return names[idc];
}

std::string ChromaFormats(unsigned mask) {
    std::string list;
    for (int idc = 0; idc < 4; ++idc)
        if (mask & (1u << idc))
            list += (list.empty() ? "" : ", ") + ChromaName(idc);
    return list;
}

std::string BitDepthWhy(const H264Profile& p, long long) {
    return ProfileName(p) + (p.maxBitDepth == 8 ? " allows 8 bits only" : " allows up to " + Num(p.maxBitDepth) + " bits");
}

const ProfileRule kProfileRules[] = {
    {"profile-b-slices", kBSlices, "A.2.1, A.2.10", 0, INT32_MAX,
     [](const H264Profile& p, long long v) { return p.bSlices || v == 0; },
     [](const H264Profile& p, long long) {
         return ProfileName(p) + (p.interPrediction ? " allows I and P slices only"
                                                    : " codes every picture as an IDR picture, of I slices only");
     }},
    {"profile-reference-frames", kReferenceFrames, "A.2.8 to A.2.11", 0, INT32_MAX,
     [](const H264Profile& p, long long v) { return p.interPrediction || v == 0; },
     [](const H264Profile& p, long long) {
         return ProfileName(p) + " codes every picture as an IDR picture, with max_num_ref_frames 0";
     }},
    {"profile-cabac", kEntropyCoding, "A.2.1, A.2.3, A.2.11", 0, 1,
     [](const H264Profile& p, long long v) { return p.cabac || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " allows CAVLC only, not CABAC"; }},
    {"profile-interlaced", kInterlaceMode, "A.2.1", 0, INT32_MAX,
     [](const H264Profile& p, long long v) { return p.interlaced || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " allows progressive coding only"; }},
    {"profile-scaling-matrix", kScalingMatrix, "A.2.1 to A.2.3", 0, 1,
     [](const H264Profile& p, long long v) { return p.highTools || v == 0; },
     [](const H264Profile& p, long long) { return ProfileName(p) + " has no scaling matrices (the High profiles have)"; }},
    {"profile-bit-depth", kBitDepthLuma, "A.2.1 to A.2.7", 8, 14,
     [](const H264Profile& p, long long v) { return v <= p.maxBitDepth; }, BitDepthWhy},
    {"profile-bit-depth", kBitDepthChroma, "A.2.1 to A.2.7", 8, 14,
     [](const H264Profile& p, long long v) { return v <= p.maxBitDepth; }, BitDepthWhy},
    {"profile-chroma-format", kChromaFormat, "A.2.1 to A.2.7", 0, 3,
     [](const H264Profile& p, long long v) { return (p.chromaFormats & (1u << v)) != 0; },
     [](const H264Profile& p, long long v) {
         return ChromaName(v) + " is not in " + ProfileName(p) + ", which allows " + ChromaFormats(p.chromaFormats);
     }},
};

void CheckProfile(const Reading& r, const H264Profile& profile, std::vector<StreamFinding>* out) {
    for (const ProfileRule& rule : kProfileRules) {
        if (!r.Within(rule.field, rule.low, rule.high))
            continue;
        long long v = r.Int(rule.field);
        if (!rule.allowed(profile, v))
            out->push_back({rule.code, kFieldKeys[rule.field], Key(rule.field) + " is " + Num(v) + ": " +
                                                                  rule.why(profile, v)});
    }
    // A.2.1 to A.2.3: second_chroma_qp_index_offset is not present below
    // the High profiles, and is then inferred equal to
    // chroma_qp_index_offset (7.4.2.2): Cb and Cr share one offset.
    if (!profile.highTools && r.Within(kCbOffset, -12, 12) && r.Within(kCrOffset, -12, 12) &&
        r.Int(kCbOffset) != r.Int(kCrOffset))
        out->push_back({"profile-chroma-qp-offsets", kFieldKeys[kCrOffset],
                        "'cr_offset' " + Num(r.Int(kCrOffset)) + " differs from 'cb_offset' " + Num(r.Int(kCbOffset)) +
                            ": " + ProfileName(profile) +
                            " has no second_chroma_qp_index_offset, so Cr takes the offset of Cb (the High profiles "
                            "have one)"});
}

// ---- Value ranges (7.4.2.1.1, 7.4.2.2, 7.4.3, E.2.1) ----------------------

struct RangeRule {
    const char* code;
    StreamField field;
    const char* clause;
    long long low, high;
    const char* what; // what runs over the range
    const char* note;
};

const RangeRule kRangeRules[] = {
    {"chroma-qp-offset-range", kCbOffset, "7.4.2.2", -12, 12, "a chroma QP offset", ""},
    {"chroma-qp-offset-range", kCrOffset, "7.4.2.2", -12, 12, "a chroma QP offset", ""},
    {"log2-range", kLog2MaxFrameNum, "7.4.2.1.1", 4, 16, "the log2 of MaxFrameNum",
     " (log2_max_frame_num_minus4 0 to 12)"},
    {"log2-range", kLog2MaxPoc, "7.4.2.1.1", 4, 16, "the log2 of MaxPicOrderCntLsb",
     " (log2_max_pic_order_cnt_lsb_minus4 0 to 12)"},
    {"poc-type-range", kPicOrderCntType, "7.4.2.1.1", 0, 2, "pic_order_cnt_type", ""},
    {"video-format-range", kVideoFormat, "E.2.1, Table E-2", 0, 5, "video_format", " (6 and 7 are reserved)"},
    {"sar-range", kSarWidth, "E.1.1, E.2.1", 0, 65535, "sar_width, 16 bits,", ""},
    {"sar-range", kSarHeight, "E.1.1, E.2.1", 0, 65535, "sar_height, 16 bits,", ""},
};

const StreamField kQuantisers[] = {kQuantI, kQuantP, kQuantB, kMinQuant, kMaxQuant};

// 7.4.2.2, 7.4.3: QP_Y runs from -QpBdOffsetY to 51 and QP'_Y = QP_Y +
// QpBdOffsetY from 0 to 51 + QpBdOffsetY, with QpBdOffsetY = 6 *
// bit_depth_luma_minus8 (7.4.2.1.1). A QP setting may mean either, so only a
// value outside both is judged. Without a luma depth to go by, the depths
// that the profile allows (any up to 14 without a profile) widen the range.
void CheckQuantisers(const Reading& r, const H264Profile* profile, std::vector<StreamFinding>* out) {
    bool depthKnown = r.Within(kBitDepthLuma, 8, 14);
    long long depth = depthKnown ? r.Int(kBitDepthLuma) : profile ? profile->maxBitDepth : 14;
    long long offset = 6 * (depth - 8);
    std::string range;
    if (offset == 0)
        range = "a QP runs from 0 to 51";
    else
        range = std::string(depthKnown ? "at " : "at up to ") + Num(depth) + " bits a QP runs from " + Num(-offset) +
                " to 51 as QP_Y and from 0 to " + Num(51 + offset) + " as QP'_Y (QP_Y + " + Num(offset) +
                "), outside both";
    for (StreamField f : kQuantisers) {
        if (!r.Known(f))
            continue;
        long long v = r.Int(f);
        if (v < -offset || v > 51 + offset)
            out->push_back({"qp-range", kFieldKeys[f], Key(f) + " is " + Num(v) + ": " + range});
    }
}

// E.2.1: num_units_in_tick and time_scale shall be above 0; with a fixed
// frame rate a frame lasts two clock ticks (DeltaTfiDivisor 2 for a frame
// without pic_struct), so the stream declares time_scale / (2 *
// num_units_in_tick) frames a second.
void CheckTiming(const Reading& r, std::vector<StreamFinding>* out) {
    if (!r.Known(kNumUnitsInTick) || !r.Known(kTimeScale))
        return;
    long long tick = r.Int(kNumUnitsInTick), scale = r.Int(kTimeScale);
    if (tick == 0 && scale == 0)
        return; // no timing
    if (tick <= 0 || scale <= 0) {
        for (StreamField f : {kNumUnitsInTick, kTimeScale})
            if (r.Int(f) <= 0)
                out->push_back({"vui-timing-range", kFieldKeys[f],
                                Key(f) + " is " + Num(r.Int(f)) + " while " +
                                    Key(f == kTimeScale ? kNumUnitsInTick : kTimeScale) + " is " +
                                    Num(f == kTimeScale ? tick : scale) +
                                    ": num_units_in_tick and time_scale are each above 0"});
        return;
    }
    if (!r.Positive(kFrameRate) || (r.Known(kFixedFrameRate) && r.Int(kFixedFrameRate) == 0))
        return;
    double declared = static_cast<double>(scale) / (2.0 * static_cast<double>(tick));
    double rate = r.Real(kFrameRate);
    // One part in 100000: a rate written to three decimals (47.952) is the
    // fraction it stands for.
    if (std::fabs(declared - rate) <= 1e-5 * rate)
        return;
    // Enough decimals for the two rates to read differently.
    int decimals = 3;
    while (decimals < 9 && Decimal(declared, decimals) == Decimal(rate, decimals))
        ++decimals;
    out->push_back({"vui-frame-rate", kFieldKeys[kTimeScale],
                    "'time_scale' " + Num(scale) + " / (2 * 'num_units_in_tick' " + Num(tick) + ") declares " +
                        Decimal(declared, decimals) + " frames a second; 'frame_rate' is " + Decimal(rate, decimals)});
}

void CheckRanges(const Reading& r, const H264Profile* profile, std::vector<StreamFinding>* out) {
    CheckQuantisers(r, profile, out);
    for (const RangeRule& rule : kRangeRules) {
        if (!r.Known(rule.field))
            continue;
        long long v = r.Int(rule.field);
        if (v >= rule.low && v <= rule.high)
            continue;
        out->push_back({rule.code, kFieldKeys[rule.field],
                        Key(rule.field) + " is " + Num(v) + ": " + rule.what + " runs from " + Num(rule.low) + " to " +
                            Num(rule.high) + rule.note});
    }
    // Not a rule of the standard: the two settings contradict each other.
    if (r.Known(kMinQuant) && r.Known(kMaxQuant) && r.Int(kMinQuant) > r.Int(kMaxQuant))
        out->push_back({"qp-min-above-max", kFieldKeys[kMinQuant],
                        "'min_quant' " + Num(r.Int(kMinQuant)) + " is above 'max_quant' " + Num(r.Int(kMaxQuant)),
                        false});
    // E.2.1: sar_width and sar_height are relatively prime or 0 (with a 0
    // the sample aspect ratio is unspecified, which the standard allows).
    if (r.Within(kSarWidth, 1, 65535) && r.Within(kSarHeight, 1, 65535)) {
        long long w = r.Int(kSarWidth), h = r.Int(kSarHeight), g = GreatestCommonDivisor(w, h);
        if (g > 1)
            out->push_back({"sar-not-coprime", kFieldKeys[kSarWidth],
                            "'sar_width' " + Num(w) + " and 'sar_height' " + Num(h) + " share the factor " + Num(g) +
                                ": they are relatively prime (" + Num(w / g) + ":" + Num(h / g) + ") or 0"});
    }
    // 8.2.1.3: with pic_order_cnt_type 2 the output order is the decoding
    // order, so no B frame can be shown before a reference coded after it.
    if (r.Within(kPicOrderCntType, 2, 2) && r.Within(kBSlices, 1, INT32_MAX))
        out->push_back({"poc-type-b-slices", kFieldKeys[kPicOrderCntType],
                        "'pic_order_cnt_type' is 2 with 'use_b_slices' " + Num(r.Int(kBSlices)) +
                            ": type 2 outputs pictures in decoding order, so B frames between their references "
                            "cannot be shown in order (types 0 and 1 can)"});
    CheckTiming(r, out);
}

} // namespace

const char* StreamFieldKey(StreamField field) {
    return kFieldKeys[field];
}

std::vector<StreamFinding> CheckStreamRules(const StreamPreset& preset, bool assumeZero) {
    Reading r(preset, assumeZero);
    const H264Profile* profile =
        r.Within(kProfileId, 0, 255) ? FindH264Profile(static_cast<int>(r.Int(kProfileId))) : nullptr;
    const H264Level* level =
        r.Within(kLevelId, 0, 255) ? FindH264Level(static_cast<int>(r.Int(kLevelId))) : nullptr;
    std::vector<StreamFinding> findings;
    CheckIdentification(r, profile, level, &findings);
    CheckLevel(r, profile, level, &findings);
    if (profile)
        CheckProfile(r, *profile, &findings);
    CheckRanges(r, profile, &findings);
    return findings;
}
