#include "settings/settings_save.h"

#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/config_input_stream.h"
#include "config/config_layout.h"
#include "config/config_line_writer.h"
#include "config/value_text.h"
#include "settings/settings_key_table.h"
#include "settings/settings_layout.h"

#include <cstring>

namespace {

// A line the save makes (no source text: written from its fields).
void AppendMadeLine(ConfigTextBuffer* out, int32_t kind, const char* name, const char* value) {
    ConfigLinePieces line{};
    line.kind = kind;
    line.name = ConfigText{name, std::strlen(name)};
    line.value = ConfigText{value, std::strlen(value)};
    ConfigTextBufferAppendPieces(out, line, 1, nullptr);
}

void AppendKey(ConfigTextBuffer* out, const char* key, const char* value) {
    AppendMadeLine(out, KeyLine, key, value);
}

// The first scan: the layout, up to the end of the section's first
// occurrence (no later line changes what a save sets).
void Survey(const char* bytes, size_t size, ConfigLayout* layout) {
    size_t position = 0;
    ConfigTextLine line;
    while (!ConfigLayoutSaveIsComplete(layout) && ConfigNextLine(bytes, size, &position, &line)) {
        ConfigLineView view;
        ConfigLayoutStep step;
        ConfigLayoutAddLine(layout, line, &view, &step);
    }
}

// The lines the save sets, in file order, with their rows.
struct SetLine {
    long long line;
    int row;
};

size_t SetLinesInOrder(const ConfigLayout& layout, SetLine* set) {
    size_t n = 0;
    for (size_t r = 0; r < kSettingsKeyCount; ++r) {
        if (layout.saveLine[r] < 0)
            continue;
        size_t at = n++;
        while (at > 0 && set[at - 1].line > layout.saveLine[r]) {
            set[at] = set[at - 1];
            --at;
        }
        set[at] = SetLine{layout.saveLine[r], static_cast<int>(r)};
    }
    return n;
}

void AppendMissingKeys(const ConfigLayout& layout, char (*texts)[kConfigTextCapacity], ConfigTextBuffer* out) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r)
        if (layout.saveLine[r] < 0)
            AppendKey(out, SettingsKeyTable[r].key, texts[r]);
}

// Old bytes that the new content holds unchanged, not yet handed on: a run
// of lines each written exactly as it was read, with the CR LF it had (and a
// header's empty line before it). A file a save wrote before is, but for its
// set values, one such run: it goes on in large pieces straight from the old
// bytes.
struct UnchangedRun {
    size_t start = 0;
    size_t end = 0;
};

void HandOn(const char* bytes, UnchangedRun* run, ConfigTextBuffer* out) {
    if (run->end > run->start)
        ConfigTextBufferAppendRun(out, bytes + run->start, run->end - run->start);
    run->start = run->end = 0;
}

bool IsCrLf(const char* bytes, size_t size, size_t at) {
    return at + 2 <= size && bytes[at] == '\r' && bytes[at + 1] == '\n';
}

// Adds the line to the run when the old bytes hold its written form: its
// text as read, its CR LF, and for a header the empty line before it.
bool JoinRun(const char* bytes, size_t size, const ConfigTextLine& line, const ConfigLinePieces& pieces,
             UnchangedRun* run, ConfigTextBuffer* out) {
    size_t start = static_cast<size_t>(line.text - bytes);
    size_t end = start + line.length;
    if (!IsCrLf(bytes, size, end) || !ConfigLineWritesAsRead(pieces, 1))
        return false;
    if (pieces.kind == SectionLine) {
        if (start < 2 || !IsCrLf(bytes, size, start - 2))
            return false;
        start -= 2;
    }
    if (run->end != start || run->end == run->start) {
        HandOn(bytes, run, out);
        run->start = start;
    }
    run->end = end + 2;
    return true;
}

// The second scan: every line in its written form, from the old bytes; the
// lines the layout names get the record's values (the key keeps its line,
// its letter case and its comment), and the keys the first occurrence lacks
// follow its last line.
void Rewrite(const char* bytes, size_t size, const ConfigLayout& layout, char (*texts)[kConfigTextCapacity],
             ConfigTextBuffer* out) {
    SetLine set[kSettingsKeyCount];
    size_t setCount = SetLinesInOrder(layout, set);
    size_t nextSet = 0;
    bool hasSection = layout.place != ConfigBeforeSection;
    size_t position = 0;
    size_t n = 0;
    UnchangedRun run;
    ConfigTextLine line;
    while (ConfigNextLine(bytes, size, &position, &line)) {
        ConfigLineView view;
        if (!ConfigClassifyTextLine(line, &view))
            continue;
        ConfigLinePieces pieces = ConfigLinePiecesOfView(line.text, line.length, view);
        if (nextSet < setCount && set[nextSet].line == static_cast<long long>(n)) {
            HandOn(bytes, &run, out);
            const char* value = texts[set[nextSet++].row];
            ConfigText text{value, std::strlen(value)};
            ConfigTextBufferAppendPieces(out, pieces, 1, &text);
        } else if (!JoinRun(bytes, size, line, pieces, &run, out)) {
            HandOn(bytes, &run, out);
            ConfigTextBufferAppendPieces(out, pieces, 1, nullptr);
        }
        if (hasSection && n == layout.last) {
            HandOn(bytes, &run, out);
            AppendMissingKeys(layout, texts, out);
        }
        ++n;
    }
    HandOn(bytes, &run, out);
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

    SettingsLayout settingsLayout;
    SettingsLayoutStart(&settingsLayout);
    ConfigLayout& layout = settingsLayout.layout;
    if (!bytes)
        bytes = "";
    // Bytes the format cannot carry are never saved over.
    if (result == 0 && !ConfigBytesCarryText(bytes, size, true))
        result = 1;
    if (result == 0) {
        Survey(bytes, size, &layout);
        if (layout.lines == 0) {
            // No line at all: the fresh document's comment line comes first.
            AppendMadeLine(out, RawLine, "# config file", "");
        }
        Rewrite(bytes, size, layout, texts, out);
    }
    if (result == 0 && layout.place == ConfigBeforeSection) {
        AppendMadeLine(out, SectionLine, kSettingsSection, "");
        for (size_t r = 0; r < kSettingsKeyCount; ++r)
            AppendKey(out, SettingsKeyTable[r].key, texts[r]);
    }
    ConfigHeapFree(texts);
    return result == 0 && !out->failed ? 0 : 1;
}
