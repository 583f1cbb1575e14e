/*
 * Turns a preset's bytes plus an edit into new bytes, and shows by loading them that they mean
 * what was asked. Two things advance side by side: the text lines, which are rewritten, changed or
 * removed, and a copy of the loaded records, which receives the same changes as the expected
 * outcome. The lines are then joined, loaded through the caller's loader and compared with that
 * expectation for every settings row. No file is touched here.
 */
#include "qvcfg/edit/preset_edit_lines.h"

#include "settings/settings_loaded_record.h"

#include <algorithm>
#include <cstring>

bool RefusePresetContent(const std::string& file, const std::string& bytes, std::string* error) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *error = file + ": starts with a byte-order mark, which the module reads as part of the first line;"
                        " remove it first, for example with: sed -i '1s/^\\xEF\\xBB\\xBF//' " + file;
        return false;
    }
    std::string reason = UnloadableReason(bytes);
    if (!reason.empty()) {
        *error = file + ": " + reason;
        return false;
    }
    return true;
}

namespace {

// Stores the elements in both records and, as a load does, normalises the
// frame rate; the result is what the new file must load.
void Apply(PresetState* state, const PresetChange& change) {
    const SettingsKeyRow& row = *change.row;
    if (change.unset) {
        // Unset puts each record back to its own fill, so the two differ in every byte of the row.
        std::memset(&state->zeros[row.offset], 0x00, RowBytes(row));
        std::memset(&state->ones[row.offset], 0xFF, RowBytes(row));
        return;
    }
    for (size_t i = 0; i < change.elements.size(); ++i) {
        WriteElement(state->zeros.data(), row, static_cast<int>(i), change.elements[i]);
        WriteElement(state->ones.data(), row, static_cast<int>(i), change.elements[i]);
    }
}

void Normalize(PresetState* state) {
    NormalizeFrameRate(reinterpret_cast<EncoderSettings*>(state->zeros.data()));
    NormalizeFrameRate(reinterpret_cast<EncoderSettings*>(state->ones.data()));
}

// Both records must match, because zeros alone cannot tell a stored 0 from an unset key: the bytes
// are 0x00 either way, while ones holds 0x00 for the first and 0xFF for the second.
bool SameRow(const PresetState& a, const PresetState& b, const SettingsKeyRow& row) {
    return std::memcmp(&a.zeros[row.offset], &b.zeros[row.offset], RowBytes(row)) == 0 &&
           std::memcmp(&a.ones[row.offset], &b.ones[row.offset], RowBytes(row)) == 0;
}

std::string Describe(const PresetState& state, const SettingsKeyRow& row) {
    int set = ElementsSet(state, row);
    return set ? FormatElements(state.zeros.data(), row, set) : std::string("not set");
}

// The value text of a change: the given elements, then those the file sets
// beyond them (a shorter list changes the leading elements only).
std::string ValueText(const PresetChange& change, const PresetState& before) {
    const SettingsKeyRow& row = *change.row;
    // Two elements given over a file that sets four make max(2, 4) = 4, so the last two are
    // written again from before.
    int count = std::max(static_cast<int>(change.elements.size()), ElementsSet(before, row));
    // The merged copy is not normalised, so the line gets the frame rate as given, not the exact
    // rate a load makes of it.
    PresetState merged = before;
    Apply(&merged, change);
    return FormatElements(merged.zeros.data(), row, row.elementCount == 1 ? 1 : count);
}

// Whether the file already sets the given elements to the given values (as
// a load leaves them: 29.97 reads as the exact rate): then its line stays.
bool AlreadyAsGiven(const PresetChange& change, const PresetState& before) {
    const SettingsKeyRow& row = *change.row;
    if (ElementsSet(before, row) < static_cast<int>(change.elements.size()))
        return false;
    PresetState probe = before;
    Apply(&probe, change);
    Normalize(&probe);
    return SameRow(probe, before, row);
}

} // namespace

int ComputePresetEdit(const PresetEdit& edit, const std::string& bytes, const PresetState& before,
                      const PresetLoader& load, PresetEditResult* result) {
    const std::string& file = edit.file;
    result->original = SplitPresetLines(bytes);
    std::vector<PresetLine>& lines = result->lines;
    lines = result->original;
    PresetState expected = before;
    std::vector<PresetChange> changes = edit.changes;
    // The rewrite runs first, so the key changes work on the rewritten lines. Its readings go into
    // expected only and edit no line.
    if (edit.rewriteLines) {
        LineRewrite rewrite;
        edit.rewriteLines(&lines, &rewrite);
        for (const PresetChange& reading : rewrite.readings)
            Apply(&expected, reading);
        changes.insert(changes.end(), rewrite.changes.begin(), rewrite.changes.end());
    }
    // Each change is measured against before, not against the changes ahead of it, so a key should
    // occur only once in the list.
    for (const PresetChange& change : changes) {
        if (change.unset) {
            if (RemovePresetKey(&lines, *change.row) == 0 && edit.unsetMustBeSet) {
                result->error = file + ": does not set '" + change.row->key + "'; the file is unchanged";
                return 1;
            }
        } else if (!AlreadyAsGiven(change, before)) {
            SetPresetValue(&lines, *change.row, ValueText(change, before));
        }
        // Applied even when the line was left alone, so expected covers every change.
        Apply(&expected, change);
    }
    // Needed before the comparison: a load leaves the exact rate, so a plain 29.97 in expected
    // would count as a mismatch.
    Normalize(&expected);

    result->candidate = JoinPresetLines(lines);
    if (result->candidate == bytes)
        return 1; // already as asked

    PresetState after;
    if (!load(result->candidate, &after, &result->error))
        return 2;
    // Walks the whole table, not just the changed keys, so an edit that disturbs another setting
    // is refused too; the first difference ends it.
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        if (SameRow(expected, after, row))
            continue;
        result->error = file + ": '" + row.key + "' would read " + Describe(after, row) + " instead of " +
                        Describe(expected, row) + "; the file is unchanged";
        return 2;
    }
    return 0;
}
