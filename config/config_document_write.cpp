// Writing a document back to its file.
//
// Written forms, each line followed by CR LF:
//   section header  an empty line, then "[name]", then " #comment" if any
//   key line        aligned: the key padded with blanks to 31 characters,
//                   " = ", the value; plain: "key=value"; then " #comment"
//   raw line        its text; a long line, its whole text
#include "config/config_document.h"
#include "config/config_heap.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kAlignedKeyWidth = 31;

struct Output {
    ConfigTextBuffer* buffer;

    void Put(const char* text, size_t length) { ConfigTextBufferAppend(buffer, text, length); }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Blanks(size_t count) {
        static const char kBlanks[] = "                                ";
        while (count > 0) {
            size_t n = count < 32 ? count : 32;
            Put(kBlanks, n);
            count -= n;
        }
    }
};

void PutComment(Output& out, const ConfigLine* line) {
    if (line->comment[0]) {
        out.Put(" #", 2);
        out.Put(line->comment);
    }
}

void PutLine(Output& out, const ConfigLine* line, int aligned, const char* value = nullptr) {
    switch (line->kind) {
    case SectionLine:
        out.Put("\r\n[", 3);
        out.Put(line->name);
        out.Put("]", 1);
        PutComment(out, line);
        break;
    case KeyLine: {
        size_t keyLength = std::strlen(line->name);
        out.Put(line->name, keyLength);
        if (aligned) {
            if (keyLength < kAlignedKeyWidth)
                out.Blanks(kAlignedKeyWidth - keyLength);
            out.Put(" = ", 3);
        } else {
            out.Put("=", 1);
        }
        out.Put(value ? value : line->value);
        PutComment(out, line);
        break;
    }
    case LongLine:
        out.Put(line->longText, line->longLength);
        break;
    default: // raw lines and any other kind: the text alone
        out.Put(line->name);
        break;
    }
    out.Put("\r\n", 2);
}

} // namespace

void ConfigTextBufferFree(ConfigTextBuffer* buffer) {
    ConfigHeapFree(buffer->data);
    *buffer = ConfigTextBuffer{};
}

void ConfigTextBufferAppend(ConfigTextBuffer* buffer, const char* bytes, size_t size) {
    if (buffer->failed || size == 0)
        return;
    if (buffer->capacity - buffer->size < size) {
        // Doubling, but never past what size_t holds: on a 32-bit build a
        // capacity of 2 GiB doubled would wrap to 0.
        if (size > SIZE_MAX - buffer->size) {
            buffer->failed = true;
            return;
        }
        size_t needed = buffer->size + size;
        size_t capacity = buffer->capacity ? buffer->capacity : 4096;
        while (capacity < needed)
            capacity = capacity <= SIZE_MAX / 2 ? capacity * 2 : needed;
        auto* grown = static_cast<char*>(ConfigHeapAlloc(capacity));
        if (!grown) {
            buffer->failed = true;
            return;
        }
        if (buffer->size)
            std::memcpy(grown, buffer->data, buffer->size);
        ConfigHeapFree(buffer->data);
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->data + buffer->size, bytes, size);
    buffer->size += size;
}

void ConfigTextBufferAppendLine(ConfigTextBuffer* buffer, const ConfigLine* line, int aligned, const char* value) {
    Output out{buffer};
    PutLine(out, line, aligned, value);
}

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
