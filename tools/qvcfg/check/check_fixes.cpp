#include "qvcfg/check/check_fixes.h"

#include "qvcfg/check/check_settings_text.h"
#include "qvcfg/check/check_suppressions.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/stream/stream_preset.h"
#include "qvcfg/stream/stream_rules.h"

#include "config/ascii.h"
#include "settings/settings_key_table_hosts.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const char kMark[] = "\xEF\xBB\xBF";

// The reading of bytes: the one kept for them, or a new one in place of
// the latest.
FixReading& ReadingOfBytes(FixReadings* readings, const std::string& bytes) {
    if (readings->hasFirst && readings->first.bytes == bytes)
        return readings->first;
    if (readings->hasLatest && readings->latest.bytes == bytes)
        return readings->latest;
    FixReading& slot = readings->hasFirst ? readings->latest : readings->first;
    (readings->hasFirst ? readings->hasLatest : readings->hasFirst) = true;
    slot = FixReading();
    slot.bytes = bytes;
    return slot;
}

const Suppressions& SuppressionsOf(FixReading* reading) {
    if (!reading->hasSuppressions)
        reading->suppressions = FindSuppressions("", reading->bytes);
    reading->hasSuppressions = true;
    return reading->suppressions;
}

std::vector<CheckFinding> TextFindings(const std::vector<PresetLine>& lines, const std::set<std::string>& ignored,
                                       int onlyLine, FixReadings* readings) {
    FixReading& reading = ReadingOfBytes(readings, JoinPresetLines(lines));
    if (!reading.hasFindings)
        CheckSettingsText("", reading.bytes, &reading.findings);
    reading.hasFindings = true;
    const Suppressions& suppressions = SuppressionsOf(&reading);
    std::vector<CheckFinding> kept;
    // The line first: a quick fix of one line passes over the others'
    // findings without looking their codes up.
    for (const CheckFinding& f : reading.findings)
        if ((onlyLine <= 0 || f.line == onlyLine) && !ignored.count(f.code) && !IsSuppressed(suppressions, f))
            kept.push_back(f);
    return kept;
}

// The table rows whose keys a line inside a settings section holds (a copy
// too), as PresetSetsKey finds them, from one classification of the lines.
std::vector<bool> RowsSet(const std::vector<PresetLineRole>& roles) {
    std::vector<bool> set(kSettingsKeyCount, false);
    for (const PresetLineRole& role : roles)
        if (role.keyRow >= 0)
            set[static_cast<size_t>(role.keyRow)] = true;
    return set;
}

bool RowIsSet(const std::vector<bool>& set, const SettingsKeyRow& row) {
    int tableRow = FindSettingsKey(row.key);
    return tableRow >= 0 && set[static_cast<size_t>(tableRow)];
}

// What the module must load once before has become after: every key whose
// value text (on the line the module reads it from) changed is read anew
// from its new line, or is no longer set. False when a new value is not
// wholly of its key's type, so that the module would read something other
// than the line says.
// The lines' classifications are given (ClassifyPresetLines).
bool ReadingsOf(const std::vector<PresetLine>& before, const std::vector<PresetLineRole>& beforeRoles,
                const std::vector<PresetLine>& after, const std::vector<PresetLineRole>& afterRoles,
                std::vector<PresetChange>* readings) {
    std::vector<int> beforeAt = PresetKeyLines(before, beforeRoles), afterAt = PresetKeyLines(after, afterRoles);
    for (size_t r = 0; r < kSettingsKeyCount; ++r) {
        int was = beforeAt[r], is = afterAt[r];
        if (was < 0 && is < 0)
            continue;
        if (was >= 0 && is >= 0 && beforeRoles[static_cast<size_t>(was)].value == afterRoles[static_cast<size_t>(is)].value)
            continue;
        const SettingsKeyRow& row = SettingsKeyTable[r];
        PresetChange cleared;
        cleared.row = &row;
        cleared.unset = true;
        readings->push_back(cleared);
        if (is < 0)
            continue;
        PresetChange read;
        read.row = &row;
        std::string problem;
        if (!ParseValueStrictly(afterRoles[static_cast<size_t>(is)].value, row, &read.elements, &problem))
            return false;
        readings->push_back(read);
    }
    return true;
}

