// Suggesting the known key that a mistyped one was probably meant to be.
// A suggestion is only made when it is near enough to be a slip: an edit
// distance (insertions, deletions, substitutions and swaps of neighbours,
// letter case ignored) of at most one for every four characters of the
// typed key, and at most three. The distance is computed within that bound
// only, in a band around the diagonal, so a key of any length costs at most
// its length times a small constant for each of the table's keys.
#include "qvcfg/edit/setting_values.h"

#include "config/ascii.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kMostEdits = 3;

size_t AllowedEdits(const std::string& key) {
    return std::min(kMostEdits, key.size() / 4);
}

bool SameLetter(char a, char b) {
    return FoldAsciiCase(a) == FoldAsciiCase(b);
}

// Three rows of the distance matrix (the one before the previous is for
// swaps), kept from one comparison to the next so that comparing a key with
// every key of the table allocates them once.
struct DistanceRows {
    std::vector<size_t> before, previous, current;
};

// The edit distance of a and b when it is at most limit, else limit + 1.
size_t BoundedEditDistance(const std::string& a, const std::string& b, size_t limit, DistanceRows* rows) {
    size_t la = a.size(), lb = b.size();
    if ((la > lb ? la - lb : lb - la) > limit)
        return limit + 1;
    const size_t over = limit + 1;
    // Cells outside the band |i - j| <= limit count as over.
    std::vector<size_t>& before = rows->before;
    std::vector<size_t>& previous = rows->previous;
    std::vector<size_t>& current = rows->current;
    before.assign(lb + 1, over);
    previous.assign(lb + 1, over);
    current.assign(lb + 1, over);
    for (size_t j = 0; j <= std::min(lb, limit); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= la; ++i) {
        size_t from = i > limit ? i - limit : 1;
        size_t to = std::min(lb, i + limit);
        // Only the cell just left of the band needs resetting: this row's
        // array last held the row three before, whose band ended before
        // this one's does, and every cell inside the band is written below.
        current[0] = i <= limit ? i : over;
        current[from - 1] = from > 1 ? over : current[0];
        size_t best = current[0];
        for (size_t j = from; j <= to; ++j) {
            size_t d = previous[j - 1] + (SameLetter(a[i - 1], b[j - 1]) ? 0 : 1);
            d = std::min({d, previous[j] + 1, current[j - 1] + 1});
            if (i > 1 && j > 1 && SameLetter(a[i - 1], b[j - 2]) && SameLetter(a[i - 2], b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            current[j] = std::min(d, over);
            best = std::min(best, current[j]);
        }
        if (best > limit)
            return over;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[lb], over);
}

std::string Quoted(const std::string& key) {
    return "'" + key + "'";
}

// The words of text split at blanks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsWhiteSpace(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsWhiteSpace(text[i]))
            ++i;
        if (start < i)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

std::string NearestKnownKey(const std::string& key) {
    size_t limit = AllowedEdits(key);
    if (limit == 0)
        return "";
    const SettingsKeyRow* best = nullptr;
    size_t bestDistance = limit + 1;
    DistanceRows rows;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        size_t d = BoundedEditDistance(key, row.key, std::min(limit, bestDistance - 1), &rows);
        if (d < bestDistance) {
            bestDistance = d;
            best = &row;
        }
    }
    return best ? best->key : "";
}

std::string NearestName(const std::string& typed, const std::vector<std::string>& names) {
    size_t limit = std::max<size_t>(1, AllowedEdits(typed));
    std::string best;
    size_t bestDistance = limit + 1;
    DistanceRows rows;
    for (const std::string& name : names) {
        size_t d = BoundedEditDistance(typed, name, std::min(limit, bestDistance - 1), &rows);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    return best;
}

std::string UnknownKeyMessage(const std::string& key, const std::string& beforeEquals) {
    std::string message = "unknown key " + Quoted(key);
    // Blanks inside the name: the module's key ends at the first one.
    std::vector<std::string> words = Words(beforeEquals);
    if (words.size() > 1 && words.size() <= 8) {
        std::string joined;
        for (const std::string& w : words)
            joined += (joined.empty() ? "" : "_") + w;
        const SettingsKeyRow* row = FindSettingRow(joined);
        std::string near = row ? row->key : NearestKnownKey(joined);
        // The typed name as it stands in the line, from its first word to its last.
        size_t first = beforeEquals.find(words.front());
        size_t last = beforeEquals.rfind(words.back()) + words.back().size();
        std::string typed = beforeEquals.substr(first, last - first);
        if (!near.empty())
            return message + " (the key ends at the blank in " + Quoted(typed) + ": did you mean " + Quoted(near) +
                   "?)";
    }
    // '-' or '.' where the table's keys have '_'.
    std::string underscored = key;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    std::replace(underscored.begin(), underscored.end(), '.', '_');
    if (underscored != key) {
        if (const SettingsKeyRow* row = FindSettingRow(underscored))
            return message + " (keys are written with '_': did you mean " + Quoted(row->key) + "?)";
    }
    std::string near = NearestKnownKey(key);
    if (!near.empty())
        message += " (did you mean " + Quoted(near) + "?)";
    return message;
}

std::string UnknownKeyMessage(const std::string& key) {
    return UnknownKeyMessage(key, key);
}
