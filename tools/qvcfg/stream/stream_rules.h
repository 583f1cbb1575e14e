// Stream findings: whether the stream that an encoder makes from a preset
// keeps to the H.264 profile and level that the preset names, and to the
// value ranges the standard fixes. The module attaches no meaning to values;
// these rules are qvcfg's reading of them, stated in kStreamReadingHelp.
//
// The rules are a pure function of the values the module loads and of which
// keys the file sets; check turns the findings into lines of its output.
#pragma once

#include <string>
#include <vector>

// The settings that the rules read.
enum StreamField {
    kProfileId,
    kLevelId,
    kWidth,
    kHeight,
    kFrameRate,
    kInterlaceMode,
    kReferenceFrames,
    kBitRate,
    kMaxBitRate,
    kBufferSize,
    kBSlices,
    kEntropyCoding,
    kScalingMatrix,
    kBitDepthLuma,
    kBitDepthChroma,
    kChromaFormat,
    kQuantI,
    kQuantP,
    kQuantB,
    kMinQuant,
    kMaxQuant,
    kCbOffset,
    kCrOffset,
    kLog2MaxFrameNum,
    kLog2MaxPoc,
    kPicOrderCntType,
    kVideoFormat,
    kSarWidth,
    kSarHeight,
    kBitRateMode,
    kNumUnitsInTick,
    kTimeScale,
    kFixedFrameRate,
    kStreamFieldCount
};

// The settings file's key of a field: "profile_id".
const char* StreamFieldKey(StreamField field);

struct StreamPreset {
    double value[kStreamFieldCount] = {}; // as the module loads it into a zeroed record
    bool set[kStreamFieldCount] = {};     // whether the file sets the key
};

struct StreamFinding {
    std::string code;    // "level-macroblock-rate"
    std::string key;     // the setting whose value the finding is about
    std::string message; // one line, without file or line
    bool standard = true; // false: a consistency check of the settings, not a rule of the standard
    // A level limit's findings: the level_id that codes the lowest level the
    // preset fits (0: none, or none a setting can write); -1 for the others.
    int fittingLevelId = -1;
};

// The stream findings of a preset, in rule order. A rule judges only values
// that the file sets, or, with assumeZero, the values of a zeroed record in
// their place; and only values that are what qvcfg takes them for (a
// profile_id that is a profile_idc, a size above 0, ...): otherwise it says
// nothing, so that a finding is never a guess.
std::vector<StreamFinding> CheckStreamRules(const StreamPreset& preset, bool assumeZero);

// What check --help and README say about the reading of the fields.
extern const char kStreamReadingHelp[];