// The line with its key written as the one table key that it spells with
// '_' for '-', '.' and blanks; "" when there is no such key.
std::string RenamedKeyLine(const std::string& text, const SettingsKeyRow** row) {
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return "";
    size_t first = std::string::npos, last = 0;
    std::string joined;
    for (size_t i = 0; i < equals;) {
        while (i < equals && IsWhiteSpace(text[i]))
            ++i;
        size_t start = i;
        while (i < equals && !IsWhiteSpace(text[i]))
            ++i;
        if (start == i)
            break;
        if (first == std::string::npos)
            first = start;
        last = i;
        joined += (joined.empty() ? "" : "_") + text.substr(start, i - start);
    }
    if (joined.empty() || joined.find('#') != std::string::npos)
        return "";
    for (char& c : joined)
        if (c == '-' || c == '.')
            c = '_';
    *row = FindSettingRow(joined);
    if (!*row)
        return "";
    return text.substr(0, first) + joined + text.substr(last);
}

class Fixer {
public:
    Fixer(std::vector<PresetLine>* lines) : lines_(lines) {}

    // Makes an edit of the lines when what the module then reads is certain.
    bool Try(const std::function<void(std::vector<PresetLine>*)>& edit, int findings) {
        std::vector<PresetLine> candidate = *lines_;
        edit(&candidate);
        std::vector<PresetLineRole> candidateRoles = ClassifyPresetLines(candidate);
        std::vector<PresetChange> readings;
        if (!ReadingsOf(*lines_, Roles(), candidate, candidateRoles, &readings))
            return false;
        *lines_ = std::move(candidate);
        roles_ = std::move(candidateRoles);
        fixed_ += findings;
        return true;
    }
    int Fixed() const { return fixed_; }
    const std::vector<PresetLine>& Lines() const { return *lines_; }
    // The lines' classification, made once for all the fixes that read it
    // until one of them changes the lines (which classifies its edit).
    const std::vector<PresetLineRole>& Roles() {
        if (!hasRoles_)
            roles_ = ClassifyPresetLines(*lines_);
        hasRoles_ = true;
        return roles_;
    }

private:
    std::vector<PresetLine>* lines_;
    std::vector<PresetLineRole> roles_;
    bool hasRoles_ = false;
    int fixed_ = 0;
};

void Changed(PresetLine* line, const std::string& text) {
    line->text = text;
    line->origin = -1;
}

// Without the mark, a first line that goes on with FF FE or FE FF would
// start the file as UTF-16 does, and the module would load nothing from it.
bool MarkKeepsTheFileText(const std::string& firstLine) {
    return firstLine.size() >= 5 && ((firstLine[3] == '\xFF' && firstLine[4] == '\xFE') ||
                                     (firstLine[3] == '\xFE' && firstLine[4] == '\xFF'));
}

void FixMark(Fixer* fixer, const std::vector<CheckFinding>& findings) {
    if (MarkKeepsTheFileText(fixer->Lines()[0].text))
        return;
    for (const CheckFinding& f : findings)
        if (f.code == "bom")
            fixer->Try([](std::vector<PresetLine>* lines) { Changed(&(*lines)[0], (*lines)[0].text.substr(3)); }, 1);
}

// Whether the module reads a key line's value as the line says: wholly a
// value of the key's type.
bool ValueReadsAsWritten(const std::string& text, const SettingsKeyRow& row) {
    std::vector<PresetLine> one{PresetLine{text, "\n", 0}};
    std::vector<PresetLineRole> roles = ClassifyPresetLines(one);
    std::vector<SettingElement> elements;
    std::string problem;
    return ParseValueStrictly(roles[0].value, row, &elements, &problem);
}

