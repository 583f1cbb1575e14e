/*
 * Reads a file or standard input as raw bytes into one string. ReadPresetFile refuses paths by
 * file type before it opens them, and both sources share the loop in ReadStream. On failure bytes
 * may hold a part of the input.
 */
#include "qvcfg/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

bool ReadStream(std::FILE* stream, std::string* bytes) {
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, stream)) > 0)
        bytes->append(block, n);
    // fread returns 0 at the end and on an error alike; ferror tells the two apart.
    return !std::ferror(stream);
}

} // namespace

bool ReadPresetFile(const std::string& path, std::string* bytes, std::string* error) {
    bytes->clear();
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        if (ReadStream(stdin, bytes))
            return true;
        *error = "standard input: could not be read whole";
        return false;
    }
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        *error = path + ": no such file";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        *error = path + ": is a folder, not a settings file";
        return false;
    }
    // With ec set the type is not known, so the path goes on to fopen, whose errno gives the
    // reason. The check stands before fopen because opening a FIFO without a writer blocks.
    if (!ec && status.type() != std::filesystem::file_type::regular) {
        *error = path + ": not a regular file";
        return false;
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        *error = path + ": " + (errno == EACCES ? std::string("permission denied") : std::strerror(errno));
        return false;
    }
    bool whole = ReadStream(stream, bytes);
    std::fclose(stream);
    if (!whole) {
        *error = path + ": could not be read whole";
        return false;
    }
    return true;
}
