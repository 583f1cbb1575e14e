// Reading a settings file's bytes: the input stream (CR LF handed on as one
// LF) and the reading of one line of text.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

enum ConfigReadStatus {
    ConfigReadOk = 0,
    ConfigReadMissing = 1,  // no such file: the fresh document stands for it
    ConfigReadFailed = 2,   // the file exists but could not be read
    ConfigReadNoMemory = 3, // lines could not be allocated
    ConfigReadUnsupported = 4, // UTF-16 or a zero byte: not a text this format carries
};

// Text this format cannot carry: read as C strings, a UTF-16 file (its
// byte-order mark FF FE or FE FF at fileStart) or any zero byte would lose
// the rest of its line, and a save would write a mangled file. Such text is
// refused whole. Whether size bytes are free of both.
bool ConfigBytesCarryText(const char* bytes, size_t size, bool fileStart);

// An input stream that hands CR LF on as a single LF, as a text-mode stream
// does, on every platform alike. Reads the file in large blocks.
struct ConfigInputStream;

ConfigInputStream* ConfigInputStreamOpen(const char* path, ConfigReadStatus* status);
// The same for the file a save lock holds: its old content, as every load
// reads it.
ConfigInputStream* ConfigInputStreamOpenLocked(PlatformSaveLock* lock, ConfigReadStatus* status);
// A stream over a file that the platform opened (taken over).
ConfigInputStream* ConfigInputStreamOpenFile(PlatformOpenResult opened, PlatformFile* file, ConfigReadStatus* status);
// The size of the stream's file when it was opened (of the bytes for a
// stream over memory); -1 when it is not known.
long long ConfigInputStreamFileSize(const ConfigInputStream* stream);
// A stream over bytes in memory (the bytes must outlive the stream); in
// config_input_stream_text.cpp, which the module does not ship.
ConfigInputStream* ConfigInputStreamFromMemory(const char* data, size_t size);
void ConfigInputStreamClose(ConfigInputStream* stream);
// Up to capacity bytes exactly as the file holds them (no line-end
// translation); 0 at the end of the file.
size_t ConfigInputStreamReadRaw(ConfigInputStream* stream, char* buffer, size_t capacity);
// The stream's next bytes exactly as the file holds them, as much of the
// current block as is left, taken whole: valid until the next read of the
// stream. False at the end of the file.
bool ConfigInputStreamNextBlock(ConfigInputStream* stream, const char** data, size_t* size);
// How the stream has gone so far: ConfigReadOk, ConfigReadFailed after a read
// error (other than the end of the file), or ConfigReadUnsupported when the
// bytes are UTF-16 or hold a zero byte (the stream then ends there).
ConfigReadStatus ConfigInputStreamStatus(const ConfigInputStream* stream);

// Reading character by character and line by line, for the document's line
// reader (config_input_stream_text.cpp, which the module does not ship: its
// load and save take whole blocks).
//
// The next character as an unsigned byte, or EOF.
int ConfigInputStreamGet(ConfigInputStream* stream);
int ConfigInputStreamPeek(ConfigInputStream* stream);
// The bytes from here up to the next CR or LF (which stays unread) within
// the current block, taken: *run points at them until the next call.
// Returns their count; 0 at a line end or at the end of the file. A long
// line is read a block's run at a time this way, not byte by byte.
size_t ConfigInputStreamTakeLineRun(ConfigInputStream* stream, const char** run);
// Reads characters into buffer until a line end (LF or CR, stored) or the end
// of the file, or until capacity - 1 characters are stored; terminates the
// text. Returns null when the file ended before any character, else buffer.
char* ReadTextLine(char* buffer, int capacity, ConfigInputStream* stream);
// The same, also telling how many characters were stored (a line may hold
// zero bytes, so the text's length does not tell).
char* ReadTextLineCounted(char* buffer, int capacity, ConfigInputStream* stream, int* stored);