// Each fix of a kind is first judged on its own line, then all are made in
// one edit: the work stays proportional to the file, however many there are.
void FixKeyNames(Fixer* fixer, const std::vector<CheckFinding>& findings) {
    std::vector<std::pair<size_t, std::string>> renames;
    std::set<const SettingsKeyRow*> named;
    for (const CheckFinding& f : findings) {
        if (f.code != "unknown-key" || f.line <= 0)
            continue;
        size_t at = static_cast<size_t>(f.line - 1);
        const SettingsKeyRow* row = nullptr;
        std::string renamed = RenamedKeyLine(fixer->Lines()[at].text, &row);
        // A key the file already sets would only gain a copy that is never read.
        if (renamed.empty() || named.count(row) || !ValueReadsAsWritten(renamed, *row))
            continue;
        named.insert(row);
        renames.emplace_back(at, renamed);
    }
    if (renames.empty())
        return;
    const std::vector<PresetLine>& before = fixer->Lines();
    const std::vector<bool> set = RowsSet(fixer->Roles());
    renames.erase(std::remove_if(renames.begin(), renames.end(),
                                 [&](const std::pair<size_t, std::string>& r) {
                                     const SettingsKeyRow* row = nullptr;
                                     RenamedKeyLine(before[r.first].text, &row);
                                     return RowIsSet(set, *row);
                                 }),
                  renames.end());
    fixer->Try([&](std::vector<PresetLine>* edited) {
        for (const auto& r : renames)
            Changed(&(*edited)[r.first], r.second);
    }, static_cast<int>(renames.size()));
}

void FixDuplicates(Fixer* fixer, const std::vector<CheckFinding>& findings) {
    std::vector<size_t> copies;
    for (const CheckFinding& f : findings)
        if (f.code == "duplicate-key" && f.line > 0)
            copies.push_back(static_cast<size_t>(f.line - 1));
    if (copies.empty())
        return;
    fixer->Try([&](std::vector<PresetLine>* lines) {
        for (auto i = copies.rbegin(); i != copies.rend(); ++i)
            lines->erase(lines->begin() + static_cast<long>(*i));
    }, static_cast<int>(copies.size()));
}

bool HasFinding(const std::vector<CheckFinding>& findings, const char* code) {
    for (const CheckFinding& f : findings)
        if (f.code == code && f.line > 0)
            return true;
    return false;
}

void FixKeysAboveSections(Fixer* fixer, const std::vector<CheckFinding>& findings) {
    // The lines are classified only when there is a key to move.
    if (!HasFinding(findings, "outside-section"))
        return;
    const std::vector<PresetLineRole>& roles = fixer->Roles(); // read before the one edit below
    size_t firstHeader = roles.size();
    bool settings = false;
    for (size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].header && firstHeader == roles.size())
            firstHeader = i;
        settings = settings || roles[i].inFirstSettings;
    }
    if (!settings)
        return;
    const std::vector<bool> set = RowsSet(roles);
    std::vector<size_t> moves;
    std::set<const SettingsKeyRow*> moved;
    for (const CheckFinding& f : findings) {
        if (f.code != "outside-section" || f.line <= 0 || static_cast<size_t>(f.line - 1) >= firstHeader)
            continue;
        size_t at = static_cast<size_t>(f.line - 1);
        const SettingsKeyRow* row = FindSettingRow(roles[at].key);
        if (!row || moved.count(row) || RowIsSet(set, *row) ||
            !ValueReadsAsWritten(fixer->Lines()[at].text, *row))
            continue;
        moved.insert(row);
        moves.push_back(at);
    }
    if (moves.empty())
        return;
    fixer->Try([&](std::vector<PresetLine>* edited) {
        std::vector<std::string> texts;
        for (auto i = moves.rbegin(); i != moves.rend(); ++i) {
            texts.insert(texts.begin(), (*edited)[*i].text);
            edited->erase(edited->begin() + static_cast<long>(*i));
        }
        for (const std::string& text : texts)
            AddSettingsLine(edited, text);
    }, static_cast<int>(moves.size()));
}

