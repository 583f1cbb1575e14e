// Writing a document back to its file.
#include "document/config_document.h"
#include "config/config_heap.h"
#include "config/config_text_buffer_reserve.h"
#include "platform/whole_buffer_replacement.h"

#include <cstring>

namespace {

// A document's line in its written form, from its fields.
void AppendLine(ConfigTextBuffer* buffer, const ConfigLine* line, int aligned) {
    ConfigLinePieces pieces;
    pieces.kind = line->kind;
    pieces.name = ConfigText{line->name, line->nameLength};
    pieces.value = ConfigText{line->value, line->valueLength};
    pieces.comment = ConfigText{line->comment, line->commentLength};
    pieces.source = ConfigText{line->source, line->sourceLength};
    pieces.longText = ConfigText{line->longText, line->longLength};
    ConfigTextBufferAppendPieces(buffer, pieces, aligned, nullptr);
}

// About the size of the written document: each line's texts, with room for
// its padding, separators and line end (a header's empty line too).
size_t WrittenSizeEstimate(const ConfigDocument* document) {
    constexpr size_t kLayoutRoom = 40;
    size_t estimate = 0;
    for (const ConfigLine* line = document; line; line = line->next) {
        size_t fields = line->nameLength + line->valueLength + line->commentLength + line->longLength;
        estimate += (line->sourceLength > fields ? line->sourceLength : fields) + kLayoutRoom;
    }
    return estimate;
}

} // namespace

char* ConfigDocumentSerialize(const ConfigDocument* document, int aligned, size_t* size) {
    ConfigTextBuffer buffer;
    // One block of about the right size, instead of one growing by doubling
    // (each step a new block, the bytes copied again).
    ConfigTextBufferReserve(&buffer, WrittenSizeEstimate(document));
    for (const ConfigLine* line = document; line; line = line->next)
        AppendLine(&buffer, line, aligned);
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
