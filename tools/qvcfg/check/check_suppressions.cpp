/*
 * Reads the ignore comments of a settings file and filters the findings of check by them.
 * ApplySuppressions drives the work: FindSuppressions walks the lines and records each named code
 * for its line, for the whole file or as a problem, then IsSuppressed decides on each finding.
 * Problems are merged in only after the filtering, so no comment can leave them out.
 */
#include "qvcfg/check/check_suppressions.h"
#include "qvcfg/check/check_codes.h"
#include "qvcfg/edit/preset_lines.h"

#include <algorithm>

namespace {

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && IsBlankChar(text[at]))
        ++at;
    return at;
}

// Any other character ends a code: "no_value" is read as "no", and as '_' is no comma, the list
// ends there too.
bool IsCodeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The codes of the first "# qvcfg: ignore=A,B" in a line; false when it has none.
bool ParseDirective(const std::string& text, std::vector<std::string>* codes) {
    static const std::string kTool = "qvcfg:";
    static const std::string kIgnore = "ignore";
    // A '#' that starts no directive is passed over, so one can follow other comment text, as in
    // "# note # qvcfg: ignore=bom".
    for (size_t hash = text.find('#'); hash != std::string::npos; hash = text.find('#', hash + 1)) {
        size_t at = SkipBlanks(text, hash + 1);
        if (text.compare(at, kTool.size(), kTool) != 0)
            continue;
        at = SkipBlanks(text, at + kTool.size());
        if (text.compare(at, kIgnore.size(), kIgnore) != 0)
            continue;
        at = SkipBlanks(text, at + kIgnore.size());
        if (at >= text.size() || text[at] != '=')
            continue;
        // Each round starts with at on the '=' or on a comma. In "ignore=bom, ,no-value" the empty
        // place between the commas adds nothing and both codes are kept; after a code, anything
        // but blanks and a comma ends the list.
        for (;;) {
            at = SkipBlanks(text, at + 1);
            size_t end = at;
            while (end < text.size() && IsCodeChar(text[end]))
                ++end;
            if (end > at)
                codes->push_back(text.substr(at, end - at));
            at = SkipBlanks(text, end);
            if (at >= text.size() || text[at] != ',')
                return true;
        }
    }
    return false;
}

} // namespace

Suppressions FindSuppressions(const std::string& file, const std::string& bytes) {
    Suppressions found;
    // Most files have no directive at all: a search for the tool's name
    // spares them the line walk.
    if (bytes.find("qvcfg:") == std::string::npos)
        return found;
    std::vector<PresetLine> lines = SplitPresetLines(bytes);
    std::vector<PresetLineRole> roles = ClassifyPresetLines(lines);
    bool beforeFirstSection = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (roles[i].header)
            beforeFirstSection = false;
        // A directive holds the tool's name: other lines are not copied.
        if (lines[i].text.find("qvcfg:") == std::string::npos)
            continue;
        std::string text = lines[i].text;
        if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        std::vector<std::string> codes;
        if (!ParseDirective(text, &codes))
            continue;
        int number = static_cast<int>(i) + 1;
        size_t first = SkipBlanks(text, 0);
        bool ownLine = first < text.size() && text[first] == '#';
        for (const std::string& code : codes) {
            if (!IsCheckCode(code.c_str())) {
                found.problems.push_back(CheckFinding{file, number, "bad-suppression",
                                                      "'qvcfg: ignore=' names '" + code + "', which is no code of check",
                                                      FindingKind::Finding});
                continue;
            }
            found.lines[number].insert(code);
            // The code is already stored under its own line number; after the first header, that
            // is all a directive on its own line covers.
            if (ownLine && beforeFirstSection)
                found.file.insert(code);
        }
    }
    return found;
}

bool IsSuppressed(const Suppressions& suppressions, const CheckFinding& finding) {
    if (finding.kind == FindingKind::Error)
        return false;
    if (suppressions.file.count(finding.code))
        return true;
    auto line = suppressions.lines.find(finding.line);
    return line != suppressions.lines.end() && line->second.count(finding.code);
}

void ApplySuppressions(const std::string& file, const std::string& bytes, std::vector<CheckFinding>* findings) {
    if (bytes.find("qvcfg:") == std::string::npos)
        return; // no directive: nothing to take out or add
    Suppressions suppressions = FindSuppressions(file, bytes);
    std::vector<CheckFinding> kept;
    for (const CheckFinding& f : *findings)
        if (!IsSuppressed(suppressions, f))
            kept.push_back(f);
    // Each problem goes in line order among the file's own findings, before
    // those without a line and the stream findings.
    for (const CheckFinding& p : suppressions.problems) {
        auto at = std::find_if(kept.begin(), kept.end(), [&](const CheckFinding& f) {
            return f.kind == FindingKind::Stream || f.line == 0 || f.line > p.line;
        });
        kept.insert(at, p);
    }
    *findings = kept;
}
