// Computing the layout of a file from its lines, one at a time.
#include "config/config_layout.h"

#include "config/ascii.h"

#include <cstring>

void ConfigLayoutStart(ConfigLayout* layout, const char* section, ConfigLayoutFindKey findKey, void* context,
                       size_t keyCount, long long* loadLine, long long* saveLine) {
    layout->section = section;
    layout->sectionLength = std::strlen(section);
    layout->findKey = findKey;
    layout->findKeyContext = context;
    layout->keyCount = keyCount;
    layout->loadLine = loadLine;
    layout->saveLine = saveLine;
    for (size_t r = 0; r < keyCount; ++r)
        loadLine[r] = saveLine[r] = -1;
    layout->lines = 0;
    layout->inSection = false;
    layout->place = ConfigBeforeSection;
    layout->header = layout->last = 0;
}

ConfigLayoutStep ConfigLayoutAdd(ConfigLayout* layout, const char* text, const ConfigLineView& view) {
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
    int r = layout->findKey(ConfigSpanText(text, view.name), view.name.length, layout->findKeyContext);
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
