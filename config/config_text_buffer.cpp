// The growing block of a file's new content, and its hand-over to a sink.
#include "config/config_text_buffer.h"

#include "config/config_heap.h"

#include <cstdint>
#include <cstring>

// Bytes gather in one heap block that doubles as needed; with a sink, a flush hands them on and
// the block is refilled from its start. Less than a full block stays held after an append, so the
// content is complete at the sink only after a last flush. A failure sticks until the free, which
// resets every field, the sink included.
void ConfigTextBufferFree(ConfigTextBuffer* buffer) {
    ConfigHeapFree(buffer->data);
    *buffer = ConfigTextBuffer{};
}

bool ConfigTextBufferRegrow(ConfigTextBuffer* buffer, size_t capacity) {
    auto* grown = static_cast<char*>(ConfigHeapAlloc(capacity));
    if (!grown)
        return false;
    // An empty buffer may have null data, which memcpy must not be given even for 0 bytes.
    if (buffer->size)
        std::memcpy(grown, buffer->data, buffer->size);
    ConfigHeapFree(buffer->data);
    buffer->data = grown;
    buffer->capacity = capacity;
    return true;
}

void ConfigTextBufferAppendGrowing(ConfigTextBuffer* buffer, const char* bytes, size_t size) {
    if (buffer->failed || size == 0)
        return;
    // Subtracting cannot wrap, as size never exceeds capacity; adding the sizes could.
    if (buffer->capacity - buffer->size < size) {
        // Doubling, but never past what size_t holds: on a 32-bit build a
        // capacity of 2 GiB doubled would wrap to 0.
        if (size > SIZE_MAX - buffer->size) {
            buffer->failed = true;
            return;
        }
        size_t needed = buffer->size + size;
        size_t capacity = buffer->capacity ? buffer->capacity : 4096;
        // With 4000 bytes held in 4096 and 6000 more, needed is 10000: 4096 goes to 8192, then
        // 16384.
        while (capacity < needed)
            capacity = capacity <= SIZE_MAX / 2 ? capacity * 2 : needed;
        if (!ConfigTextBufferRegrow(buffer, capacity)) {
            buffer->failed = true;
            return;
        }
    }
    std::memcpy(buffer->data + buffer->size, bytes, size);
    buffer->size += size;
}

bool ConfigTextBufferAtStart(const ConfigTextBuffer* buffer) {
    return buffer->size == 0 && !buffer->handedOn;
}

bool ConfigTextBeginsAsUtf16(const char* bytes, size_t size) {
    return size >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

void ConfigTextBufferAppendRun(ConfigTextBuffer* buffer, const char* bytes, size_t size) {
    if (ConfigTextBufferAtStart(buffer) && ConfigTextBeginsAsUtf16(bytes, size))
        ConfigTextBufferAppend(buffer, "\r\n", 2);
    if (!buffer->sink || size < kConfigTextBufferBlock) {
        ConfigTextBufferAppend(buffer, bytes, size);
        if (buffer->sink && buffer->size >= kConfigTextBufferBlock)
            ConfigTextBufferFlush(buffer);
        return;
    }
    // What is held precedes this run in the content, so it goes first; a buffer that had already
    // failed also stops here.
    if (ConfigTextBufferFlush(buffer) != 0)
        return;
    if (buffer->sink(buffer->sinkContext, bytes, size) != 0)
        buffer->failed = true;
    // The size is 0 again here, so only this mark keeps a later run from passing for the start and
    // getting an empty line.
    buffer->handedOn = true;
}

int ConfigTextBufferFlush(ConfigTextBuffer* buffer) {
    if (buffer->failed)
        return 1;
    if (buffer->sink && buffer->size > 0) {
        if (buffer->sink(buffer->sinkContext, buffer->data, buffer->size) != 0) {
            buffer->failed = true;
            return 1;
        }
        buffer->size = 0;
        buffer->handedOn = true;
    }
    return 0;
}

