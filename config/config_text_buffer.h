// The new content of a settings file as it is built: a growing block of
// bytes (each line goes in in its written form: config_line_writer.h).
#pragma once

#include <cstddef>
#include <cstring>

// A growing block of file bytes (ConfigHeap memory). failed is set, and
// later appends do nothing, once memory could not be had.
// With a sink, the bytes are handed on in blocks of about
// kConfigTextBufferBlock between lines, so that the buffer never holds the
// whole content; the sink returns 0, or nonzero to fail the buffer.
using ConfigTextSink = int (*)(void* context, const char* bytes, size_t size);
constexpr size_t kConfigTextBufferBlock = 64 * 1024;

struct ConfigTextBuffer {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;
    ConfigTextSink sink = nullptr;
    void* sinkContext = nullptr;
    bool handedOn = false; // bytes went to the sink: the buffer no longer starts the content
};
void ConfigTextBufferFree(ConfigTextBuffer* buffer);
// Appends bytes, growing the buffer when they do not fit (the growth is out
// of line: a line is written piece by piece, most pieces a few characters).
void ConfigTextBufferAppendGrowing(ConfigTextBuffer* buffer, const char* bytes, size_t size);
inline void ConfigTextBufferAppend(ConfigTextBuffer* buffer, const char* bytes, size_t size) {
    if (!buffer->failed && buffer->capacity - buffer->size >= size) {
        if (size > 0)
            std::memcpy(buffer->data + buffer->size, bytes, size);
        buffer->size += size;
        return;
    }
    ConfigTextBufferAppendGrowing(buffer, bytes, size);
}
// Moves the content into a block of capacity bytes (at least its size);
// false without memory, the buffer unchanged. How an append grows the
// buffer, and a host's reserve (config_text_buffer_reserve.h).
bool ConfigTextBufferRegrow(ConfigTextBuffer* buffer, size_t capacity);

// Appends bytes that may be many blocks long: with a sink, a run of a block
// or more goes to the sink straight from where it lies (after what the
// buffer holds), never into the buffer. A run that starts the content and
// begins as UTF-16 (below) gets an empty line before it.
void ConfigTextBufferAppendRun(ConfigTextBuffer* buffer, const char* bytes, size_t size);

// Whether nothing of the content has been written yet.
bool ConfigTextBufferAtStart(const ConfigTextBuffer* buffer);
// Whether content that begins with these bytes reads as UTF-16 (a byte-order
// mark FF FE or FE FF), which a load refuses whole. A file may hold them at
// the start of a line after an empty line, which is not kept: a save that
// wrote that line first would make a file that loads nothing, so an empty
// line comes first then (and every later save keeps the same bytes).
bool ConfigTextBeginsAsUtf16(const char* bytes, size_t size);

// Hands what the buffer holds to its sink (nothing to do without one).
// Returns 0, or 1 when the buffer has failed.
int ConfigTextBufferFlush(ConfigTextBuffer* buffer);
