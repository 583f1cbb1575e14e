// The reading of a stream character by character and line by line, which
// the document's line reader uses, and a stream over bytes held in memory,
// which the document and qvcfg read. The module's load and save take lines
// from whole blocks instead (config_stream_lines.h, config_file_bytes.h), so
// the module does not ship this file.
#include "config/config_input_stream.h"
#include "config/config_heap.h"
#include "config/config_input_stream_state.h"

#include <cstdio>
#include <cstring>

namespace {

int RawGet(ConfigInputStream* s) {
    return ConfigInputStreamRefill(s) ? s->data[s->position++] : EOF;
}

int RawPeek(ConfigInputStream* s) {
    return ConfigInputStreamRefill(s) ? s->data[s->position] : EOF;
}

} // namespace

ConfigInputStream* ConfigInputStreamFromMemory(const char* data, size_t size) {
    auto* s = static_cast<ConfigInputStream*>(ConfigHeapAllocZeroed(sizeof(ConfigInputStream)));
    if (!s)
        return nullptr;
    s->data = reinterpret_cast<const unsigned char*>(data);
    s->size = size;
    s->fileSize = static_cast<long long>(size);
    s->atEnd = true;
    if (!ConfigInputStreamCarriesText(s, s->data, size))
        ConfigInputStreamRefuse(s);
    return s;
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
    if (!ConfigInputStreamRefill(stream))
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
    while (n < limit && ConfigInputStreamRefill(stream)) {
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
