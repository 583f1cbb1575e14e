/*
 * Answers an editor's hover over a key or its value in the settings section with markdown and the
 * span it is about, or with the JSON text null when there is nothing to show. HoverJson finds the
 * line's key in the settings key table, then joins the paragraphs: the key's detail, its stream
 * rule if it has one, what the whole buffer loads as for that key and, for profile_id and
 * level_id, the H.264 limits that follow. The helpers return plain text, and an empty string from
 * one of them means it has nothing to add. No state is kept here between hovers, so each answer is
 * worked out from the buffer's current bytes.
 */
#include "qvcfg/lsp/lsp_hover.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_key_notes.h"
#include "qvcfg/lsp/lsp_line_parts.h"

#include "qvcfg/stream/h264_limits.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/stream/stream_preset.h"
#include "qvcfg/text/text_escape.h"

#include "config/ascii.h"
#include "settings/settings_key_table_hosts.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::string Number(long long n) {
    return std::to_string(n);
}

// The rates 24, 30 and 60 divided by 1.001 that the module stores for
// 23.976, 29.97 and 59.94: shown as the fraction they stand for.
std::string ExactRate(double rate) {
    // 30 / 1.001 times 1001 gives 30000, a whole multiple of 1000, so the result is "30000/1001".
    // A plain 25 gives 25025 and a literal 59.94 gives 59999.94; both return "" and are shown as
    // decimals only.
    double scaled = rate * 1001.0;
    double whole = std::round(scaled);
    // Written as !(rate > 0) so that NaN is turned away along with zero and negative rates. The
    // 1e-6 allows for the rounding of the division and the multiplication.
    if (!(rate > 0) || std::fabs(scaled - whole) > 1e-6 || std::fmod(whole, 1000.0) != 0)
        return "";
    return Number(static_cast<long long>(whole)) + "/1001";
}

// One element as the module holds it: the file's text form, and for a
// double the shortest text that reads back to it.
std::string ElementText(const SettingsKeyRow& row, const SettingElement& e) {
    std::string text = FormatElementText(row, e);
    if (!IsDoubleRow(row))
        return text;
    std::string exact = JsonElement(row, e);
    std::string rate = ExactRate(e.real);
    return (rate.empty() ? exact : rate + " (" + exact + ")") + ", written " + text;
}

// What the module reads for the key from the whole buffer: loaded once into
// a zeroed record and once into one of 0xFF bytes, the elements that read
// the same in both are the ones the buffer sets.
std::string ModuleReading(const std::string& bytes, const SettingsKeyRow& row) {
    std::vector<unsigned char> zeros = LoadedRecordFromBytes(bytes, 0x00);
    std::vector<unsigned char> ones = LoadedRecordFromBytes(bytes, 0xFF);
    std::string out;
    int set = 0;
    for (int i = 0; i < row.elementCount; ++i) {
        size_t size = SettingsElementSize(row);
        size_t at = row.offset + size * static_cast<size_t>(i);
        // An element the buffer does not set keeps its fill, 00 in one record and FF in the other,
        // so the bytes differ. One that the buffer sets to 0 reads 00 in both and still counts as
        // set.
        bool isSet = std::memcmp(zeros.data() + at, ones.data() + at, size) == 0;
        set += isSet ? 1 : 0;
        if (i)
            out += ", ";
        // Either record would do here, since a set element has the same bytes in both.
        out += isSet ? ElementText(row, ReadElement(zeros.data(), row, i)) : "not set";
    }
    if (set == 0)
        return "The module reads nothing for it from this buffer: the host's value stays.";
    if (row.elementCount == 1)
        return "The module reads " + out + ".";
    // With two of four elements set this reads like "{5, 7, not set, not set} (2 of 4 elements
    // set)"; the count is left out when all are set.
    return "The module reads {" + out + "}" +
           (set < row.elementCount ? " (" + Number(set) + " of " + Number(row.elementCount) + " elements set)" : "") +
           ".";
}

std::string Features(const H264Profile& p) {
    static const char* const kChroma[] = {"4:0:0", "4:2:0", "4:2:2", "4:4:4"};
    std::string chroma;
    // Bit f of chromaFormats stands for kChroma[f]: a mask of 3 gives "4:0:0, 4:2:0".
    for (unsigned f = 0; f < 4; ++f)
        if (p.chromaFormats & (1u << f))
            chroma += std::string(chroma.empty() ? "" : ", ") + kChroma[f];
    auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    return std::string("B slices ") + yesNo(p.bSlices) + ", P slices and reference frames " +
           yesNo(p.interPrediction) + ", CABAC " + yesNo(p.cabac) + ", interlaced " + yesNo(p.interlaced) +
           ", scaling matrices and two chroma QP offsets " + yesNo(p.highTools) + ", bit depth up to " +
           Number(p.maxBitDepth) + ", chroma " + chroma + "; bit-rate factors " + Number(p.cpbBrVclFactor) +
           " (VCL) and " + Number(p.cpbBrNalFactor) + " (NAL) (" + p.clause + ")";
}

