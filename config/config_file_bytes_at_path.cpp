// Reading a whole file's bytes by its path, without the save lock: what the
// tests and the fuzzer look at after a save. The module reads a file's bytes
// only under the lock, so it does not ship this file.
#include "config/config_file_bytes.h"

ConfigReadStatus ConfigReadFileBytes(const char* path, char** bytes, size_t* size) {
    ConfigReadStatus status;
    ConfigInputStream* stream = ConfigInputStreamOpen(path, &status);
    return ConfigReadStreamBytes(stream, status, bytes, size);
}
