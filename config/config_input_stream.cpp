// Text input for the reader: the file's bytes, read in blocks, with each CR LF
// pair handed on as one LF. Doing this ourselves instead of relying on the C
// library's text mode keeps both builds reading every file alike (a text-mode
// stream on Windows would also stop at a Ctrl-Z byte).
#include "config/config_input_stream.h"
#include "config/config_input_stream_state.h"
#include "config/ascii.h"
#include "config/config_heap.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace {
// Large enough that a settings file is read in one go; smaller files get a
// block of their own size.
constexpr size_t kBlockSize = 64 * 1024;
}

// The stream's bytes are checked block by block: a file's start for a
// byte-order mark, every block for a zero byte.
bool ConfigInputStreamCarriesText(ConfigInputStream* s, const unsigned char* bytes, size_t size) {
    bool fileStart = !s->started;
    s->started = true;
    return ConfigBytesCarryText(reinterpret_cast<const char*>(bytes), size, fileStart);
}

void ConfigInputStreamRefuse(ConfigInputStream* s) {
    s->unsupported = true;
    s->atEnd = true;
    s->size = s->position = 0;
}

bool ConfigInputStreamRefill(ConfigInputStream* s) {
    if (s->position < s->size)
        return true;
    if (!s->file || s->atEnd)
        return false;
    long got = PlatformRead(s->file, s->block, s->blockSize);
    if (got <= 0) {
        s->atEnd = true;
        s->failed = got < 0;
        return false;
    }
    s->data = s->block;
    s->size = static_cast<size_t>(got);
    s->position = 0;
    if (!ConfigInputStreamCarriesText(s, s->block, s->size)) {
        ConfigInputStreamRefuse(s);
        return false;
    }
    return true;
}

bool ConfigBytesCarryText(const char* bytes, size_t size, bool fileStart) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    if (fileStart && size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)))
        return false;
    return size == 0 || std::memchr(bytes, 0, size) == nullptr;
}

ConfigInputStream* ConfigInputStreamOpen(const char* path, ConfigReadStatus* status) {
    PlatformFile* file = nullptr;
    PlatformOpenResult opened = PlatformOpenForRead(path, &file);
    return ConfigInputStreamOpenFile(opened, file, status);
}

ConfigInputStream* ConfigInputStreamOpenLocked(PlatformSaveLock* lock, ConfigReadStatus* status) {
    PlatformFile* file = nullptr;
    PlatformOpenResult opened = PlatformOpenLockedForRead(lock, &file);
    return ConfigInputStreamOpenFile(opened, file, status);
}

ConfigInputStream* ConfigInputStreamOpenFile(PlatformOpenResult opened, PlatformFile* file, ConfigReadStatus* status) {
    if (opened != PlatformOpened) {
        *status = opened == PlatformNotFound ? ConfigReadMissing : ConfigReadFailed;
        return nullptr;
    }
    long long fileSize = PlatformFileSize(file);
    auto* s = static_cast<ConfigInputStream*>(ConfigHeapAllocZeroed(sizeof(ConfigInputStream)));
    if (!s) {
        PlatformClose(file);
        *status = ConfigReadNoMemory;
        return nullptr;
    }
    s->file = file;
    s->fileSize = fileSize;
    size_t heldSize = 0;
    if (const unsigned char* held = PlatformTakeHeldBytes(file, &heldSize)) {
        // The open read the file whole: its bytes are the stream's one
        // block, where they lie, and are checked at once.
        s->data = held;
        s->size = heldSize;
        s->atEnd = true;
        if (!ConfigInputStreamCarriesText(s, s->data, heldSize))
            ConfigInputStreamRefuse(s);
    } else {
        size_t blockSize = fileSize >= 0 && static_cast<unsigned long long>(fileSize) < kBlockSize
                               ? static_cast<size_t>(fileSize) + 1 // one more, to see the end at once
                               : kBlockSize;
        auto* block = static_cast<unsigned char*>(ConfigHeapAlloc(blockSize));
        if (!block) {
            ConfigHeapFree(s);
            PlatformClose(file);
            *status = ConfigReadNoMemory;
            return nullptr;
        }
        s->block = block;
        s->blockSize = blockSize;
        s->data = block;
    }
    *status = ConfigReadOk;
    return s;
}

void ConfigInputStreamClose(ConfigInputStream* stream) {
    if (!stream)
        return;
    PlatformClose(stream->file);
    ConfigHeapFree(stream->block);
    ConfigHeapFree(stream);
}

size_t ConfigInputStreamReadRaw(ConfigInputStream* stream, char* buffer, size_t capacity) {
    // With the block used up, a request at least as large as a block is read
    // straight into the caller's buffer: the bytes are checked as a block's
    // would be, and need no copy.
    ConfigInputStream* s = stream;
    if (s->file && s->position >= s->size && !s->atEnd && capacity >= s->blockSize) {
        constexpr size_t kMostAtOnce = size_t{1} << 30; // what every platform's read takes whole
        long got = PlatformRead(s->file, buffer, capacity < kMostAtOnce ? capacity : kMostAtOnce);
        if (got <= 0) {
            s->atEnd = true;
            s->failed = got < 0;
            return 0;
        }
        if (!ConfigInputStreamCarriesText(s, reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(got))) {
            ConfigInputStreamRefuse(s);
            return 0;
        }
        return static_cast<size_t>(got);
    }
    if (!ConfigInputStreamRefill(stream))
        return 0;
    size_t available = stream->size - stream->position;
    size_t n = available < capacity ? available : capacity;
    std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return n;
}

bool ConfigInputStreamNextBlock(ConfigInputStream* stream, const char** data, size_t* size) {
    if (!ConfigInputStreamRefill(stream))
        return false;
    *data = reinterpret_cast<const char*>(stream->data + stream->position);
    *size = stream->size - stream->position;
    stream->position = stream->size;
    return true;
}

long long ConfigInputStreamFileSize(const ConfigInputStream* stream) {
    return stream->fileSize;
}

ConfigReadStatus ConfigInputStreamStatus(const ConfigInputStream* stream) {
    if (stream->failed)
        return ConfigReadFailed;
    return stream->unsupported ? ConfigReadUnsupported : ConfigReadOk;
}
