// Suggesting the known key that a mistyped one was probably meant to be.
#include "qvcfg/setting_values.h"

#include "config/ascii.h"

#include <algorithm>
#include <vector>

namespace {

// Counts the insertions, deletions and substitutions that turn a into b, ignoring ASCII case, and
// keeps just two rows of the table: "RATE" to "rates" costs 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t substitution = previous[j - 1] + (FoldAsciiCase(a[i - 1]) != FoldAsciiCase(b[j - 1]));
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap leaves the finished row in previous; for an empty a, it still holds the initial
    // row, giving b's length.
    return previous[b.size()];
}

} // namespace

std::string NearestKnownKey(const std::string& key) {
    std::string best;
    size_t bestDistance = static_cast<size_t>(-1);
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        size_t d = EditDistance(key, row.key);
        // Strictly less, so the earliest row wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = row.key;
        }
    }
    return best;
}
