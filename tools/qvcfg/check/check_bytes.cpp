/*
 * Gathers the findings of both rule sets in a list of its own, filters that list, and only then
 * hands it over, so findings the caller already holds from other files are not filtered again.
 */
#include "qvcfg/check/check_bytes.h"

#include "qvcfg/check/check_settings_text.h"
#include "qvcfg/check/check_stream_rules.h"
#include "qvcfg/check/check_suppressions.h"

#include <algorithm>

void CheckPresetBytes(const std::string& name, const std::string& bytes, bool assumeZero,
                      const std::set<std::string>& ignored, std::vector<CheckFinding>* findings) {
    std::vector<CheckFinding> found;
    CheckSettingsText(name, bytes, &found);
    CheckStreamRulesText(name, bytes, assumeZero, &found);
    // Both checks must have run by now, since only findings already in the list can be suppressed.
    ApplySuppressions(name, bytes, &found);
    if (!ignored.empty())
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const CheckFinding& f) {
                                       return f.kind != FindingKind::Error && ignored.count(f.code);
                                   }),
                    found.end());
    if (findings->empty())
        *findings = std::move(found);
    else
        findings->insert(findings->end(), found.begin(), found.end());
}
