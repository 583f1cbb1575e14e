/*
 * Opens a module by path and looks up its exports through the Win32 loader or the dl functions. A
 * failed load leaves the handle null, which Loaded() reports and the destructor skips.
 */
#include "support/module_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

std::string SystemPath(const std::string& path) {
#if defined(_WIN32)
    std::string out = path;
    // "/tmp/a.dll" becomes "Z:\tmp\a.dll"; a relative path only has its slashes turned.
    if (!out.empty() && out[0] == '/')
        out = "Z:" + out;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
#else
    return path;
#endif
}

std::string BuiltModulePath() {
    return QV_TEST_MODULE;
}

// The leading :: selects the free function over the member of the same name.
LoadedModule::LoadedModule(const std::string& path) : systemPath_(::SystemPath(path)) {
#if defined(_WIN32)
    std::wstring wide(systemPath_.begin(), systemPath_.end());
    handle_ = LoadLibraryW(wide.c_str());
#else
    // RTLD_NOW makes unresolved symbols fail the load here, not at a later call.
    handle_ = dlopen(systemPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

LoadedModule::~LoadedModule() {
    if (!handle_)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* LoadedModule::Symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

void* LoadedModule::SymbolByOrdinal(unsigned ordinal) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
#else
    (void)ordinal;
    return nullptr;
#endif
}
