// qvcfg check's rules over arbitrary bytes: every finding has a known code
// and a line of the file, messages survive escaping as printable ASCII, and
// the bounded key suggestion agrees with a plain, unbounded edit distance.
#include "qvcfg/check/check_codes.h"
#include "qvcfg/check/check_settings_text.h"
#include "qvcfg/edit/setting_values.h"
#include "qvcfg/text/text_escape.h"

#include "config/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

// Edit distance with swaps of neighbours, letter case ignored, no bound
// (one table of (a+1) x (b+1) cells, row by row).
size_t PlainDistance(const std::string& a, const std::string& b) {
    const size_t width = b.size() + 1;
    std::vector<size_t> d((a.size() + 1) * width);
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * width + j]; };
    for (size_t i = 0; i <= a.size(); ++i)
        at(i, 0) = i;
    for (size_t j = 0; j <= b.size(); ++j)
        at(0, j) = j;
    auto same = [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); };
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    return at(a.size(), b.size());
}

void CheckSuggestion(const std::string& key) {
    size_t limit = std::min<size_t>(3, key.size() / 4);
    std::string expected;
    size_t best = limit + 1;
    if (key.size() < 64) {
        for (const SettingsKeyRow& row : SettingsKeyTable) {
            // A distance is at least the difference of the lengths: a key
            // further apart than the bound is never the answer.
            size_t length = std::strlen(row.key);
            if ((key.size() > length ? key.size() - length : length - key.size()) > limit)
                continue;
            size_t d = PlainDistance(key, row.key);
            if (d < best) {
                best = d;
                expected = row.key;
            }
        }
        Check(NearestKnownKey(key) == expected, "the suggestion is the nearest key within the bound");
    } else {
        Check(NearestKnownKey(key).empty(), "no suggestion for a key far longer than any");
    }
}

// The number of bytes c in text.
size_t CountOf(const std::string& text, char c) {
    size_t count = 0;
    for (const char* at = text.data(); (at = static_cast<const char*>(std::memchr(at, c, text.data() + text.size() - at)));
         ++at)
        ++count;
    return count;
}

// Whether a finding's code is listed: each code is looked up once, and
// then known (a finding's code is one of a few dozen texts).
bool Listed(const std::string& code) {
    static std::set<std::string> listed;
    if (listed.count(code))
        return true;
    if (!IsCheckCode(code.c_str()))
        return false;
    listed.insert(code);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // One list for every input, emptied first: its room, grown once to the
    // most findings an input had, is not grown again by every input.
    static std::vector<CheckFinding> findings;
    findings.clear();
    CheckSettingsText("f.cfg", bytes, &findings);
    size_t lines = CountOf(bytes, '\n') + CountOf(bytes, '\r') + 1;
    int previous = 0;
    for (const CheckFinding& f : findings) {
        Check(Listed(f.code), "every code is listed");
        Check(f.line >= 0 && static_cast<size_t>(f.line) <= lines, "a finding's line is one of the file's");
        Check(f.line == 0 || f.line >= previous, "findings come in line order");
        previous = f.line ? f.line : previous;
        for (char c : EscapeBytes(f.message))
            Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
                  "an escaped message is printable ASCII");
    }
    // The first line's text, up to a blank or "=", as a typed key.
    size_t end = bytes.find_first_of(" \t=\r\n");
    CheckSuggestion(bytes.substr(0, std::min(end, size_t{600})));
    UnknownKeyMessage(bytes.substr(0, std::min(end, size_t{600})), bytes.substr(0, 600));
    return 0;
}
