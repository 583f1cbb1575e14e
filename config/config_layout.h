// The layout of a settings file for one section, computed from the views of
// its lines in file order: where the first occurrence of the section lies,
// and for each key the line a load reads and the line a save sets. Every
// reader of the format decides these here:
//   a load reads a key from the first line, in file order, that has the key
//     inside any occurrence of the section;
//   a save sets the first line with the key in the first occurrence; a key
//     the occurrence lacks goes after its last line, and without the section
//     the section and its keys end the file.
// A key is compared ignoring the case of A to Z with every line but a header
// or a long line (a raw line with its whole text, which begins with "#" or
// "="). Lines are counted from 0 over the lines a reading keeps.
#pragma once

#include "config/ascii.h"
#include "config/config_line_view.h"

#include <cstddef>
#include <cstdint>

// The row of a key among the keys the layout follows, or -1.
using ConfigLayoutFindKey = int (*)(const char* key, size_t length, void* context);

enum ConfigSectionPlace { ConfigBeforeSection, ConfigInFirstOccurrence, ConfigAfterFirstOccurrence };

struct ConfigLayout {
    // What the layout follows.
    const char* section;
    size_t sectionLength;
    ConfigLayoutFindKey findKey;
    void* findKeyContext;
    size_t keyCount;
    long long* loadLine; // per row: the line a load reads, -1 for none
    long long* saveLine; // per row: the line a save sets, -1 for none
    // What the lines so far showed.
    size_t lines;
    bool inSection;          // the last header was the section's
    ConfigSectionPlace place;
    size_t header;           // the first occurrence's header line
    size_t last;             // and its last line
};

// Starts a layout over the caller's arrays of keyCount rows each.
void ConfigLayoutStart(ConfigLayout* layout, const char* section, ConfigLayoutFindKey findKey, void* context,
                       size_t keyCount, long long* loadLine, long long* saveLine);

// What one line is to the layout.
struct ConfigLayoutStep {
    size_t line;  // its number
    int loadRow;  // the row whose load reads this line, or -1
    int saveRow;  // the row whose save sets this line, or -1
    int keyRow;   // the row whose key the line holds inside any occurrence
                  // of the section (read or not: a later copy too), or -1
};

// Adds the next kept line (text: the line's characters, its view).
ConfigLayoutStep ConfigLayoutAdd(ConfigLayout* layout, const char* text, const ConfigLineView& view);

// ConfigLayoutAdd with the key lookup given as a callable (key, length) ->
// row, for a reading that knows its keys' lookup and calls it directly (the
// settings load); ConfigLayoutAdd passes the layout's own findKey.
template <typename FindKey>
inline ConfigLayoutStep ConfigLayoutAddWith(ConfigLayout* layout, const char* text, const ConfigLineView& view,
                                            FindKey findKey) {
    ConfigLayoutStep step{layout->lines++, -1, -1, -1};
    if (view.kind == SectionLine) {
        layout->inSection = EqualIgnoringAsciiCase(ConfigSpanText(text, view.name), view.name.length,
                                                   layout->section, layout->sectionLength);
        if (layout->place == ConfigInFirstOccurrence) {
            layout->place = ConfigAfterFirstOccurrence; // the first occurrence runs up to the next header
        } else if (layout->place == ConfigBeforeSection && layout->inSection) {
            layout->place = ConfigInFirstOccurrence;
            layout->header = layout->last = step.line;
        }
        return step;
    }
    bool inFirst = layout->place == ConfigInFirstOccurrence;
    if (inFirst)
        layout->last = step.line;
    if (!layout->inSection || view.kind == LongLine)
        return step;
    int r = findKey(ConfigSpanText(text, view.name), view.name.length);
    if (r < 0)
        return step;
    step.keyRow = r;
    auto n = static_cast<long long>(step.line);
    if (layout->loadLine[r] < 0) {
        layout->loadLine[r] = n;
        step.loadRow = r;
    }
    if (inFirst && layout->saveLine[r] < 0) {
        layout->saveLine[r] = n;
        step.saveRow = r;
    }
    return step;
}

// Classifies a line (ConfigClassifyTextLine) and adds it when the reading keeps
// it. False for a dropped line, which the layout does not count.
inline bool ConfigLayoutAddLine(ConfigLayout* layout, const ConfigTextLine& line, ConfigLineView* view,
                                ConfigLayoutStep* step) {
    if (!ConfigClassifyTextLine(line, view))
        return false;
    *step = ConfigLayoutAdd(layout, line.text, *view);
    return true;
}

// Whether only a header can change the layout from here on: for a load, while
// outside the section; for a save, once the first occurrence has ended.
inline bool ConfigLayoutLoadWantsHeadersOnly(const ConfigLayout* layout) {
    return !layout->inSection;
}
inline bool ConfigLayoutSaveIsComplete(const ConfigLayout* layout) {
    return layout->place == ConfigAfterFirstOccurrence;
}
// Whether line n lies in the first occurrence (header excluded).
inline bool ConfigLayoutInFirstOccurrence(const ConfigLayout* layout, size_t n) {
    return layout->place != ConfigBeforeSection && n > layout->header && n <= layout->last;
}
