// qvcfg's line-level preset editor against the module's own reader: from
// arbitrary bytes, setting or removing one key must change what the module
// finds for that key, and nothing else; splitting and joining the lines must
// give the bytes back.
#include "qvcfg/edit/preset_lines.h"

#include "document/config_document.h"
#include "document/settings_document_pass.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

// What the module finds for every key of the table (null: not found).
std::vector<std::string> Found(const std::string& bytes, std::vector<bool>* present) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
    ConfigReadStatus status;
    ConfigDocument* document = ConfigDocumentReadStream(stream, &status);
    ConfigInputStreamClose(stream);
    std::vector<std::string> values(kSettingsKeyCount);
    present->assign(kSettingsKeyCount, false);
    const char* texts[kSettingsKeyCount];
    if (document)
        FindSettingsTexts(document, texts);
    for (size_t i = 0; i < kSettingsKeyCount && document; ++i) {
        const char* value = texts[i];
        if (value) {
            values[i] = value;
            (*present)[i] = true;
        }
    }
    ConfigDocumentFree(document);
    return values;
}

bool HasLongLine(const std::vector<PresetLine>& lines) {
    for (const PresetLine& line : lines)
        if (line.text.size() + 1 > 511)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the key and the edit; the rest is the file.
    size_t row = data[0] % kSettingsKeyCount;
    bool remove = (data[0] & 0x80) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (bytes.find('\0') != std::string::npos)
        return 0; // refused before any edit
    {
        // Bytes the module does not read at all (a UTF-16 byte-order mark):
        // no edit can make it find a key.
        ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
        bool unread = ConfigInputStreamStatus(stream) == ConfigReadUnsupported;
        ConfigInputStreamClose(stream);
        if (unread)
            return 0;
    }
    std::vector<PresetLine> lines = SplitPresetLines(bytes);
    Check(JoinPresetLines(lines) == bytes, "split and join give the bytes back");

    std::vector<bool> before, after;
    std::vector<std::string> old = Found(bytes, &before);
    Check(PresetSetsKey(lines, SettingsKeyTable[row]) == before[row] || !before[row],
          "a key the module finds is one the editor sees");
    const char* value = SettingsKeyTable[row].elementCount > 1 ? "{7,8}" : "7";
    if (remove)
        RemovePresetKey(&lines, SettingsKeyTable[row]);
    else
        SetPresetValue(&lines, SettingsKeyTable[row], value);
    if (HasLongLine(lines))
        return 0; // qvcfg's check through the module refuses such a result
    std::vector<std::string> now = Found(JoinPresetLines(lines), &after);
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        if (i == row) {
            if (remove)
                Check(!after[i], "a removed key is no longer found");
            else
                Check(after[i] && now[i] == value, "a set key is found with its new value");
            continue;
        }
        Check(after[i] == before[i] && now[i] == old[i], "other keys read as before");
    }
    return 0;
}