// The lowest level that the preset fits, as the stream rules find it, for
// the level findings that are not left out; 0 when there is nothing to set.
int FittingLevel(const std::vector<PresetLine>& lines, const std::set<std::string>& ignored, bool assumeZero,
                 int onlyLine, int* findings, FixReadings* readings) {
    std::vector<int> at = PresetKeyLines(lines, ClassifyPresetLines(lines));
    if (at[static_cast<size_t>(FindSettingsKey("level_id"))] < 0)
        return 0;
    FixReading& reading = ReadingOfBytes(readings, JoinPresetLines(lines));
    const Suppressions& suppressions = SuppressionsOf(&reading);
    if (!reading.hasStream || reading.streamAssumeZero != assumeZero)
        reading.streamFindings = CheckStreamRules(StreamPresetFromBytes(reading.bytes), assumeZero);
    reading.hasStream = true;
    reading.streamAssumeZero = assumeZero;
    int level = 0;
    for (const StreamFinding& s : reading.streamFindings) {
        int row = FindSettingsKey(s.key.c_str());
        CheckFinding f{"", row >= 0 ? at[static_cast<size_t>(row)] + 1 : 0, s.code, s.message, FindingKind::Stream};
        if (s.fittingLevelId < 0 || ignored.count(s.code) || IsSuppressed(suppressions, f) ||
            (onlyLine > 0 && f.line != onlyLine))
            continue;
        if (s.fittingLevelId == 0)
            return 0; // no level that a setting can name fits: nothing to set
        level = s.fittingLevelId;
        ++*findings;
    }
    return level;
}

} // namespace

int FixPresetLines(std::vector<PresetLine>* lines, const std::set<std::string>& ignored, bool assumeZero,
                   LineRewrite* rewrite, int onlyLine, FixReadings* readings) {
    FixReadings own;
    if (!readings)
        readings = &own;
    const std::vector<PresetLine> original = *lines;
    Fixer fixer(lines);
    // One fix may bring out another (a removed byte-order mark makes a header
    // of the first line, and its keys may hold copies): a few passes.
    // One finding's line numbers hold for the first pass only.
    int passes = onlyLine > 0 ? 1 : 4;
    for (int pass = 0, before = -1; pass < passes && fixer.Fixed() != before; ++pass) {
        before = fixer.Fixed();
        std::vector<CheckFinding> findings = TextFindings(*lines, ignored, onlyLine, readings);
        // The edits in place first, then the removals and moves, each keeping
        // the line numbers of the findings after it valid.
        if (!lines->empty() && lines->front().text.compare(0, 3, kMark) == 0)
            FixMark(&fixer, findings);
        FixKeyNames(&fixer, findings);
        FixDuplicates(&fixer, findings);
        FixKeysAboveSections(&fixer, findings);
    }
    int fixed = fixer.Fixed();
    // Only a fix changes the lines (each adds the findings it mends): with
    // none, there is nothing the module reads anew.
    if (fixed > 0 && !ReadingsOf(original, ClassifyPresetLines(original), *lines, fixer.Roles(), &rewrite->readings)) {
        *lines = original; // each fix holds alone, together they must too
        rewrite->readings.clear();
        fixed = 0;
    }
    int levelFindings = 0;
    int level = FittingLevel(*lines, ignored, assumeZero, onlyLine, &levelFindings, readings);
    if (level > 0) {
        PresetChange change;
        change.row = FindSettingRow("level_id");
        SettingElement e;
        e.integer = level;
        change.elements.push_back(e);
        rewrite->changes.push_back(change);
        fixed += levelFindings;
    }
    return fixed;
}
