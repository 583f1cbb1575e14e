// Line constructors and the release of a document.
#include "document/config_document.h"
#include "config/config_heap.h"

#include <cstring>

namespace {

// Copies at most capacity - 1 characters and terminates: a field never
// receives more than it holds.
void CopyText(char* field, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n > kConfigTextCapacity - 1)
        n = kConfigTextCapacity - 1;
    std::memcpy(field, text ? text : "", n);
    field[n] = '\0';
}

ConfigLine* NewLine(int32_t kind) {
    // Only the start of each text field needs clearing: every text is
    // terminated, and nothing reads past its terminator.
    auto* line = static_cast<ConfigLine*>(ConfigHeapAlloc(sizeof(ConfigLine)));
    if (!line)
        return nullptr;
    line->kind = kind;
    line->name[0] = '\0';
    line->value[0] = '\0';
    line->comment[0] = '\0';
    line->next = nullptr;
    line->source[0] = '\0';
    line->sourceLength = 0; // made by the program: written from its fields
    line->longText = nullptr;
    line->longLength = 0;
    line->retained = nullptr;
    return line;
}

} // namespace

struct ConfigRetainedBlock {
    ConfigRetainedBlock* next;
    void* block;
};

ConfigLine* NewRawLine(const char* text) {
    ConfigLine* line = NewLine(RawLine);
    if (line)
        CopyText(line->name, text);
    return line;
}

ConfigLine* NewSectionLine(const char* name, const char* comment) {
    ConfigLine* line = NewLine(SectionLine);
    if (line) {
        CopyText(line->name, name);
        CopyText(line->comment, comment);
    }
    return line;
}

ConfigLine* NewKeyLine(const char* key, const char* value, const char* comment) {
    ConfigLine* line = NewLine(KeyLine);
    if (line) {
        CopyText(line->name, key);
        CopyText(line->value, value);
        CopyText(line->comment, comment);
    }
    return line;
}

ConfigLine* NewLongLine(char* text, size_t length) {
    ConfigLine* line = NewLine(LongLine);
    if (line) {
        line->longText = text;
        line->longLength = length;
    }
    return line;
}

ConfigDocument* ConfigDocumentNew() {
    return NewRawLine("# config file");
}

void ConfigDocumentFree(ConfigDocument* document) {
    if (!document)
        return;
    for (ConfigRetainedBlock* kept = document->retained; kept;) {
        ConfigRetainedBlock* next = kept->next;
        ConfigHeapFree(kept->block);
        ConfigHeapFree(kept);
        kept = next;
    }
    while (document) {
        ConfigLine* next = document->next;
        ConfigHeapFree(document->longText);
        ConfigHeapFree(document);
        document = next;
    }
}

void ConfigLineSetValue(ConfigLine* line, const char* value) {
    CopyText(line->value, value);
    line->sourceLength = 0; // its text as read no longer holds its value
}

int ConfigDocumentRetain(ConfigDocument* document, void* block) {
    auto* kept = document ? static_cast<ConfigRetainedBlock*>(ConfigHeapAlloc(sizeof(ConfigRetainedBlock))) : nullptr;
    if (!kept) {
        ConfigHeapFree(block);
        return 1;
    }
    kept->block = block;
    kept->next = document->retained;
    document->retained = kept;
    return 0;
}
