// Finding and setting a key's value text by section and key.
#include "config/ascii.h"
#include "document/config_document.h"

#include <cstring>

namespace {

bool FitsField(const char* text) {
    return std::strlen(text) < kConfigTextCapacity;
}

// Lines that a key is compared with: every line but a section header. A raw
// line takes part with its whole text; as such texts begin with "#" or "=",
// no ordinary key matches one. A long line is never matched.
bool MatchesKey(const ConfigLine* line, const char* key) {
    return line->kind != SectionLine && line->kind != LongLine && EqualIgnoringAsciiCase(line->name, key);
}

} // namespace

const char* ConfigDocumentFind(ConfigDocument* document, const char* section, const char* key) {
    if (!document || !section || !key)
        return nullptr;
    bool inside = false;
    for (ConfigLine* line = document; line; line = line->next) {
        if (line->kind == SectionLine)
            inside = EqualIgnoringAsciiCase(line->name, section);
        else if (inside && MatchesKey(line, key))
            return line->value;
    }
    return nullptr;
}

int ConfigDocumentSet(ConfigDocument* document, const char* section, const char* key, const char* value) {
    if (!document || !section || !key || !value)
        return 1;
    if (!FitsField(section) || !FitsField(key) || !FitsField(value))
        return 1;
    ConfigLine* last = document;
    ConfigLine* header = nullptr;
    for (ConfigLine* line = document; line; line = line->next) {
        last = line;
        if (line->kind == SectionLine && EqualIgnoringAsciiCase(line->name, section)) {
            header = line;
            break;
        }
    }
    if (header) {
        // Only the first occurrence of the section: up to the next header.
        ConfigLine* end = header;
        for (ConfigLine* line = header->next; line && line->kind != SectionLine; line = line->next) {
            if (MatchesKey(line, key)) {
                ConfigLineSetValue(line, value);
                return 0;
            }
            end = line;
        }
        ConfigLine* added = NewKeyLine(key, value, nullptr);
        if (!added)
            return 1;
        added->next = end->next;
        end->next = added;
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

