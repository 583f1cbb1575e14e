#include "qvcfg/edit/preset_copy.h"
#include "qvcfg/text/wide_path.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A name no one can guess ahead: the folder of temporary files is shared
// (/tmp), and a name known beforehand could be taken by another user first
// and make the command fail.
std::string RandomPart() {
    unsigned long long value = 0;
    try {
        std::random_device source;
        value = (static_cast<unsigned long long>(source()) << 32) ^ source();
    } catch (...) {
        value = 0;
    }
    // Mixed with the time and a counter, so a weak source still differs
    // from one attempt to the next.
    static unsigned long long counter = 0;
    value ^= static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (++counter * 0x9E3779B97F4A7C15ull);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", value);
    return text;
}

// Creates path only when nothing is there yet, so that no other file (or a
// link planted under the name) is ever written through.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes, bool* exists) {
    *exists = false;
#if defined(_WIN32)
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *exists = GetLastError() == ERROR_FILE_EXISTS;
        return false;
    }
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    CloseHandle(file);
#else
    int fd = open(path.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *exists = errno == EEXIST;
        return false;
    }
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += ok ? static_cast<size_t>(n) : 0;
    }
    ok = close(fd) == 0 && ok;
#endif
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return ok;
}

} // namespace

bool WritePresetCopy(const std::string& bytes, PresetCopy* copy, std::string* error) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        *error = "no folder for temporary files: " + ec.message();
        return false;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path =
            folder / ("qvcfg-" + RandomPart() + ".cfg");
        bool exists = false;
        if (WriteNewFile(path, bytes, &exists)) {
            copy->path = path.u8string();
            return true;
        }
        if (!exists)
            break;
    }
    *error = "cannot write a temporary copy of the preset in " + folder.u8string();
    return false;
}

void RemovePresetCopy(PresetCopy* copy) {
    if (!copy->path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(FileSystemPath(copy->path), ignored);
    }
    copy->path.clear();
}
