#include "pages/library_handle.h"

namespace {

size_t Length16(const PlatformChar16* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Appends text at buffer[*length], keeping room for the terminator; false
// when it does not fit.
bool Append16(PlatformChar16* buffer, size_t capacity, size_t* length, const PlatformChar16* text) {
    size_t n = Length16(text);
    if (*length + n + 1 > capacity)
        return false;
    for (size_t i = 0; i < n; ++i)
        buffer[*length + i] = text[i];
    *length += n;
    buffer[*length] = 0;
    return true;
}

void Clear(LibraryHandle* handle) {
    handle->moduleHandle = nullptr;
    handle->loaded = 0;
    handle->fileName[0] = 0;
    handle->lastError = 0;
    handle->errorText[0] = '\0';
}

// Records a library that the loader gave for name; false for none.
bool Hold(LibraryHandle* handle, void* library, const PlatformChar16* name) {
    if (!library)
        return false;
    handle->moduleHandle = library;
    handle->loaded = 1;
    size_t i = 0;
    for (; name[i]; ++i)
        handle->fileName[i] = name[i];
    handle->fileName[i] = 0;
    return true;
}

} // namespace

int LibraryHandleInit(LibraryHandle* handle) {
    Clear(handle);
    return 1;
}

void LibraryHandleReset(LibraryHandle* handle) {
    Clear(handle);
}

int LibraryHandleLoad(LibraryHandle* handle, const PlatformChar16* baseName, const PlatformChar16* extension) {
    Clear(handle);
    const PlatformLoader& loader = PlatformActiveLoader();

    PlatformChar16 name[kLibraryFileNameCapacity];
    size_t nameLength = 0;
    name[0] = 0;
    if (!Append16(name, kLibraryFileNameCapacity, &nameLength, baseName) ||
        !Append16(name, kLibraryFileNameCapacity, &nameLength, u".") ||
        !Append16(name, kLibraryFileNameCapacity, &nameLength, extension ? extension : u"dll"))
        return 0;

    // A bare name would let the loader look in the current folder (and on
    // Windows along PATH), where anyone may have put a file of that name.
    // The companion belongs beside this module; failing that, only the
    // loader's safe default folders are searched.
    PlatformChar16 path[kLibraryFileNameCapacity];
    size_t pathLength = loader.moduleFolder(path, kLibraryFileNameCapacity);
    if (pathLength > 0 && Append16(path, kLibraryFileNameCapacity, &pathLength, name) &&
        Hold(handle, loader.loadFromPath(path), path))
        return 1;
    return Hold(handle, loader.loadFromDefaultFolders(name), name) ? 1 : 0;
}

int LibraryHandleUnload(LibraryHandle* handle) {
    if (handle->loaded)
        PlatformActiveLoader().release(handle->moduleHandle);
    handle->loaded = 0;
    handle->moduleHandle = nullptr;
    return 1;
}

void* LibraryHandleGetSymbol(LibraryHandle* handle, const char* name) {
    const PlatformLoader& loader = PlatformActiveLoader();
    void* address = handle->moduleHandle ? loader.findSymbol(handle->moduleHandle, name) : nullptr;
    if (address)
        return address;
    handle->lastError = loader.lastError();
    handle->errorText[0] = '\0';
    return nullptr;
}
