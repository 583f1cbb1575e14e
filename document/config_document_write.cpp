// Writing a document back to its file.
#include "document/config_document.h"
#include "config/config_heap.h"
#include "platform/platform.h"

char* ConfigDocumentSerialize(const ConfigDocument* document, int aligned, size_t* size) {
    ConfigTextBuffer buffer;
    for (const ConfigLine* line = document; line; line = line->next)
        ConfigTextBufferAppendLine(&buffer, line, aligned, nullptr);
    if (buffer.failed) {
        ConfigTextBufferFree(&buffer);
        return nullptr;
    }
    *size = buffer.size;
    return buffer.data;
}

int ConfigDocumentWrite(ConfigDocument* document, const char* path, int aligned) {
    if (!document)
        return 1;
    size_t size = 0;
    char* bytes = path ? ConfigDocumentSerialize(document, aligned, &size) : nullptr;
    ConfigDocumentFree(document);
    if (!bytes)
        return 1;
    int result = PlatformReplaceFileDurably(path, bytes, size);
    ConfigHeapFree(bytes);
    return result;
}
