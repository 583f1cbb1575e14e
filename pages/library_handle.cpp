#include "pages/library_handle.h"

namespace {

// A bounded path buffer. Names come in as UTF-16; they are appended in the
// loader's own form (see PlatformPathChar), so a path is only ever built
// from the folder's bytes as the system gave them plus the name.
struct PathBuffer {
    PlatformPathChar* text;
    size_t capacity;
    size_t length;
    bool fits;
};

void Put(PathBuffer* path, PlatformPathChar unit) {
    if (!path->fits || path->length + 1 >= path->capacity) {
        path->fits = false;
        return;
    }
    path->text[path->length++] = unit;
    path->text[path->length] = 0;
}

void PutByte(PathBuffer* path, unsigned byte) {
    Put(path, static_cast<PlatformPathChar>(static_cast<unsigned char>(byte)));
}

// Appends a UTF-16 name: as it is to a UTF-16 path; to an 8-bit path as
// UTF-8, the form that names of this module's own spelling take on Linux.
// An unpaired surrogate cannot be encoded and makes the name fail.
void AppendName(PathBuffer* path, const char16_t* name) {
    for (size_t i = 0; name[i]; ++i) {
        unsigned c = name[i];
        if constexpr (sizeof(PlatformPathChar) == sizeof(char16_t)) {
            Put(path, static_cast<PlatformPathChar>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) {
                path->fits = false;
                return;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00u);
        }
        if (c < 0x80) {
            PutByte(path, c);
        } else if (c < 0x800) {
            PutByte(path, 0xC0 | (c >> 6));
            PutByte(path, 0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            PutByte(path, 0xE0 | (c >> 12));
            PutByte(path, 0x80 | ((c >> 6) & 0x3F));
            PutByte(path, 0x80 | (c & 0x3F));
        } else {
            PutByte(path, 0xF0 | (c >> 18));
            PutByte(path, 0x80 | ((c >> 12) & 0x3F));
            PutByte(path, 0x80 | ((c >> 6) & 0x3F));
            PutByte(path, 0x80 | (c & 0x3F));
        }
    }
}

void Clear(LibraryHandle* handle) {
    handle->moduleHandle = nullptr;
    handle->loaded = 0;
    handle->fileName[0] = 0;
    handle->lastError = 0;
    handle->errorText[0] = '\0';
}

// Records a library that the loader gave for name; false for none.
bool Hold(LibraryHandle* handle, void* library, const PlatformPathChar* name) {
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

    PlatformPathChar nameText[kLibraryFileNameCapacity];
    PathBuffer name = {nameText, kLibraryFileNameCapacity, 0, true};
    nameText[0] = 0;
    AppendName(&name, baseName);
    AppendName(&name, u".");
    AppendName(&name, extension ? extension : u"dll");
    if (!name.fits)
        return 0;

    // A bare name would let the loader look in the current folder (and on
    // Windows along PATH), where anyone may have put a file of that name.
    // The companion belongs beside this module. Without knowing that folder
    // there is no telling whether the right companion is there, so nothing
    // is loaded rather than some other copy.
    PlatformPathChar pathText[kLibraryFileNameCapacity];
    PathBuffer path = {pathText, kLibraryFileNameCapacity, 0, true};
    path.length = loader.moduleFolder(pathText, kLibraryFileNameCapacity);
    if (path.length == 0 || path.length >= kLibraryFileNameCapacity)
        return 0;
    for (size_t i = 0; i < name.length; ++i)
        Put(&path, nameText[i]);
    if (!path.fits)
        return 0;
    if (Hold(handle, loader.loadFromPath(pathText), pathText))
        return 1;

    // A file beside the module that does not load is a broken installation:
    // loading another copy from elsewhere would hide it, and run code that
    // was not installed with this module.
    if (loader.exists(pathText))
        return 0;
    return Hold(handle, loader.loadFromDefaultFolders(nameText), nameText) ? 1 : 0;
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
