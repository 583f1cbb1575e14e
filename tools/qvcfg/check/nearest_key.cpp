// Suggesting the known key that a mistyped one was probably meant to be.
// A suggestion is only made when it is near enough to be a slip: an edit
// distance (insertions, deletions, substitutions and swaps of neighbours,
// letter case ignored) of at most one for every four characters of the
// typed key, and at most three. Most names are far from a typed one, so
// each is first passed over by bounds that cost at most a walk of its
// letters: the difference of the lengths (the table's keys are grouped by
// the lengths they can be near), of the letters that either holds and the
// other lacks, and of the letters' counts. The distance of the few that
// remain is computed within the bound only, in a band around the diagonal,
// and given up as soon as a whole row of the band is over it.
#include "qvcfg/edit/setting_values.h"

#include "config/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMostEdits = 3;

size_t AllowedEdits(size_t length) {
    return std::min(kMostEdits, length / 4);
}

// Each byte with the letters A to Z folded to a to z, and the bit that
// stands for it in a set of letters: one of its own for each letter, digit
// and '_' (the bytes of the table's keys), the rest shared.
struct LetterTables {
    unsigned char fold[256] = {};
    unsigned char bit[256] = {};

    constexpr LetterTables() {
        for (int c = 0; c < 256; ++c) {
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            bit[c] = static_cast<unsigned char>(37 + c % 27);
        }
        for (int c = 'a'; c <= 'z'; ++c)
            bit[c] = bit[c - 'a' + 'A'] = static_cast<unsigned char>(c - 'a');
        for (int c = '0'; c <= '9'; ++c)
            bit[c] = static_cast<unsigned char>(26 + c - '0');
        bit[static_cast<unsigned char>('_')] = 36;
    }
};

constexpr LetterTables kLetters;

unsigned char Folded(char c) {
    return kLetters.fold[static_cast<unsigned char>(c)];
}

bool SameLetter(char a, char b) {
    return Folded(a) == Folded(b);
}

uint64_t LetterSet(const char* text, size_t length) {
    uint64_t set = 0;
    for (size_t i = 0; i < length; ++i)
        set |= uint64_t{1} << kLetters.bit[static_cast<unsigned char>(text[i])];
    return set;
}

// Each letter that only one of two texts holds takes an edit: a deletion,
// an insertion, or one side of a substitution (which can take one of each
// text's). Bits shared by several bytes only count fewer.
bool LetterSetsWithin(uint64_t a, uint64_t b, size_t limit) {
    return static_cast<size_t>(__builtin_popcountll(a ^ b)) <= 2 * limit;
}

// A typed text as it is compared with a list of names: its letters' set and
// counts (case folded; counted when a name first gets that far), and three
// rows of the distance matrix (the one before the previous is for swaps),
// kept from one name to the next so that comparing it with a whole list
// allocates them once.
struct TypedText {
    explicit TypedText(const std::string& typed) : text(typed), set(LetterSet(typed.data(), typed.size())) {}

    void CountLetters() {
        if (counted)
            return;
        std::memset(letters, 0, sizeof letters);
        std::memset(seen, 0, sizeof seen);
        for (char c : text)
            ++letters[Folded(c)];
        counted = true;
    }

    const std::string& text;
    uint64_t set;
    bool counted = false;
    size_t letters[256];
    size_t seen[256]; // the counts of the name being compared; zero between names
    std::vector<size_t> before, previous, current;
};

// Whether the letters of the typed text and of b (case folded, counted with
// repeats) could be within limit edits of each other: an insertion or a
// deletion leaves one letter unpaired, a substitution two, a swap none, so
// the letters that do not pair up can be at most twice the limit.
bool LettersWithin(TypedText* a, const char* b, size_t lb, size_t limit) {
    a->CountLetters();
    size_t paired = 0;
    for (size_t j = 0; j < lb; ++j) {
        unsigned char c = Folded(b[j]);
        paired += ++a->seen[c] <= a->letters[c];
    }
    for (size_t j = 0; j < lb; ++j)
        a->seen[Folded(b[j])] = 0;
    return a->text.size() + lb - 2 * paired <= 2 * limit;
}

