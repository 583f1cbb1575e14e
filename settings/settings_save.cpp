#include "settings/settings_save.h"

#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/config_line_reader.h"
#include "config/config_line_writer.h"
#include "config/value_text.h"
#include "settings/settings_key_table.h"

#include <cstring>

namespace {

// What the first scan learns: where the first occurrence of the section
// lies and which line of it each key's value replaces.
enum SectionPlace { BeforeSection, InFirstOccurrence, AfterFirstOccurrence };

struct SaveLayout {
    size_t lines = 0; // lines seen; only whether there is any matters past the section
    SectionPlace place = BeforeSection;
    size_t header = 0;
    size_t last = 0;
    long long keyLine[kSettingsKeyCount];
    // Once the first occurrence has ended no line can change the layout: the
    // rest of the file is passed over at the speed of a search for "[".
    bool done = false;
};

void Survey(const ConfigLine* line, void* context) {
    auto* layout = static_cast<SaveLayout*>(context);
    size_t n = layout->lines++;
    if (line->kind == SectionLine) {
        if (layout->place == InFirstOccurrence) {
            layout->place = AfterFirstOccurrence; // the first occurrence runs up to the next header
            layout->done = true;
        }
        else if (layout->place == BeforeSection && EqualIgnoringAsciiCase(line->name, kSettingsSection)) {
            layout->place = InFirstOccurrence;
            layout->header = layout->last = n;
        }
        return;
    }
    if (layout->place != InFirstOccurrence)
        return;
    layout->last = n;
    if (line->kind == LongLine)
        return;
    int r = FindSettingsKey(line->name);
    if (r >= 0 && layout->keyLine[r] < 0)
        layout->keyLine[r] = static_cast<long long>(n);
}

struct SaveWriter {
    const SaveLayout* layout;
    char (*texts)[kConfigTextCapacity];
    ConfigTextBuffer* out;
    size_t line = 0;
};

// A line the save makes (no source text: written from its fields).
void AppendMadeLine(ConfigTextBuffer* out, int32_t kind, const char* name, const char* value) {
    ConfigLine line;
    line.kind = kind;
    std::strcpy(line.name, name);
    std::strcpy(line.value, value);
    line.comment[0] = '\0';
    line.sourceLength = 0;
    line.longText = nullptr;
    line.longLength = 0;
    ConfigTextBufferAppendLine(out, &line, 1, nullptr);
}

void AppendKey(ConfigTextBuffer* out, const char* key, const char* value) {
    AppendMadeLine(out, KeyLine, key, value);
}

void AppendMissingKeys(const SaveWriter& w) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r)
        if (w.layout->keyLine[r] < 0)
            AppendKey(w.out, SettingsKeyTable[r].key, w.texts[r]);
}

void Rewrite(const ConfigLine* line, void* context) {
    auto* w = static_cast<SaveWriter*>(context);
    size_t n = w->line++;
    const SaveLayout& layout = *w->layout;
    const char* value = nullptr;
    bool inFirst = layout.place != BeforeSection && n > layout.header && n <= layout.last;
    if (inFirst && line->kind != LongLine) {
        int r = FindSettingsKey(line->name);
        if (r >= 0 && layout.keyLine[r] == static_cast<long long>(n))
            value = w->texts[r]; // the key keeps its line, its letter case and its comment
    }
    ConfigTextBufferAppendLine(w->out, line, 1, value);
    if (layout.place != BeforeSection && n == layout.last)
        AppendMissingKeys(*w);
}

ConfigReadStatus Scan(const char* bytes, size_t size, ConfigLineVisitor visit, void* context, bool keepLongText,
                      const bool* headersOnly = nullptr) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes ? bytes : "", size);
    if (!stream)
        return ConfigReadNoMemory;
    ConfigReadStatus status = ConfigScanStream(stream, visit, context, keepLongText, headersOnly);
    ConfigInputStreamClose(stream);
    return status;
}

} // namespace

int SaveSettingsToBuffer(const char* bytes, size_t size, const unsigned char* record, ConfigTextBuffer* out) {
    // The value text of every row, as the formatters write it.
    static_assert(kConfigTextCapacity == 512, "value texts hold 511 characters");
    auto* texts = static_cast<char(*)[kConfigTextCapacity]>(
        ConfigHeapAlloc(sizeof(char[kConfigTextCapacity]) * kSettingsKeyCount));
    if (!texts)
        return 1;
    int result = 0;
    for (size_t r = 0; r < kSettingsKeyCount && result == 0; ++r) {
        const SettingsKeyRow& row = SettingsKeyTable[r];
        const ValueTypeRow& type = FindValueType(row.typeName);
        const unsigned char* field = record + row.offset;
        ValueTextResult formatted = row.elementCount > 1
                                        ? FormatArrayText(texts[r], kConfigTextCapacity, field, type, row.elementCount)
                                        : FormatScalarText(texts[r], kConfigTextCapacity, field, type);
        if (formatted != ValueTextWritten)
            result = 1;
    }

    SaveLayout layout;
    for (long long& k : layout.keyLine)
        k = -1;
    if (result == 0 && Scan(bytes, size, Survey, &layout, false, &layout.done) != ConfigReadOk)
        result = 1;
    if (result == 0) {
        if (layout.lines == 0) {
            // No line at all: the fresh document's comment line comes first.
            AppendMadeLine(out, RawLine, "# config file", "");
        }
        SaveWriter writer{&layout, texts, out};
        if (Scan(bytes, size, Rewrite, &writer, true) != ConfigReadOk)
            result = 1;
    }
    if (result == 0 && layout.place == BeforeSection) {
        AppendMadeLine(out, SectionLine, kSettingsSection, "");
        for (size_t r = 0; r < kSettingsKeyCount; ++r)
            AppendKey(out, SettingsKeyTable[r].key, texts[r]);
    }
    ConfigHeapFree(texts);
    return result == 0 && !out->failed ? 0 : 1;
}
