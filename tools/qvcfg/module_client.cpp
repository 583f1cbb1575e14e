#include "qvcfg/module_client.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
std::wstring Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}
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

void* Symbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

} // namespace

std::string DefaultModulePath() {
#if defined(_WIN32)
    char self[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, n < sizeof self ? n : 0);
    size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "qv_config_avc_mfx.dll";
#else
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    // In the build the module lies beside qvcfg; installed, in ../lib.
    std::string beside = folder + "qv_config_avc_mfx.so";
    if (access(beside.c_str(), F_OK) != 0 && access((folder + "../lib/qv_config_avc_mfx.so").c_str(), F_OK) == 0)
        return folder + "../lib/qv_config_avc_mfx.so";
    return beside;
#endif
}

bool OpenModule(const std::string& path, ModuleClient* client, std::string* error) {
    client->path = path;
    client->library = LoadLibraryFile(path, error);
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
