#include "settings/settings_pass.h"

#include "config/ascii.h"
#include "config/config_file_bytes.h"
#include "config/config_stream_lines.h"
#include "config/config_text_buffer.h"
#include "config/config_heap.h"
#include "config/config_input_stream.h"
#include "config/value_text.h"
#include "settings/settings_key_table.h"
#include "settings/settings_key_types.h"
#include "settings/settings_layout.h"
#include "settings/settings_save.h"
#include "platform/platform.h"

#include <cstring>

namespace {

constexpr size_t kRecordBytes = 6728;

// ---- Loading in one pass over the file -------------------------------------
//
// A load stores, for each key of the table, the value of the first line in
// file order that has the key inside any occurrence of the section: what a
// lookup of each key in the whole document finds. Scanning the file once
// gets the same values without building the document. The values are staged
// and reach the record only once the whole file has been read, so that a
// file that cannot be read leaves the record untouched.

struct LoadScan {
    const ValueTypeRow* const* types = SettingsKeyTypes();
    size_t found = 0;
    int32_t stored[kSettingsKeyCount] = {}; // elements staged per row
    SettingsLayout layout;
    unsigned char staged[kRecordBytes];
};

// What TransferKey stores for the row, without a lookup of its type name or
// a block for its array.
void Stage(LoadScan* scan, int r, const char* value, size_t length) {
    const SettingsKeyRow& row = SettingsKeyTable[r];
    const ValueTypeRow& type = *scan->types[r];
    unsigned char* field = scan->staged + row.offset;
    if (row.elementCount > 1) {
        int32_t count = ParseArrayValueInto(value, length, type, field, row.elementCount);
        scan->stored[r] = count < row.elementCount ? count : row.elementCount;
    } else {
        LoadScalarText(value, length, type, field);
        scan->stored[r] = 1;
    }
    ++scan->found;
}

int Commit(const LoadScan& scan, unsigned char* record) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r) {
        const SettingsKeyRow& row = SettingsKeyTable[r];
        if (scan.stored[r] == 0)
            continue;
        unsigned char* to = record + row.offset;
        const unsigned char* from = scan.staged + row.offset;
        size_t bytes = scan.types[r]->width * static_cast<size_t>(scan.stored[r]);
        // Most fields are one 32-bit or 64-bit number: copied as one.
        if (bytes == 4)
            std::memcpy(to, from, 4);
        else if (bytes == 8)
            std::memcpy(to, from, 8);
        else
            std::memcpy(to, from, bytes);
    }
    return scan.found == kSettingsKeyCount ? 0 : 1;
}

} // namespace

int LoadSettingsFromStream(ConfigInputStream* stream, void* settings) {
    auto* record = static_cast<unsigned char*>(settings);
    LoadScan scan;
    SettingsLayoutStart(&scan.layout);
    ConfigStreamLines lines;
    lines.stream = stream;
    ConfigTextLine line;
    for (;;) {
        // Once every key has its line, no later line changes what the load
        // stores: the rest is only read through, so that a file that cannot
        // be read whole still loads nothing.
        if (scan.found == kSettingsKeyCount) {
            ConfigStreamSkipToEnd(&lines);
            break;
        }
        // Outside the section only a header can change anything, and only a
        // line that begins with "[" can be one: the lines up to the next
        // such line are passed over unread.
        if (ConfigLayoutLoadWantsHeadersOnly(&scan.layout.layout))
            ConfigStreamSkipToLineStarting(&lines, '[');
        if (!ConfigStreamNextLine(&lines, &line))
            break;
        ConfigLineView view;
        ConfigLayoutStep step;
        if (SettingsLayoutAddLine(&scan.layout, line, &view, &step) && step.loadRow >= 0)
            Stage(&scan, step.loadRow, ConfigSpanText(line.text, view.value), view.value.length);
    }
    // A file that could not be read whole loads nothing. (A file of one
    // line, which stands for the fresh document, loads nothing either: a
    // key is found only on a line after a header.)
    if (ConfigInputStreamStatus(stream) != ConfigReadOk)
        return 1;
    return Commit(scan, record);
}

int LoadSettingsFromStreamWhole(ConfigInputStream* stream, void* settings) {
    int result = LoadSettingsFromStream(stream, settings);
    // A read error, or a text this format cannot carry (UTF-16, a zero
    // byte): the scan committed nothing, and the caller must not take the
    // record for what the file holds.
    if (ConfigInputStreamStatus(stream) != ConfigReadOk)
        result = kSettingsFileUnreadable;
    return result;
}

namespace {

int WriteToReplacement(void* replacement, const char* bytes, size_t size) {
    return PlatformWriteReplacement(static_cast<PlatformReplacement*>(replacement), bytes, size);
}

// One save from the file's old content to its new one, under the lock: the
// old bytes are read through the lock, so the file read is the file
// replaced. The new content is streamed into the replacement as it is
// built, so a save holds the old file's bytes and one block of the new
// content, not both files whole.
int SaveLocked(PlatformSaveLock* lock, const unsigned char* record) {
    char* bytes = nullptr;
    size_t size = 0;
    ConfigReadStatus status = ConfigReadLockedFileBytes(lock, &bytes, &size);
    // Writing over a file that could not be read whole would lose the lines
    // that were not read.
    if (status != ConfigReadOk && status != ConfigReadMissing) {
        ConfigHeapFree(bytes);
        return PlatformCommitFailed;
    }
    PlatformReplacement* replacement = PlatformBeginReplacement(lock);
    if (!replacement) {
        ConfigHeapFree(bytes);
        return PlatformCommitFailed;
    }
    ConfigTextBuffer out;
    out.sink = WriteToReplacement;
    out.sinkContext = replacement;
    int built = SaveSettingsToBuffer(bytes, size, record, &out);
    ConfigHeapFree(bytes);
    int result = PlatformCommitFailed;
    if (built == 0 && ConfigTextBufferFlush(&out) == 0)
        result = PlatformCommitReplacement(replacement);
    else
        PlatformAbandonReplacement(replacement);
    ConfigTextBufferFree(&out);
    return result;
}

// The lock spans the read of the old file and the replacement, so that a
// concurrent save (another thread, host or qvcfg) never replaces the file
// with content built from a stale copy. A file that another save created
// while this one built its first content is saved again from what it holds.
int SaveRecordLocked(PlatformSaveLock* lock, void* record) {
    return SaveLocked(lock, static_cast<const unsigned char*>(record));
}

int Save(const char* path, const unsigned char* record) {
    return PlatformSaveInRounds(path, SaveRecordLocked, const_cast<unsigned char*>(record));
}

} // namespace

int TransferAllSettings(const char* mode, const char* path, void* settings) {
    auto* record = static_cast<unsigned char*>(settings);
    if (std::strcmp(mode, "load") == 0) {
        ConfigReadStatus status;
        ConfigInputStream* stream = ConfigInputStreamOpen(path, &status);
        if (!stream)
            return status == ConfigReadMissing ? 1 : kSettingsFileUnreadable; // either loads nothing
        int result = LoadSettingsFromStreamWhole(stream, record);
        ConfigInputStreamClose(stream);
        return result;
    }
    if (std::strcmp(mode, "save") == 0)
        return Save(path, record);
    return 1;
}

