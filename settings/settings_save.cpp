#include "settings/settings_save.h"

#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/config_input_stream.h"
#include "config/config_layout.h"
#include "config/config_line_writer.h"
#include "config/value_text.h"
#include "settings/settings_key_table.h"
#include "settings/settings_key_types.h"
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

// Adds the old bytes from start to end to the run.
void Extend(const char* bytes, size_t start, size_t end, UnchangedRun* run, ConfigTextBuffer* out) {
    if (run->end != start || run->end == run->start) {
        HandOn(bytes, run, out);
        run->start = start;
    }
    run->end = end;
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
    Extend(bytes, start, end + 2, run, out);
    return true;
}

// The same for a line no one set, told by its marks and first characters
// where they settle it (no header among them), without classifying it; next
// is where the splitter goes on, just past a CR LF when the line has one.
bool JoinRunByMarks(const char* bytes, const ConfigTextLine& line, size_t next, UnchangedRun* run,
                    ConfigTextBuffer* out) {
    size_t start = static_cast<size_t>(line.text - bytes);
    size_t end = start + line.length;
    if (next != end + 2 || !ConfigTextLineWritesAsRead(line))
        return false;
    Extend(bytes, start, end + 2, run, out);
    return true;
}

// The one scan: every line in its written form, from the old bytes, while
// the layout is computed from the same lines up to the end of the first
// occurrence of the section (no later line changes what a save sets). The
// line the layout names as a key's save line gets the record's value (the
// key keeps its line, its letter case and its comment); the keys the first
// occurrence lacks follow its last line, so they go in before the header
// that ends it, or at the end. From there on a line whose marks show it
// written as read is not classified at all: it joins the run as it lies.
void Rewrite(const char* bytes, size_t size, SettingsLayout* settings, char (*texts)[kConfigTextCapacity],
             ConfigTextBuffer* out) {
    ConfigLayout* layout = &settings->layout;
    UnchangedRun run;
    ConfigBufferLines lines{bytes, size, 0, ConfigMarkWindows{}};
    ConfigTextLine line;
    while (ConfigBufferNextLine(&lines, &line)) {
        if (line.length == 0)
            continue; // dropped, as the classifier drops it
        ConfigLayoutStep step{0, -1, -1, -1};
        ConfigLineView view;
        if (!ConfigLayoutSaveIsComplete(layout)) {
            bool inFirst = layout->place == ConfigInFirstOccurrence;
            SettingsLayoutAddLine(settings, line, &view, &step);
            if (inFirst && ConfigLayoutSaveIsComplete(layout)) { // this header ends the first occurrence
                HandOn(bytes, &run, out);
                AppendMissingKeys(*layout, texts, out);
            }
        } else if (JoinRunByMarks(bytes, line, lines.position, &run, out)) {
            continue;
        } else {
            ConfigClassifyTextLine(line, &view);
        }
        ConfigLinePieces pieces = ConfigLinePiecesOfView(line.text, line.length, view);
        if (step.saveRow >= 0) {
            HandOn(bytes, &run, out);
            const char* value = texts[step.saveRow];
            ConfigText text{value, std::strlen(value)};
            ConfigTextBufferAppendPieces(out, pieces, 1, &text);
        } else if (!JoinRun(bytes, size, line, pieces, &run, out)) {
            HandOn(bytes, &run, out);
            ConfigTextBufferAppendPieces(out, pieces, 1, nullptr);
        }
    }
    HandOn(bytes, &run, out);
    if (layout->place == ConfigInFirstOccurrence) // the first occurrence ends the file
        AppendMissingKeys(*layout, texts, out);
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
    const ValueTypeRow* const* types = SettingsKeyTypes();
    for (size_t r = 0; r < kSettingsKeyCount && result == 0; ++r) {
        const SettingsKeyRow& row = SettingsKeyTable[r];
        const ValueTypeRow& type = *types[r];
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
        Rewrite(bytes, size, &settingsLayout, texts, out);
        if (layout.lines == 0) {
            // No line at all (nothing written yet): the fresh document's
            // comment line comes first.
            AppendMadeLine(out, RawLine, "# config file", "");
        }
    }
    if (result == 0 && layout.place == ConfigBeforeSection) {
        AppendMadeLine(out, SectionLine, kSettingsSection, "");
        for (size_t r = 0; r < kSettingsKeyCount; ++r)
            AppendKey(out, SettingsKeyTable[r].key, texts[r]);
    }
    ConfigHeapFree(texts);
    return result == 0 && !out->failed ? 0 : 1;
}
