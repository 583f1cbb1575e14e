// Text input for the reader: the file's bytes, read in blocks, with each CR LF
// pair handed on as one LF. Doing this ourselves instead of relying on the C
// library's text mode keeps both builds reading every file alike (a text-mode
// stream on Windows would also stop at a Ctrl-Z byte).
#include "config/config_input_stream.h"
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

struct ConfigInputStream {
    PlatformFile* file;     // null for a stream over memory
    const unsigned char* data;
    size_t size;
    size_t position;
    unsigned char* block;   // the file's current block
    size_t blockSize;
    bool atEnd;
    bool failed;
    bool unsupported; // UTF-16 or a zero byte seen: reading stopped there
    bool started;     // the first bytes have been checked
    long long fileSize;
};

namespace {

// The stream's bytes are checked block by block: a file's start for a
// byte-order mark, every block for a zero byte.
bool CarriesText(ConfigInputStream* s, const unsigned char* bytes, size_t size) {
    bool fileStart = !s->started;
    s->started = true;
    return ConfigBytesCarryText(reinterpret_cast<const char*>(bytes), size, fileStart);
}

void Refuse(ConfigInputStream* s) {
    s->unsupported = true;
    s->atEnd = true;
    s->size = s->position = 0;
}

bool Refill(ConfigInputStream* s) {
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
    if (!CarriesText(s, s->block, s->size)) {
        Refuse(s);
        return false;
    }
    return true;
}

int RawGet(ConfigInputStream* s) {
    return Refill(s) ? s->data[s->position++] : EOF;
}

int RawPeek(ConfigInputStream* s) {
    return Refill(s) ? s->data[s->position] : EOF;
}

} // namespace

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
    size_t heldSize = 0;
    if (const unsigned char* held = PlatformTakeHeldBytes(file, &heldSize)) {
        // The open read the file whole: its bytes are the stream's one
        // block, where they lie, and are checked at once.
        auto* s = static_cast<ConfigInputStream*>(ConfigHeapAllocZeroed(sizeof(ConfigInputStream)));
        if (!s) {
            PlatformClose(file);
            *status = ConfigReadNoMemory;
            return nullptr;
        }
        s->file = file;
        s->fileSize = fileSize;
        s->data = held;
        s->size = heldSize;
        s->atEnd = true;
        if (!CarriesText(s, s->data, heldSize))
            Refuse(s);
        *status = ConfigReadOk;
        return s;
    }
    size_t blockSize = fileSize >= 0 && static_cast<unsigned long long>(fileSize) < kBlockSize
                           ? static_cast<size_t>(fileSize) + 1 // one more, to see the end at once
                           : kBlockSize;
    auto* s = static_cast<ConfigInputStream*>(ConfigHeapAllocZeroed(sizeof(ConfigInputStream)));
    unsigned char* block = s ? static_cast<unsigned char*>(ConfigHeapAlloc(blockSize)) : nullptr;
    if (!block) {
        ConfigHeapFree(s);
        PlatformClose(file);
        *status = ConfigReadNoMemory;
        return nullptr;
    }
    s->file = file;
    s->fileSize = fileSize;
    s->block = block;
    s->blockSize = blockSize;
    s->data = block;
    *status = ConfigReadOk;
    return s;
}

ConfigInputStream* ConfigInputStreamFromMemory(const char* data, size_t size) {
    auto* s = static_cast<ConfigInputStream*>(ConfigHeapAllocZeroed(sizeof(ConfigInputStream)));
    if (!s)
        return nullptr;
    s->data = reinterpret_cast<const unsigned char*>(data);
    s->size = size;
    s->fileSize = static_cast<long long>(size);
    s->atEnd = true;
    if (!CarriesText(s, s->data, size))
        Refuse(s);
    return s;
}

void ConfigInputStreamClose(ConfigInputStream* stream) {
    if (!stream)
        return;
    PlatformClose(stream->file);
    ConfigHeapFree(stream->block);
    ConfigHeapFree(stream);
}

int ConfigInputStreamGet(ConfigInputStream* stream) {
    int c = RawGet(stream);
    if (c == '\r' && RawPeek(stream) == '\n')
        c = RawGet(stream);
    return c;
}

int ConfigInputStreamPeek(ConfigInputStream* stream) {
    // A CR is a line end whether or not an LF follows, so it needs no pairing.
    return RawPeek(stream);
}

size_t ConfigInputStreamTakeLineRun(ConfigInputStream* stream, const char** run) {
    if (!Refill(stream))
        return 0;
    const unsigned char* begin = stream->data + stream->position;
    size_t left = stream->size - stream->position;
    if (const void* lf = std::memchr(begin, '\n', left))
        left = static_cast<size_t>(static_cast<const unsigned char*>(lf) - begin);
    if (const void* cr = std::memchr(begin, '\r', left))
        left = static_cast<size_t>(static_cast<const unsigned char*>(cr) - begin);
    stream->position += left;
    *run = reinterpret_cast<const char*>(begin);
    return left;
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
        if (!CarriesText(s, reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(got))) {
            Refuse(s);
            return 0;
        }
        return static_cast<size_t>(got);
    }
    if (!Refill(stream))
        return 0;
    size_t available = stream->size - stream->position;
    size_t n = available < capacity ? available : capacity;
    std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return n;
}

bool ConfigInputStreamNextBlock(ConfigInputStream* stream, const char** data, size_t* size) {
    if (!Refill(stream))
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

char* ReadTextLineCounted(char* buffer, int capacity, ConfigInputStream* stream, int* stored) {
    *stored = 0;
    if (capacity <= 1) {
        if (capacity == 1)
            buffer[0] = '\0';
        return buffer;
    }
    // Copies runs of ordinary characters straight from the block; only the
    // line end needs a look at the character after it.
    size_t n = 0;
    const size_t limit = static_cast<size_t>(capacity) - 1;
    while (n < limit && Refill(stream)) {
        const unsigned char* run = stream->data + stream->position;
        size_t available = stream->size - stream->position;
        size_t want = available < limit - n ? available : limit - n;
        const void* lf = std::memchr(run, '\n', want);
        size_t i = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - run) : want;
        if (const void* cr = std::memchr(run, '\r', i))
            i = static_cast<size_t>(static_cast<const unsigned char*>(cr) - run);
        std::memcpy(buffer + n, run, i);
        n += i;
        stream->position += i;
        if (i < want) {
            int c = ConfigInputStreamGet(stream); // the line end, CR LF as LF
            buffer[n++] = static_cast<char>(c);
            break;
        }
    }
    buffer[n] = '\0';
    *stored = static_cast<int>(n);
    return n == 0 ? nullptr : buffer;
}

char* ReadTextLine(char* buffer, int capacity, ConfigInputStream* stream) {
    int stored = 0;
    return ReadTextLineCounted(buffer, capacity, stream, &stored);
}
