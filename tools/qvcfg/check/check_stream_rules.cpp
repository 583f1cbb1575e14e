#include "qvcfg/check/check_stream_rules.h"
#include "qvcfg/stream/stream_preset.h"
#include "qvcfg/stream/stream_rules.h"

#include "settings/settings_key_table_hosts.h"
#include "settings/settings_layout.h"

#include <vector>

namespace {

// The line number (from 1) from which the module reads each key of the
// table, by the layout of the file; 0 for a key it does not read.
std::vector<int> LinesOfKeys(const std::string& bytes) {
    std::vector<int> lines(kSettingsKeyCount, 0);
    SettingsLayout layout;
    SettingsLayoutStart(&layout);
    size_t position = 0;
    ConfigTextLine line;
    for (int number = 1; ConfigNextLine(bytes.data(), bytes.size(), &position, &line); ++number) {
        ConfigLineView view;
        ConfigLayoutStep step;
        if (ConfigLayoutAddLine(&layout.layout, line, &view, &step) && step.loadRow >= 0)
            lines[static_cast<size_t>(step.loadRow)] = number;
    }
    return lines;
}

} // namespace

void CheckStreamRulesText(const std::string& file, const std::string& bytes, bool assumeZero,
                          std::vector<CheckFinding>* findings) {
    std::vector<StreamFinding> found = CheckStreamRules(StreamPresetFromBytes(bytes), assumeZero);
    if (found.empty())
        return;
    std::vector<int> lines = LinesOfKeys(bytes);
    for (const StreamFinding& f : found) {
        int row = FindSettingsKey(f.key.c_str());
        int line = row < 0 ? 0 : lines[static_cast<size_t>(row)]; // 0: judged as zero, not set by the file
        // A consistency check of the settings is an ordinary finding, not a
        // rule of the standard.
        findings->push_back(
            CheckFinding{file, line, f.code, f.message, f.standard ? FindingKind::Stream : FindingKind::Finding});
    }
}
