// A text buffer grown ahead of its content, by the buffer's own regrowth.
#include "config/config_text_buffer_reserve.h"

void ConfigTextBufferReserve(ConfigTextBuffer* buffer, size_t capacity) {
    if (!buffer->failed && capacity > buffer->capacity && !ConfigTextBufferRegrow(buffer, capacity))
        buffer->failed = true;
}
