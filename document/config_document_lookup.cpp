// Finding and setting a key's value text by section and key: the document's
// lines go through the same layout of the file as the load's and the save's
// lines (config_layout.h), one key at a time, passing over the lines outside
// the section as the load does.
#include "config/ascii.h"
#include "config/config_layout.h"
#include "document/config_document.h"

#include <cstring>

namespace {

bool FitsField(const char* text) {
    return std::strlen(text) < kConfigTextCapacity;
}

// The one key a lookup follows, as row 0.
struct OneKey {
    const char* key;
    size_t length;
};

int FindOneKey(const char* key, size_t length, void* context) {
    const auto* wanted = static_cast<const OneKey*>(context);
    return EqualIgnoringAsciiCase(key, length, wanted->key, wanted->length) ? 0 : -1;
}

// A layout of the document's lines for one section and key.
struct Lookup {
    OneKey key;
    long long loadLine[1];
    long long saveLine[1];
    ConfigLayout layout;

    Lookup(const char* section, const char* wanted) : key{wanted, std::strlen(wanted)} {
        ConfigLayoutStart(&layout, section, FindOneKey, &key, 1, loadLine, saveLine);
    }
    // The line as the layout takes it: a line's name is the piece every rule
    // looks at (a raw line's name is its whole text).
    ConfigLayoutStep Add(const ConfigLine* line) {
        ConfigLineView view{line->kind, ConfigSpan{0, line->nameLength}, ConfigSpan{0, 0}, ConfigSpan{0, 0}};
        return ConfigLayoutAdd(&layout, line->name, view);
    }
};

// Outside the section only a header can change the layout: the lines up to
// the next header are passed over without it (the load passes over the
// same lines unread). The last line before that header, or the document's.
ConfigLine* LastBeforeHeader(ConfigLine* line) {
    while (line->next && line->next->kind != SectionLine)
        line = line->next;
    return line;
}

} // namespace

const char* ConfigDocumentFind(ConfigDocument* document, const char* section, const char* key) {
    if (!document || !section || !key)
        return nullptr;
    Lookup lookup(section, key);
    for (ConfigLine* line = document; line; line = line->next) {
        if (lookup.Add(line).loadRow == 0)
            return line->value;
        if (ConfigLayoutLoadWantsHeadersOnly(&lookup.layout))
            line = LastBeforeHeader(line);
    }
    return nullptr;
}

int ConfigDocumentSet(ConfigDocument* document, const char* section, const char* key, const char* value) {
    if (!document || !section || !key || !value)
        return 1;
    if (!FitsField(section) || !FitsField(key) || !FitsField(value))
        return 1;
    Lookup lookup(section, key);
    ConfigLine* last = document;            // the document's last line
    ConfigLine* lastOfSection = nullptr;    // the first occurrence's last line
    for (ConfigLine* line = document; line; line = line->next) {
        last = line;
        ConfigLayoutStep step = lookup.Add(line);
        if (step.saveRow == 0) {
            return ConfigLineSetValue(line, value);
        }
        if (ConfigLayoutSaveIsComplete(&lookup.layout))
            break;
        if (lookup.layout.place == ConfigInFirstOccurrence)
            lastOfSection = line;
        else if (ConfigLayoutLoadWantsHeadersOnly(&lookup.layout))
            line = last = LastBeforeHeader(line); // before the first occurrence
    }
    if (lastOfSection) {
        ConfigLine* added = NewKeyLine(key, value, nullptr);
        if (!added)
            return 1;
        added->next = lastOfSection->next;
        lastOfSection->next = added;
        return 0;
    }
    ConfigLine* newHeader = NewSectionLine(section, nullptr);
    ConfigLine* added = newHeader ? NewKeyLine(key, value, nullptr) : nullptr;
    if (!added) {
        ConfigDocumentFree(newHeader);
        return 1;
    }
    newHeader->next = added;
    last->next = newHeader;
    return 0;
}