// p may be null, when the preset's profile is unset or unknown. The bit rate and buffer are then
// given as multiples of the profile's factor; with a profile they are multiplied out, so a maxBr
// of 50000 and a factor of 1250 give 62500000.
std::string LevelLimits(const H264Level& l, const H264Profile* p) {
    std::string out = "Level " + std::string(l.name) + " (" + l.clause + "): at most " + Number(l.maxFs) +
                      " macroblocks a frame, " + Number(l.maxMbps) + " a second, " + Number(l.maxDpbMbs) +
                      " in the decoded picture buffer; " + Number(l.maxFrameRate) + " frames or " +
                      Number(l.maxFieldRate) + " fields a second; " +
                      (l.progressiveOnly ? "progressive only" : "interlaced allowed");
    if (p)
        out += "; bit rate up to " + Number(l.maxBr * p->cpbBrVclFactor) + " bits a second and buffer up to " +
               Number(l.maxCpb * p->cpbBrVclFactor) + " bits (VCL; NAL " + Number(l.maxBr * p->cpbBrNalFactor) +
               " and " + Number(l.maxCpb * p->cpbBrNalFactor) + ") in the " + p->name + " profile";
    else
        out += "; bit rate up to " + Number(l.maxBr) + " and buffer up to " + Number(l.maxCpb) +
               " times the profile's bit-rate factor";
    return out + ".";
}

// For profile_id and level_id: what the stream rules judge the preset by.
std::string StreamLimits(const std::string& bytes, const SettingsKeyRow& row) {
    // The key is tested before the preset is read, so hovers on other keys skip that work. Each
    // text returned below starts with a blank line, because it is appended as a paragraph of its
    // own.
    bool isProfile = EqualIgnoringAsciiCase(row.key, "profile_id");
    if (!isProfile && !EqualIgnoringAsciiCase(row.key, "level_id"))
        return "";
    StreamPreset preset = StreamPresetFromBytes(bytes);
    const H264Profile* profile =
        preset.set[kProfileId] ? FindH264Profile(static_cast<int>(preset.value[kProfileId])) : nullptr;
    if (isProfile) {
        if (!preset.set[kProfileId])
            return "";
        if (!profile)
            return "\n\n" + Number(static_cast<long long>(preset.value[kProfileId])) +
                   " is no profile_idc that the stream rules know: they judge no profile.";
        return "\n\nThe " + std::string(profile->name) + " profile: " + Features(*profile) + ".";
    }
    if (!preset.set[kLevelId])
        return "";
    const H264Level* level = FindH264Level(static_cast<int>(preset.value[kLevelId]));
    if (!level)
        return "\n\n" + Number(static_cast<long long>(preset.value[kLevelId])) +
               " is no level_idc that the stream rules know: they judge no level.";
    return "\n\n" + LevelLimits(*level, profile);
}

std::string Hover(const std::string& markdown, const LspRange& range) {
    return "{\"contents\":{\"kind\":\"markdown\",\"value\":" + JsonQuote(markdown) + "},\"range\":" + RangeJson(range) +
           "}";
}

} // namespace

std::string HoverJson(const LspDocument& document, const LspPosition& position) {
    // This must come before the cast below: a negative line would become a huge index, whose line
    // begin is the text's end while its offset is 0, and the subtraction would wrap.
    if (!PositionInDocument(document, position))
        return "null";
    size_t line = static_cast<size_t>(position.line);
    size_t cursor = OffsetOfPosition(document, position) - DocumentLineBegin(document, line);
    LspLineParts parts = ReadLineParts(document, line);
    if (parts.kind != LspLineParts::Key || !LineInSettingsSection(document, line))
        return "null";
    const SettingsKeyRow* row = FindSettingRow(parts.name);
    if (!row)
        return "null";
    // Both ends count, so a cursor just after the key's last letter is still on it. In "key = 5"
    // offsets 0 to 3 are the key, 4 (just before the equals sign) gives null, and 5 onwards is the
    // value, up to the line's end.
    bool onKey = cursor >= parts.nameBegin && cursor <= parts.nameEnd;
    bool onValue = parts.hasEquals && cursor > parts.equals;
    if (!onKey && !onValue)
        return "null";
    std::string markdown = "`" + std::string(row->key) + "`: " + KeyDetail(*row) + "\n\n";
    std::string reading = KeyStreamReading(*row);
    if (!reading.empty())
        markdown += "Stream rules: " + reading + ".\n\n";
    // The reading is of the whole buffer, not of this line alone: where a key is written twice,
    // both lines show the same result.
    markdown += ModuleReading(document.text, *row);
    markdown += StreamLimits(document.text, *row);
    size_t begin = onKey ? parts.nameBegin : parts.valueBegin;
    size_t end = onKey ? parts.nameEnd : parts.valueEnd;
    return Hover(markdown, LspRange{PositionOfLineOffset(document, line, begin), PositionOfLineOffset(document, line, end)});
}
