// Computing the layout of a file from its lines, one at a time.
#include "config/config_layout.h"

#include <cstring>

// Starts a layout and feeds it lines one by one; the section text and both row arrays are kept by
// pointer, so they must outlive it.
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
    // 0 is also a valid line number; these two mean something only once place has left
    // ConfigBeforeSection.
    layout->header = layout->last = 0;
}

ConfigLayoutStep ConfigLayoutAdd(ConfigLayout* layout, const char* text, const ConfigLineView& view) {
    // The lambda supplies the stored context, which the template's two-argument lookup does not
    // pass.
    return ConfigLayoutAddWith(layout, text, view, [layout](const char* key, size_t length) {
        return layout->findKey(key, length, layout->findKeyContext);
    });
}
