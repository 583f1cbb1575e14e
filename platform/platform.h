// The module's only view of the operating system. Everything that Windows
// provides and Linux does not (or provides differently) sits behind these
// functions; platform_win32.cpp implements them with the Windows API and
// platform_posix.cpp with POSIX, so the rest of the module is one code base.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QV_EXPORT
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

// ---- Files -------------------------------------------------------------

enum PlatformOpenResult {
    PlatformOpened = 0,
    PlatformNotFound = 1,  // the file (or a folder on its path) does not exist
    PlatformOpenFailed = 2 // it exists but cannot be read: a folder, no access, ...
};

struct PlatformFile;

// Opens an existing file for reading, in binary: line ends are handled by the
// reader of the configuration engine, identically on every platform.
PlatformOpenResult PlatformOpenForRead(const char* path, PlatformFile** file);

// Reads up to capacity bytes. Returns the number read, 0 at end of file, and
// -1 on a read error.
long PlatformRead(PlatformFile* file, void* buffer, size_t capacity);

void PlatformClose(PlatformFile* file);

// The file's size in bytes when it was opened, or -1 when unknown.
long long PlatformFileSize(PlatformFile* file);

// Puts data in place of the file at path without ever leaving a half-written
// file behind: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then moved over the old file in one step. A symbolic
// link keeps pointing at its target, which receives the content; an existing
// file keeps its permissions. A file that is read-only or that the caller may
// not write is left alone. Returns 0 when the new content is in place, 1
// otherwise; on failure the old file is untouched and no temporary file is
// left.
int PlatformReplaceFileDurably(const char* path, const void* data, size_t size);

// ---- Dynamic libraries ---------------------------------------------------

// Library file names are UTF-16, as the Windows loader takes them.
using PlatformChar16 = char16_t;

// The loader's operations, as a table so that tests can count or replace the
// calls. The real table uses LoadLibraryExW/GetProcAddress/FreeLibrary/
// GetLastError on Windows and dlopen/dlsym/dlclose on Linux.
struct PlatformLoader {
    // Loads the library at this exact path; null when it cannot be loaded.
    void* (*loadFromPath)(const PlatformChar16* path);
    // Loads a library by bare file name from the loader's safe default
    // folders only (never the current folder or PATH); null on failure.
    void* (*loadFromDefaultFolders)(const PlatformChar16* fileName);
    void* (*findSymbol)(void* library, const char* name);
    void (*release)(void* library);
    // The error code of the last failed operation on this thread.
    uint32_t (*lastError)();
    // Writes the folder that holds this module, with a trailing separator
    // and a terminating zero, and returns its length; 0 when it is unknown
    // or does not fit in capacity characters.
    size_t (*moduleFolder)(PlatformChar16* buffer, size_t capacity);
};

const PlatformLoader& PlatformSystemLoader();

// The loader in use: the system loader unless a test installed another one.
const PlatformLoader& PlatformActiveLoader();
void PlatformSetLoaderForTesting(const PlatformLoader* loader); // null restores
