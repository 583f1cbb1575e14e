// The state of an input stream, shared by the files that read it: the
// module's own reading (config_input_stream.cpp) and the reading that only
// the document and the hosts in this tree use (config_input_stream_text.cpp).
#pragma once

#include "config/config_input_stream.h"

#include <cstddef>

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

// Whether size bytes the stream has just read are a text the format carries
// (ConfigBytesCarryText, with the file's start checked for a byte-order mark
// the first time).
bool ConfigInputStreamCarriesText(ConfigInputStream* s, const unsigned char* bytes, size_t size);
// Ends the stream at a text the format cannot carry.
void ConfigInputStreamRefuse(ConfigInputStream* s);
// Makes the current block hold an unread byte, reading the next block when
// it is used up. False at the end of the file, after a read error, or at a
// text the format cannot carry.
bool ConfigInputStreamRefill(ConfigInputStream* s);
