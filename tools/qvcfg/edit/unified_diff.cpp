#include "qvcfg/edit/unified_diff.h"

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

// Lines as patch and git apply see them: a line ends only at an LF, so a
// line of the file that ends in a lone CR is joined to the next one. Each
// keeps its whole text and end; groups gets, for each, the file's lines
// (their origins) that it is made of.
std::vector<PresetLine> PatchLines(const std::vector<PresetLine>& lines, std::vector<std::vector<int>>* groups) {
    std::vector<PresetLine> out;
    groups->clear();
    bool open = false;
    for (const PresetLine& line : lines) {
        if (!open) {
            out.push_back({"", "", -1});
            groups->emplace_back();
            open = true;
        }
        PresetLine& joined = out.back();
        joined.text += joined.end + line.text;
        joined.end = line.end;
        groups->back().push_back(line.origin);
        open = !(line.end.empty() || line.end.back() == '\n');
    }
    return out;
}

std::string Range(size_t first, size_t count) {
    // diff -u numbers lines from 1 and names the line before an empty range.
    std::string start = std::to_string(count ? first + 1 : first);
    return count == 1 ? start : start + "," + std::to_string(count);
}

} // namespace

std::string UnifiedDiff(const std::vector<PresetLine>& fileBefore, const std::vector<PresetLine>& fileAfter,
                        const std::string& fromName, const std::string& toName) {
    // The diff is made of patch lines: one of them is kept when it is made
    // of the very lines, unchanged, that made one before.
    std::vector<std::vector<int>> beforeGroups, afterGroups;
    std::vector<PresetLine> before = PatchLines(fileBefore, &beforeGroups);
    std::vector<PresetLine> after = PatchLines(fileAfter, &afterGroups);
    std::vector<int> groupOf(fileBefore.size(), -1);
    for (size_t g = 0; g < beforeGroups.size(); ++g) {
        before[g].origin = static_cast<int>(g);
        for (int line : beforeGroups[g])
            groupOf[static_cast<size_t>(line)] = static_cast<int>(g);
    }
    for (size_t g = 0; g < afterGroups.size(); ++g) {
        int first = afterGroups[g].front();
        int from = first < 0 ? -1 : groupOf[static_cast<size_t>(first)];
        after[g].origin = from >= 0 && beforeGroups[static_cast<size_t>(from)] == afterGroups[g] ? from : -1;
    }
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
            // The line's own end, CR LF included, so that the diff applies to
            // the file byte for byte.
            std::string whole = line.text + line.end;
            out += step.mark + whole;
            if (whole.empty() || whole.back() != '\n')
                out += "\n\\ No newline at end of file\n";
        }
        s = stop;
    }
    return out;
}
