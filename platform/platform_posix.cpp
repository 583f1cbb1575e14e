// Linux implementation of the platform layer: the library loader. The file
// functions are in files_posix.cpp, save_lock_posix.cpp and
// replacement_posix.cpp.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Dynamic libraries ---------------------------------------------------

namespace {

// Windows' code for a missing export; used for the same case here.
constexpr uint32_t kSymbolNotFound = 127;
thread_local uint32_t t_lastError = 0;

bool ToUtf8(const PlatformChar16* text, char* out, size_t capacity) {
    size_t n = 0;
    auto put = [&](unsigned c) {
        if (n + 1 >= capacity)
            return false;
        out[n++] = static_cast<char>(c);
        return true;
    };
    for (size_t i = 0; text[i]; ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        bool ok = c < 0x80      ? put(c)
                  : c < 0x800   ? put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F))
                  : c < 0x10000 ? put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) &&
                                      put(0x80 | (c & 0x3F))
                                : put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) &&
                                      put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        if (!ok)
            return false;
    }
    out[n] = '\0';
    return true;
}

void* OpenLibrary(const PlatformChar16* name) {
    char utf8[PATH_MAX];
    if (!ToUtf8(name, utf8, sizeof utf8))
        return nullptr;
    return dlopen(utf8, RTLD_NOW | RTLD_LOCAL);
}

void* LoadFromPath(const PlatformChar16* path) {
    // dlopen takes a name with a "/" as a path and searches nowhere else.
    if (path[0] != u'/')
        return nullptr;
    return OpenLibrary(path);
}

void* LoadFromDefaultFolders(const PlatformChar16* fileName) {
    // A bare name is searched in the configured library folders only; the
    // working folder is not one of them.
    for (size_t i = 0; fileName[i]; ++i)
        if (fileName[i] == u'/')
            return nullptr;
    return OpenLibrary(fileName);
}

void* FindSymbol(void* library, const char* name) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address)
        t_lastError = kSymbolNotFound;
    return address;
}

void Release(void* library) {
    dlclose(library);
}

uint32_t LastError() {
    return t_lastError;
}

// The kernel's list of mappings names the file behind this code by its
// absolute path, whatever path (relative or not) the host loaded it by and
// whatever the working folder is now.
size_t ModuleFolder(PlatformChar16* buffer, size_t capacity) {
    auto self = reinterpret_cast<uintptr_t>(&ModuleFolder);
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    char line[PATH_MAX + 256];
    size_t length = 0;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &low, &high, &pathStart) < 2 || pathStart == 0)
            continue;
        if (self < low || self >= high)
            continue;
        char* file = line + pathStart;
        file[std::strcspn(file, "\n")] = '\0';
        char* slash = std::strrchr(file, '/');
        if (file[0] != '/' || !slash)
            break;
        // Decode UTF-8 into UTF-16, up to and including the last "/".
        size_t end = static_cast<size_t>(slash - file) + 1;
        for (size_t i = 0; i < end;) {
            unsigned char c = static_cast<unsigned char>(file[i]);
            unsigned code = c;
            size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra)
                code = c & (0x3F >> extra);
            for (size_t k = 1; k <= extra && i + k < end; ++k)
                code = (code << 6) | (static_cast<unsigned char>(file[i + k]) & 0x3F);
            i += extra + 1;
            size_t units = code >= 0x10000 ? 2 : 1;
            if (length + units + 1 > capacity) {
                length = 0;
                break;
            }
            if (units == 2) {
                code -= 0x10000;
                buffer[length++] = static_cast<PlatformChar16>(0xD800 + (code >> 10));
                buffer[length++] = static_cast<PlatformChar16>(0xDC00 + (code & 0x3FF));
            } else {
                buffer[length++] = static_cast<PlatformChar16>(code);
            }
        }
        if (length)
            buffer[length] = 0;
        break;
    }
    std::fclose(maps);
    return length;
}

const PlatformLoader kSystemLoader = {LoadFromPath, LoadFromDefaultFolders, FindSymbol,
                                      Release,      LastError,              ModuleFolder};

} // namespace

const PlatformLoader& PlatformSystemLoader() {
    return kSystemLoader;
}
