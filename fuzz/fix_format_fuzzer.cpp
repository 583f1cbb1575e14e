// check --fix and fmt against the module's own reader, from arbitrary
// bytes: fmt changes nothing the module finds, and a second fmt changes
// nothing at all; --fix changes only the keys it says it changes (the
// readings it hands the edit, and level_id), each to what it says.
#include "qvcfg/check/check_fixes.h"
#include "qvcfg/edit/preset_format.h"
#include "qvcfg/edit/setting_values.h"

#include "document/config_document.h"
#include "document/settings_document_pass.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

// What the module finds for every key of the table ("\x01": not found).
std::vector<std::string> Found(const std::string& bytes) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
    ConfigReadStatus status;
    ConfigDocument* document = ConfigDocumentReadStream(stream, &status);
    ConfigInputStreamClose(stream);
    std::vector<std::string> values(kSettingsKeyCount, "\x01");
    const char* texts[kSettingsKeyCount];
    if (document)
        FindSettingsTexts(document, texts);
    for (size_t i = 0; i < kSettingsKeyCount && document; ++i)
        if (texts[i])
            values[i] = texts[i];
    ConfigDocumentFree(document);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // What an edit refuses before it starts: zero bytes, UTF-16 text.
    if (bytes.find('\0') != std::string::npos || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
        bytes.compare(0, 2, "\xFE\xFF") == 0)
        return 0;
    std::vector<std::string> before = Found(bytes);

    const std::vector<PresetLine> split = SplitPresetLines(bytes);
    std::vector<PresetLine> formatted = split;
    FormatPresetLines(&formatted);
    const std::string formattedBytes = JoinPresetLines(formatted);
    Check(Found(formattedBytes) == before, "fmt changes nothing the module finds");
    std::vector<PresetLine> again = std::move(formatted);
    Check(FormatPresetLines(&again) == 0 && JoinPresetLines(again) == formattedBytes, "a second fmt changes nothing");

    std::vector<PresetLine> fixed = split;
    LineRewrite rewrite;
    FixPresetLines(&fixed, std::set<std::string>(), false, &rewrite);
    std::vector<std::string> after = Found(JoinPresetLines(fixed));
    std::set<size_t> said;
    for (const PresetChange& reading : rewrite.readings) {
        size_t row = static_cast<size_t>(reading.row - SettingsKeyTable);
        said.insert(row);
        if (!reading.unset) {
            std::vector<SettingElement> elements;
            std::string problem;
            Check(after[row] != "\x01", "a key read anew is found");
            Check(ParseValueStrictly(after[row], *reading.row, &elements, &problem), "a key read anew is wholly a value");
            Check(elements.size() == reading.elements.size(), "a key read anew has the elements said");
        }
    }
    for (const PresetChange& change : rewrite.changes)
        said.insert(static_cast<size_t>(change.row - SettingsKeyTable));
    for (size_t row = 0; row < kSettingsKeyCount; ++row)
        if (!said.count(row))
            Check(after[row] == before[row], "a fix changes only the keys it says");
    return 0;
}
