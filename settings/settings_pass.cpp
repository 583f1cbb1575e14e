#include "settings/settings_pass.h"

#include "config/config_document.h"
#include "config/key_transfer.h"
#include "settings/settings_key_table.h"

#include <cstring>

namespace {

int TransferRows(ConfigDocument* document, const char* mode, unsigned char* record) {
    int result = 0;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        int32_t count = row.elementCount;
        result |= TransferKey(document, mode, kSettingsSection, row.key, row.typeName, record + row.offset,
                              row.elementCount > 1 ? &count : nullptr);
    }
    return result;
}

} // namespace

int TransferAllSettings(const char* mode, const char* path, void* settings) {
    bool load = std::strcmp(mode, "load") == 0;
    bool save = std::strcmp(mode, "save") == 0;
    if (!load && !save)
        return 1;
    ConfigReadStatus status = ConfigReadOk;
    ConfigDocument* document = ConfigDocumentRead(path, &status);
    if (!document)
        return 1;
    auto* record = static_cast<unsigned char*>(settings);
    if (load) {
        if (!document->next) { // nothing to load: a missing, empty or one-line file
            ConfigDocumentFree(document);
            return 1;
        }
        int result = TransferRows(document, mode, record);
        ConfigDocumentFree(document);
        return result;
    }
    // Writing a document that does not hold the whole file would lose the
    // lines that could not be read.
    if (status != ConfigReadOk && status != ConfigReadMissing) {
        ConfigDocumentFree(document);
        return 1;
    }
    if (TransferRows(document, mode, record) != 0) {
        ConfigDocumentFree(document);
        return 1;
    }
    return ConfigDocumentWrite(document, path, 1);
}
