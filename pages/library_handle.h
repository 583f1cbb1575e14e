// A library loaded through the system loader, with the file name it was
// loaded under and the error of the last failed symbol lookup. Unlike the
// rest of the module, these operations return 1 for success and 0 for
// failure.
#pragma once

#include "platform/platform.h"

#include <cstdint>

constexpr size_t kLibraryFileNameCapacity = 2048;
constexpr size_t kLibraryErrorTextCapacity = 2048;

struct LibraryHandle {
    void* moduleHandle; // null when no library is held
    int32_t loaded;     // 1 while moduleHandle holds a library loaded here
    PlatformPathChar fileName[kLibraryFileNameCapacity]; // the full path the loader was given
    uint32_t lastError;                                // of the last failed lookup
    char errorText[kLibraryErrorTextCapacity];         // kept empty
};

// Clears the handle (releases nothing). Always 1.
int LibraryHandleInit(LibraryHandle* handle);
void LibraryHandleReset(LibraryHandle* handle);

// Clears the handle (a library still held is not released: unload first)
// and loads "baseName.extension" ("dll" for a null extension) by its full
// path from the folder that holds this module. Only when nothing at all is
// at that path are the loader's safe default folders searched; a file there
// that does not load (a folder, an empty file, a library of another
// machine) gives 0, so that it is never silently replaced by another copy.
// The current folder, PATH and relative folders are never searched, and
// when this module's folder is unknown nothing is loaded. Returns 1 when
// loaded; 0, with the handle cleared, when not, or when the path would not
// fit fileName.
int LibraryHandleLoad(LibraryHandle* handle, const PlatformChar16* baseName, const PlatformChar16* extension);

// Releases the library if one is held; keeps fileName and the error. Always 1.
int LibraryHandleUnload(LibraryHandle* handle);

// The address of an exported symbol, or null, recording the system's error
// code in lastError.
void* LibraryHandleGetSymbol(LibraryHandle* handle, const char* name);
