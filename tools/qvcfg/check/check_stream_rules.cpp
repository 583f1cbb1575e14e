#include "qvcfg/check/check_stream_rules.h"
#include "qvcfg/stream/stream_preset.h"
#include "qvcfg/stream/stream_rules.h"

#include "config/ascii.h"
#include "document/config_document.h"
#include "settings/settings_key_table.h"

#include <map>

namespace {

// The line from which the module reads each key of the table: its first key
// line in a [ZOD IZE Settings] section (lines end at CR LF, LF or CR).
std::map<int, int> LinesOfKeys(const std::string& bytes) {
    std::map<int, int> lines; // table row -> line number
    bool inSection = false;
    int number = 1;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end != std::string::npos && bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n')
            ++next;
        // The line's text with a "\n" for its line end, as the reader sees it.
        std::string text = bytes.substr(start, (end == std::string::npos ? bytes.size() : end) - start);
        if (end != std::string::npos)
            text += '\n';
        ConfigLine* line = ConfigLineFromText(text.data(), text.size());
        if (line && line->kind == SectionLine) {
            inSection = EqualIgnoringAsciiCase(line->name, kSettingsSection);
        } else if (line && line->kind == KeyLine && inSection) {
            int row = FindSettingsKey(line->name);
            if (row >= 0)
                lines.emplace(row, number); // the first stays
        }
        if (line)
            ConfigDocumentFree(line);
        start = next;
        ++number;
    }
    return lines;
}

} // namespace

void CheckStreamRulesText(const std::string& file, const std::string& bytes, bool assumeZero,
                          std::vector<CheckFinding>* findings) {
    std::vector<StreamFinding> found = CheckStreamRules(StreamPresetFromBytes(bytes), assumeZero);
    if (found.empty())
        return;
    std::map<int, int> lines = LinesOfKeys(bytes);
    for (const StreamFinding& f : found) {
        auto at = lines.find(FindSettingsKey(f.key.c_str()));
        int line = at == lines.end() ? 0 : at->second; // 0: judged as zero, not set by the file
        // A consistency check of the settings is an ordinary finding, not a
        // rule of the standard.
        findings->push_back(
            CheckFinding{file, line, f.code, f.message, f.standard ? FindingKind::Stream : FindingKind::Finding});
    }
}
