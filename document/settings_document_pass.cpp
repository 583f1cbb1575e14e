// The settings pass done key by key through a document: the straightforward
// reading of the format that the scanning load and save are checked against.
#include "document/settings_document_pass.h"

#include "document/key_transfer.h"
#include "settings/settings_key_table.h"

namespace {

int32_t* CountFor(const SettingsKeyRow& row, int32_t* count) {
    *count = row.elementCount;
    return row.elementCount > 1 ? count : nullptr;
}

int TransferRows(ConfigDocument* document, const char* mode, unsigned char* record) {
    int result = 0;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        int32_t count = 0;
        result |= TransferKey(document, mode, kSettingsSection, row.key, row.typeName, record + row.offset,
                              CountFor(row, &count));
    }
    return result;
}

} // namespace

int SaveSettingsThroughDocument(ConfigDocument* document, const void* settings) {
    return TransferRows(document, "save", static_cast<unsigned char*>(const_cast<void*>(settings)));
}

int LoadSettingsFromDocument(ConfigDocument* document, void* settings) {
    if (!document->next)
        return 1; // one line: nothing to load
    return TransferRows(document, "load", static_cast<unsigned char*>(settings));
}
