// The settings pass done key by key through a document: the straightforward
// reading of the format that the scanning load and save are checked against.
// The document's lines are placed by the file's layout (settings_layout.h)
// in one walk for all the keys of the table.
#include "document/settings_document_pass.h"

#include "document/key_transfer.h"
#include "document/value_document.h"
#include "settings/settings_key_table.h"
#include "settings/settings_layout.h"

#include <cstring>

namespace {

int32_t* CountFor(const SettingsKeyRow& row, int32_t* count) {
    *count = row.elementCount;
    return row.elementCount > 1 ? count : nullptr;
}

// The layout of the document's lines as a line view: a line's name is the
// piece every rule looks at (a raw line's name is its whole text).
ConfigLayoutStep AddLine(ConfigLayout* layout, const ConfigLine* line) {
    ConfigLineView view{line->kind, ConfigSpan{0, line->nameLength}, ConfigSpan{0, 0}, ConfigSpan{0, 0}};
    return ConfigLayoutAdd(layout, line->name, view);
}

// Per row of the table, the line a load reads and the line a save sets.
struct DocumentPlaces {
    ConfigLine* loadLine[kSettingsKeyCount];
    ConfigLine* saveLine[kSettingsKeyCount];
    ConfigLine* lastOfSection; // the first occurrence's last line, or null
    ConfigLine* last;          // the document's last line
};

void PlaceLines(ConfigDocument* document, DocumentPlaces* places) {
    SettingsLayout settings;
    SettingsLayoutStart(&settings);
    for (size_t row = 0; row < kSettingsKeyCount; ++row)
        places->loadLine[row] = places->saveLine[row] = nullptr;
    places->lastOfSection = nullptr;
    for (ConfigLine* line = document; line; line = line->next) {
        places->last = line;
        ConfigLayoutStep step = AddLine(&settings.layout, line);
        if (step.loadRow >= 0)
            places->loadLine[step.loadRow] = line;
        if (step.saveRow >= 0)
            places->saveLine[step.saveRow] = line;
        if (settings.layout.place == ConfigInFirstOccurrence)
            places->lastOfSection = line;
    }
}

// Adds the key after the first occurrence's last line, or, without the
// section, the section and the key at the end of the document; what is
// added then ends the first occurrence. 1 without memory.
int AddKey(DocumentPlaces* places, const char* key, const char* value) {
    ConfigLine* added = NewKeyLine(key, value, nullptr);
    if (!added)
        return 1;
    if (!places->lastOfSection) {
        ConfigLine* header = NewSectionLine(kSettingsSection, nullptr);
        if (!header) {
            ConfigDocumentFree(added);
            return 1;
        }
        places->last->next = header;
        places->lastOfSection = header;
    }
    added->next = places->lastOfSection->next;
    places->lastOfSection->next = added;
    places->lastOfSection = added;
    return 0;
}

} // namespace

int SaveSettingsThroughDocument(ConfigDocument* document, const void* settings) {
    DocumentPlaces places;
    PlaceLines(document, &places);
    const auto* record = static_cast<const unsigned char*>(settings);
    int result = 0;
    for (size_t row = 0; row < kSettingsKeyCount; ++row) {
        const SettingsKeyRow& key = SettingsKeyTable[row];
        int32_t count = 0;
        char text[kConfigTextCapacity];
        ValueTextResult formatted = FormatValueText(text, record + key.offset, key.typeName, CountFor(key, &count));
        if (formatted == ValueTextNone && key.elementCount > 1)
            continue; // nothing to write: the document is unchanged
        if (formatted != ValueTextWritten) {
            result = 1; // longer than a value text holds: the document keeps the old text
            continue;
        }
        if (places.saveLine[row])
            result |= ConfigLineSetValue(places.saveLine[row], text);
        else
            result |= AddKey(&places, key.key, text);
    }
    return result;
}

void FindSettingsTexts(ConfigDocument* document, const char* texts[kSettingsKeyCount]) {
    DocumentPlaces places;
    PlaceLines(document, &places);
    for (size_t row = 0; row < kSettingsKeyCount; ++row)
        texts[row] = places.loadLine[row] ? places.loadLine[row]->value : nullptr;
}

int LoadSettingsFromDocument(ConfigDocument* document, void* settings) {
    if (!document->next)
        return 1; // one line: nothing to load
    DocumentPlaces places;
    PlaceLines(document, &places);
    auto* record = static_cast<unsigned char*>(settings);
    int result = 0;
    for (size_t row = 0; row < kSettingsKeyCount; ++row) {
        const SettingsKeyRow& key = SettingsKeyTable[row];
        int32_t count = 0;
        if (!places.loadLine[row])
            result = 1; // the key is not in the section: its storage is untouched
        else
            result |= LoadValueText(document, places.loadLine[row]->value, key.typeName, record + key.offset,
                                    CountFor(key, &count));
    }
    return result;
}
