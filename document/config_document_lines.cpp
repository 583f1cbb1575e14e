// Line constructors and the release of a document.
#include "document/config_document.h"
#include "config/config_heap.h"

#include <cstring>

struct ConfigRetainedBlock {
    ConfigRetainedBlock* next;
    void* block;
};

struct ConfigLineValueBlock {
    ConfigLineValueBlock* older;
    // the value text follows
};

namespace {

// A text of at most 511 characters: a field never receives more than a line
// holds.
ConfigText Cut(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    return ConfigText{text ? text : "", n < kConfigTextCapacity ? n : kConfigTextCapacity - 1};
}

char* Place(char** cursor, ConfigText text) {
    char* field = *cursor;
    std::memcpy(field, text.text, text.length);
    field[text.length] = '\0';
    *cursor += text.length + 1;
    return field;
}

// The bytes a line and its texts take: the source bytes (not terminated),
// then name, value and comment, each terminated.
size_t LineBytes(ConfigText name, ConfigText value, ConfigText comment, ConfigText source) {
    return sizeof(ConfigLine) + source.length + name.length + value.length + comment.length + 3;
}

// Builds a line and its texts in memory of LineBytes for them.
ConfigLine* BuildLineAt(void* memory, int32_t kind, ConfigText name, ConfigText value, ConfigText comment,
                        ConfigText source) {
    auto* line = static_cast<ConfigLine*>(memory);
    char* cursor = reinterpret_cast<char*>(line + 1);
    line->kind = kind;
    line->inBlock = 0;
    line->source = cursor;
    line->sourceLength = source.length; // 0 for a line made by the program: written from its fields
    if (source.length)
        std::memcpy(cursor, source.text, source.length);
    cursor += source.length;
    line->name = Place(&cursor, name);
    line->nameLength = name.length;
    line->value = Place(&cursor, value);
    line->valueLength = value.length;
    line->valueCapacity = value.length + 1;
    line->comment = Place(&cursor, comment);
    line->commentLength = comment.length;
    line->next = nullptr;
    line->longText = nullptr;
    line->longLength = 0;
    line->retained = nullptr;
    line->values = nullptr;
    return line;
}

// A line and its texts in one heap block of their own.
ConfigLine* BuildLine(int32_t kind, ConfigText name, ConfigText value, ConfigText comment, ConfigText source) {
    void* memory = ConfigHeapAlloc(LineBytes(name, value, comment, source));
    return memory ? BuildLineAt(memory, kind, name, value, comment, source) : nullptr;
}

const ConfigText kNoText{"", 0};

ConfigText Piece(const ConfigReadText& read, ConfigSpan span) {
    return ConfigText{read.text + span.offset, span.length};
}

} // namespace

ConfigLine* NewRawLine(const char* text) {
    return BuildLine(RawLine, Cut(text), kNoText, kNoText, kNoText);
}

ConfigLine* NewSectionLine(const char* name, const char* comment) {
    return BuildLine(SectionLine, Cut(name), kNoText, Cut(comment), kNoText);
}

ConfigLine* NewKeyLine(const char* key, const char* value, const char* comment) {
    return BuildLine(KeyLine, Cut(key), Cut(value), Cut(comment), kNoText);
}

ConfigLine* NewLongLine(char* text, size_t length) {
    ConfigLine* line = BuildLine(LongLine, kNoText, kNoText, kNoText, kNoText);
    if (line) {
        line->longText = text;
        line->longLength = length;
    } else {
        ConfigHeapFree(text);
    }
    return line;
}

ConfigLine* NewLineFromRead(const ConfigReadText& read) {
    if (read.view.kind == LongLine)
        return NewLongLine(read.longText, read.longLength);
    return BuildLine(read.view.kind, Piece(read, read.view.name), Piece(read, read.view.value),
                     Piece(read, read.view.comment), ConfigText{read.text, read.length});
}

namespace {

// A block of lines is a retained block of its document: the record that
// chains it (whose block is null) is followed by its lines, each aligned
// for a line.
constexpr size_t kLineAlign = alignof(ConfigLine);
constexpr size_t kLineBlockBytes = 32768;
static_assert(sizeof(ConfigRetainedBlock) % kLineAlign == 0, "a block's first line is aligned");

size_t Aligned(size_t bytes) {
    return (bytes + kLineAlign - 1) / kLineAlign * kLineAlign;
}

} // namespace

ConfigLine* ConfigLineBlocksAdd(ConfigLineBlocks* blocks, const ConfigReadText& read) {
    if (read.view.kind == LongLine) // its text is a heap block of its own already
        return NewLineFromRead(read);
    ConfigText name = Piece(read, read.view.name), value = Piece(read, read.view.value);
    ConfigText comment = Piece(read, read.view.comment), source{read.text, read.length};
    size_t bytes = Aligned(LineBytes(name, value, comment, source));
    if (bytes > blocks->left) {
        size_t size = bytes > kLineBlockBytes ? bytes : kLineBlockBytes;
        auto* block = static_cast<ConfigRetainedBlock*>(ConfigHeapAlloc(sizeof(ConfigRetainedBlock) + size));
        if (!block)
            return nullptr;
        block->next = blocks->newest;
        block->block = nullptr;
        blocks->newest = block;
        blocks->cursor = reinterpret_cast<char*>(block + 1);
        blocks->left = size;
    }
    ConfigLine* line = BuildLineAt(blocks->cursor, read.view.kind, name, value, comment, source);
    line->inBlock = 1;
    blocks->cursor += bytes;
    blocks->left -= bytes;
    return line;
}

void ConfigLineBlocksGive(ConfigLineBlocks* blocks, ConfigDocument* document) {
    if (!blocks->newest)
        return;
    ConfigRetainedBlock* oldest = blocks->newest;
    while (oldest->next)
        oldest = oldest->next;
    oldest->next = document->retained;
    document->retained = blocks->newest;
    *blocks = ConfigLineBlocks();
}

ConfigDocument* ConfigDocumentNew() {
    return NewRawLine("# config file");
}

void ConfigDocumentFree(ConfigDocument* document) {
    if (!document)
        return;
    // The retained blocks (among them the blocks of lines) go after the
    // lines, which may lie in them.
    ConfigRetainedBlock* retained = document->retained;
    while (document) {
        ConfigLine* next = document->next;
        ConfigHeapFree(document->longText);
        for (ConfigLineValueBlock* block = document->values; block;) {
            ConfigLineValueBlock* older = block->older;
            ConfigHeapFree(block);
            block = older;
        }
        if (!document->inBlock)
            ConfigHeapFree(document);
        document = next;
    }
    for (ConfigRetainedBlock* kept = retained; kept;) {
        ConfigRetainedBlock* next = kept->next;
        ConfigHeapFree(kept->block);
        ConfigHeapFree(kept);
        kept = next;
    }
}

int ConfigLineSetValue(ConfigLine* line, const char* value) {
    ConfigText text = Cut(value);
    if (text.length >= line->valueCapacity) {
        // The older text stays where it is until the line is released.
        auto* block = static_cast<ConfigLineValueBlock*>(ConfigHeapAlloc(sizeof(ConfigLineValueBlock) + text.length + 1));
        if (!block)
            return 1;
        block->older = line->values;
        line->values = block;
        line->value = reinterpret_cast<char*>(block + 1);
        line->valueCapacity = text.length + 1;
    }
    std::memmove(line->value, text.text, text.length);
    line->value[text.length] = '\0';
    line->valueLength = text.length;
    line->sourceLength = 0; // its text as read no longer holds its value
    return 0;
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
