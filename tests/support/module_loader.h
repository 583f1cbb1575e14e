// Loads a built module the way a host does: LoadLibraryW and GetProcAddress
// on Windows, dlopen and dlsym on Linux.
#pragma once

#include <string>

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    // By ordinal: Windows only; null elsewhere.
    void* SymbolByOrdinal(unsigned ordinal) const;
    // The module's file as the system sees it (a Windows path under Wine).
    const std::string& SystemPath() const { return systemPath_; }

private:
    void* handle_ = nullptr;
    std::string systemPath_;
};

// The path of the module that this build produced.
std::string BuiltModulePath();

// A path as the system under test takes it: under Wine, Unix paths become
// paths on drive Z:.
std::string SystemPath(const std::string& path);
