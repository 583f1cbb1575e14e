#include "qvcfg/module_client.h"
#include "qvcfg/wide_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <sys/auxv.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
const char* const kFolderSeparators = "\\/";
const char* const kWorkingFolder = ".\\";
#else
const char* const kFolderSeparators = "/";
const char* const kWorkingFolder = "./";
#endif

void* LoadLibraryFile(const std::string& path, std::string* error) {
#if defined(_WIN32)
    void* library = LoadLibraryW(Wide(path).c_str());
    if (!library)
        *error = "Windows error " + std::to_string(GetLastError());
    return library;
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        *error = dlerror();
    return library;
#endif
}

bool FileExists(const std::string& path) {
#if defined(_WIN32)
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

void* Symbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

// The folder of qvcfg's own executable, with a trailing separator; empty
// when it cannot be known. Never the working folder in its place: a module
// found there would be whatever anyone left in it.
std::string ExecutableFolder() {
#if defined(_WIN32)
    char self[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return std::string();
    std::string path(self, n);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
#else
    // The kernel's link names the file that runs; without /proc, the path
    // that was executed serves when it is absolute.
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path;
    if (n > 0) {
        path.assign(self, static_cast<size_t>(n));
    } else {
        auto executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (executed)
            path = executed;
    }
    size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1);
#endif
}

} // namespace

std::vector<std::string> DefaultModuleCandidates() {
    std::string folder = ExecutableFolder();
    if (folder.empty())
        return {};
#if defined(_WIN32)
    return {folder + "qv_config_avc_mfx.dll"};
#else
    // In the build the module lies beside qvcfg; installed, in ../lib.
    return {folder + "qv_config_avc_mfx.so", folder + "../lib/qv_config_avc_mfx.so"};
#endif
}

std::string DefaultModulePath() {
    std::vector<std::string> candidates = DefaultModuleCandidates();
    for (const std::string& candidate : candidates)
        if (FileExists(candidate))
            return candidate;
    return candidates.empty() ? std::string() : candidates.front();
}

bool OpenModule(const std::string& path, ModuleClient* client, std::string* error) {
    client->path = path;
    if (path.empty()) {
        *error = "the folder qvcfg runs from is unknown (no /proc?); give --module PATH";
        return false;
    }
    // A name without a folder is a file in the working folder, as for any
    // other file argument: never a search of the library path.
    std::string file = path.find_first_of(kFolderSeparators) == std::string::npos ? kWorkingFolder + path : path;
    client->library = LoadLibraryFile(file, error);
    if (!client->library)
        return false;
    client->getApi = reinterpret_cast<QvGetApiFn>(Symbol(client->library, QV_CONFIG_EXPORT_NAME));
    if (!client->getApi) {
        *error = "it does not export " QV_CONFIG_EXPORT_NAME;
        CloseModule(client);
        return false;
    }
    client->info = reinterpret_cast<QvGetModuleInfoFn>(client->getApi(QV_FUNCTION_MODULE_INFO));
    client->load = reinterpret_cast<QvLoadSettingsFileFn>(client->getApi(QV_FUNCTION_LOAD_SETTINGS));
    client->save = reinterpret_cast<QvSaveSettingsFileFn>(client->getApi(QV_FUNCTION_SAVE_SETTINGS));
    if (!client->info || !client->load || !client->save) {
        *error = "it does not offer the information, load and save operations";
        CloseModule(client);
        return false;
    }
    return true;
}

void CloseModule(ModuleClient* client) {
    if (!client->library)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(client->library));
#else
    dlclose(client->library);
#endif
    client->library = nullptr;
}
