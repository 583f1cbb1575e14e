#include "settings/settings_pass.h"

#include "config/ascii.h"
#include "config/config_document.h"
#include "config/config_heap.h"
#include "config/key_transfer.h"
#include "config/value_text.h"
#include "settings/settings_key_table.h"
#include "settings/settings_save.h"
#include "platform/platform.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t kRecordBytes = 6728;

int32_t* CountFor(const SettingsKeyRow& row, int32_t* count) {
    *count = row.elementCount;
    return row.elementCount > 1 ? count : nullptr;
}

// ---- Loading in one pass over the file -------------------------------------
//
// A load stores, for each key of the table, the value of the first line in
// file order that has the key inside any occurrence of the section: what a
// lookup of each key in the whole document finds. Scanning the file once
// gets the same values without building the document. The values are staged
// and reach the record only once the whole file has been read, so that a
// file that cannot be read leaves the record untouched.

// The type row of each settings row, looked up once.
const ValueTypeRow* const* SettingsTypes() {
    static const auto types = [] {
        std::array<const ValueTypeRow*, kSettingsKeyCount> t{};
        for (size_t r = 0; r < kSettingsKeyCount; ++r)
            t[r] = &FindValueType(SettingsKeyTable[r].typeName);
        return t;
    }();
    return types.data();
}

struct LoadScan {
    const ValueTypeRow* const* types = SettingsTypes();
    bool inSection = false;
    size_t lines = 0;
    size_t found = 0;
    int32_t stored[kSettingsKeyCount] = {}; // elements staged per row, -1: not found
    unsigned char staged[kRecordBytes];
};

void VisitLine(const ConfigLine* line, void* context) {
    auto* scan = static_cast<LoadScan*>(context);
    ++scan->lines;
    if (line->kind == SectionLine) {
        scan->inSection = EqualIgnoringAsciiCase(line->name, kSettingsSection);
        return;
    }
    if (!scan->inSection || line->kind == LongLine)
        return;
    int r = FindSettingsKey(line->name);
    if (r < 0 || scan->stored[r] >= 0)
        return; // not a setting, or a later copy that a load never sees
    // What TransferKey stores for the row, without a lookup of its type name
    // or a block for its array.
    const SettingsKeyRow& row = SettingsKeyTable[r];
    const ValueTypeRow& type = *scan->types[r];
    unsigned char* field = scan->staged + row.offset;
    if (row.elementCount > 1) {
        int32_t count = ParseArrayValueInto(line->value, type, field, row.elementCount);
        scan->stored[r] = count < row.elementCount ? count : row.elementCount;
    } else {
        LoadScalarText(line->value, type, field);
        scan->stored[r] = 1;
    }
    ++scan->found;
}

int Commit(const LoadScan& scan, unsigned char* record) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r) {
        const SettingsKeyRow& row = SettingsKeyTable[r];
        if (scan.stored[r] > 0)
            std::memcpy(record + row.offset, scan.staged + row.offset,
                        scan.types[r]->width * static_cast<size_t>(scan.stored[r]));
    }
    return scan.found == kSettingsKeyCount ? 0 : 1;
}

int LoadByScan(ConfigInputStream* stream, unsigned char* record) {
    LoadScan scan;
    for (int32_t& s : scan.stored)
        s = -1;
    ConfigReadStatus status = ConfigScanStream(stream, VisitLine, &scan);
    // A file that yields one line or none (or could not be read) loads
    // nothing: it stands for the fresh document.
    if (status != ConfigReadOk || scan.lines <= 1)
        return 1;
    return Commit(scan, record);
}

// ---- Moving every row through a document ------------------------------------

int TransferRows(ConfigDocument* document, const char* mode, unsigned char* record) {
    int result = 0;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        int32_t count = 0;
        result |= TransferKey(document, mode, kSettingsSection, row.key, row.typeName, record + row.offset,
                              CountFor(row, &count));
    }
    return result;
}

int Save(const char* path, const unsigned char* record) {
    char* bytes = nullptr;
    size_t size = 0;
    ConfigReadStatus status = ConfigReadFileBytes(path, &bytes, &size);
    // Writing over a file that could not be read whole would lose the lines
    // that were not read.
    if (status != ConfigReadOk && status != ConfigReadMissing)
        return 1;
    ConfigTextBuffer out;
    int built = SaveSettingsToBuffer(bytes, size, record, &out);
    ConfigHeapFree(bytes);
    int result = built == 0 ? PlatformReplaceFileDurably(path, out.data, out.size) : 1;
    ConfigTextBufferFree(&out);
    return result;
}

} // namespace

int TransferAllSettings(const char* mode, const char* path, void* settings) {
    auto* record = static_cast<unsigned char*>(settings);
    if (std::strcmp(mode, "load") == 0) {
        ConfigReadStatus status;
        ConfigInputStream* stream = ConfigInputStreamOpen(path, &status);
        if (!stream)
            return status == ConfigReadMissing ? 1 : kSettingsFileUnreadable; // either loads nothing
        int result = LoadByScan(stream, record);
        if (ConfigInputStreamFailed(stream))
            result = kSettingsFileUnreadable; // the scan committed nothing
        ConfigInputStreamClose(stream);
        return result;
    }
    if (std::strcmp(mode, "save") == 0)
        return Save(path, record);
    return 1;
}

int LoadSettingsFromStream(ConfigInputStream* stream, void* settings) {
    return LoadByScan(stream, static_cast<unsigned char*>(settings));
}

int SaveSettingsThroughDocument(ConfigDocument* document, const void* settings) {
    return TransferRows(document, "save", static_cast<unsigned char*>(const_cast<void*>(settings)));
}

int LoadSettingsFromDocument(ConfigDocument* document, void* settings) {
    if (!document->next)
        return 1; // one line: nothing to load
    return TransferRows(document, "load", static_cast<unsigned char*>(settings));
}
