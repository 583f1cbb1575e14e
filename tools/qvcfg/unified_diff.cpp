#include "qvcfg/unified_diff.h"

namespace {

constexpr size_t kContext = 3;

struct DiffStep {
    char mark;     // ' ', '-' or '+'
    size_t before; // line index in before (for ' ' and '-')
    size_t after;  // line index in after (for ' ' and '+')
};

// Walks both line lists in step: a line of before that after no longer
// holds is removed, a line of after without origin is added.
std::vector<DiffStep> Steps(const std::vector<PresetLine>& before, const std::vector<PresetLine>& after) {
    std::vector<bool> kept(before.size(), false);
    for (const PresetLine& line : after)
        if (line.origin >= 0)
            kept[static_cast<size_t>(line.origin)] = true;
    std::vector<DiffStep> steps;
    size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && !kept[i])
            steps.push_back({'-', i++, j});
        else if (j < after.size() && after[j].origin < 0)
            steps.push_back({'+', i, j++});
        else
            steps.push_back({' ', i++, j++});
    }
    return steps;
}

std::string Range(size_t first, size_t count) {
    // diff -u numbers lines from 1 and names the line before an empty range.
    std::string start = std::to_string(count ? first + 1 : first);
    return count == 1 ? start : start + "," + std::to_string(count);
}

} // namespace

std::string UnifiedDiff(const std::vector<PresetLine>& before, const std::vector<PresetLine>& after,
                        const std::string& fromName, const std::string& toName) {
    std::vector<DiffStep> steps = Steps(before, after);
    std::string out;
    size_t s = 0;
    while (s < steps.size()) {
        while (s < steps.size() && steps[s].mark == ' ')
            ++s;
        if (s == steps.size())
            break;
        // A hunk: context before the first change, then changes joined while
        // fewer than two contexts' worth of unchanged lines separate them.
        size_t begin = s >= kContext ? s - kContext : 0;
        size_t end = s;
        for (size_t k = s; k < steps.size(); ++k) {
            if (steps[k].mark != ' ') {
                end = k + 1;
            } else if (k - end + 1 > 2 * kContext) {
                break;
            }
        }
        size_t stop = end + kContext < steps.size() ? end + kContext : steps.size();
        size_t beforeFirst = steps[begin].before, afterFirst = steps[begin].after;
        size_t beforeCount = 0, afterCount = 0;
        for (size_t k = begin; k < stop; ++k) {
            beforeCount += steps[k].mark != '+';
            afterCount += steps[k].mark != '-';
        }
        if (out.empty())
            out = "--- " + fromName + "\n+++ " + toName + "\n";
        out += "@@ -" + Range(beforeFirst, beforeCount) + " +" + Range(afterFirst, afterCount) + " @@\n";
        for (size_t k = begin; k < stop; ++k) {
            const DiffStep& step = steps[k];
            const PresetLine& line = step.mark == '+' ? after[step.after] : before[step.before];
            out += step.mark + line.text + "\n";
            if (line.end.empty())
                out += "\\ No newline at end of file\n";
        }
        s = stop;
    }
    return out;
}