// The edit distance of the typed text and b (lb bytes, holding the letters
// of bSet) when it is at most limit, else limit + 1.
size_t BoundedEditDistance(TypedText* typed, const char* b, size_t lb, uint64_t bSet, size_t limit) {
    const std::string& a = typed->text;
    size_t la = a.size();
    const size_t over = limit + 1;
    if ((la > lb ? la - lb : lb - la) > limit || !LetterSetsWithin(typed->set, bSet, limit) ||
        !LettersWithin(typed, b, lb, limit))
        return over;
    // Cells outside the band |i - j| <= limit count as over.
    std::vector<size_t>& before = typed->before;
    std::vector<size_t>& previous = typed->previous;
    std::vector<size_t>& current = typed->current;
    before.assign(lb + 1, over);
    previous.assign(lb + 1, over);
    current.assign(lb + 1, over);
    for (size_t j = 0; j <= std::min(lb, limit); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= la; ++i) {
        size_t from = i > limit ? i - limit : 1;
        size_t to = std::min(lb, i + limit);
        // The row held row i - 3 before: of what the band has left, only the
        // cell left of it is read before it is written.
        current[0] = i <= limit ? i : over;
        current[from - 1] = from == 1 ? current[0] : over;
        size_t best = current[0];
        for (size_t j = from; j <= to; ++j) {
            size_t d = previous[j - 1] + (SameLetter(a[i - 1], b[j - 1]) ? 0 : 1);
            d = std::min(d, std::min(previous[j], current[j - 1]) + 1);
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

// The table's keys as a typed key is compared with them: each key's length
// and letters, and for each length of a typed key the rows (in the table's
// order) whose keys are near enough in length to be suggested for it.
struct KeyCandidates {
    size_t length[kSettingsKeyCount] = {};
    uint64_t set[kSettingsKeyCount] = {};
    std::vector<std::vector<uint8_t>> rowsFor; // by typed length

    KeyCandidates() {
        size_t longest = 0;
        for (size_t r = 0; r < kSettingsKeyCount; ++r) {
            length[r] = std::strlen(SettingsKeyTable[r].key);
            set[r] = LetterSet(SettingsKeyTable[r].key, length[r]);
            longest = std::max(longest, length[r]);
        }
        // A longer typed key is more than kMostEdits longer than every key.
        rowsFor.resize(longest + kMostEdits + 1);
        for (size_t typed = 0; typed < rowsFor.size(); ++typed) {
            size_t limit = AllowedEdits(typed);
            for (size_t r = 0; r < kSettingsKeyCount; ++r)
                if ((typed > length[r] ? typed - length[r] : length[r] - typed) <= limit)
                    rowsFor[typed].push_back(static_cast<uint8_t>(r));
        }
    }
};

static_assert(kSettingsKeyCount <= 256, "a row number fits a byte");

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
    size_t limit = AllowedEdits(key.size());
    static const KeyCandidates keys;
    if (limit == 0 || key.size() >= keys.rowsFor.size())
        return "";
    const SettingsKeyRow* best = nullptr;
    size_t bestDistance = limit + 1;
    TypedText typed(key);
    for (uint8_t r : keys.rowsFor[key.size()]) {
        size_t d = BoundedEditDistance(&typed, SettingsKeyTable[r].key, keys.length[r], keys.set[r],
                                       std::min(limit, bestDistance - 1));
        if (d < bestDistance) {
            bestDistance = d;
            best = &SettingsKeyTable[r];
        }
    }
    return best ? best->key : "";
}

std::string NearestName(const std::string& typed, const std::vector<std::string>& names) {
    size_t limit = std::max<size_t>(1, AllowedEdits(typed.size()));
    std::string best;
    size_t bestDistance = limit + 1;
    TypedText text(typed);
    for (const std::string& name : names) {
        size_t d = BoundedEditDistance(&text, name.data(), name.size(), LetterSet(name.data(), name.size()),
                                       std::min(limit, bestDistance - 1));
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
