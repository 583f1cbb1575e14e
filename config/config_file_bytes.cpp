// Reading a whole file's bytes exactly as it holds them, for a save.
#include "config/config_file_bytes.h"

#include "config/config_heap.h"
#include "config/config_text_buffer.h"

#include <cstdint>

ConfigReadStatus ConfigReadStreamBytes(ConfigInputStream* stream, ConfigReadStatus status, char** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    if (!stream)
        return status;
    // Room for the whole file at once (one more byte shows its end), so the
    // bytes are held once and never copied to a larger block; a file that
    // grows while it is read still fits, the buffer grows then.
    ConfigTextBuffer buffer;
    long long expected = ConfigInputStreamFileSize(stream);
    if (expected >= 0 && static_cast<unsigned long long>(expected) < SIZE_MAX) {
        buffer.capacity = static_cast<size_t>(expected) + 1;
        buffer.data = static_cast<char*>(ConfigHeapAlloc(buffer.capacity));
        if (!buffer.data)
            buffer = ConfigTextBuffer{};
    }
    for (;;) {
        if (buffer.data && buffer.size < buffer.capacity) {
            size_t n = ConfigInputStreamReadRaw(stream, buffer.data + buffer.size, buffer.capacity - buffer.size);
            if (n == 0)
                break;
            buffer.size += n;
            continue;
        }
        char chunk[4096];
        size_t n = ConfigInputStreamReadRaw(stream, chunk, sizeof chunk);
        if (n == 0)
            break;
        ConfigTextBufferAppend(&buffer, chunk, n);
    }
    status = ConfigInputStreamStatus(stream);
    if (status == ConfigReadOk && buffer.failed)
        status = ConfigReadNoMemory;
    ConfigInputStreamClose(stream);
    if (status != ConfigReadOk) {
        ConfigTextBufferFree(&buffer);
        return status;
    }
    *bytes = buffer.data;
    *size = buffer.size;
    return status;
}

ConfigReadStatus ConfigReadLockedFileBytes(PlatformSaveLock* lock, char** bytes, size_t* size) {
    ConfigReadStatus status;
    ConfigInputStream* stream = ConfigInputStreamOpenLocked(lock, &status);
    return ConfigReadStreamBytes(stream, status, bytes, size);
}
