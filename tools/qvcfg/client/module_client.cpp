#include "qvcfg/client/module_client.h"
#include "qvcfg/text/wide_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>

// The install's library folder as seen from its bin folder ("../lib",
// "../lib64", "../lib/x86_64-linux-gnu"), set by the build from the install
// folders it was configured with; empty where the module lies beside qvcfg.
#ifndef QV_MODULE_DIR_FROM_BINDIR
#define QV_MODULE_DIR_FROM_BINDIR "../lib"
#endif

namespace {

#if defined(_WIN32)
const char* const kFolderSeparators = "\\/";
const char* const kWorkingFolder = ".\\";
#else
const char* const kFolderSeparators = "/";
const char* const kWorkingFolder = "./";
#endif

// Up to the first 512 bytes of a regular file, into head; the count read.
// Never opened in a way that could wait (a FIFO).
size_t ReadHead(const std::string& path, unsigned char (&head)[512]) {
#if defined(_WIN32)
    FILE* file = _wfopen(Wide(path).c_str(), L"rb");
    if (!file)
        return 0;
    size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return n;
#else
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, sizeof head) : -1;
    close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
#endif
}

// The width, 32 or 64, of the program image (PE) or shared object (ELF) in
// a file, from its header alone; 0 when the file is neither.
int ImageWidth(const std::string& path) {
    unsigned char head[512] = {};
    size_t n = ReadHead(path, head);
    if (n >= 5 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0; // EI_CLASS
    if (n < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return 0;
    // The DOS header's e_lfanew points at "PE\0\0" and the COFF machine.
    size_t pe = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | static_cast<size_t>(head[0x3F]) << 24;
    if (pe + 6 > n || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
        return 0;
    unsigned machine = head[pe + 4] | head[pe + 5] << 8;
    return machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0; // i386, x86-64
}

// What to say when the module that did not load is of the other width: a
// 32-bit program cannot load a 64-bit library, nor the reverse.
std::string OtherWidthAdvice(const std::string& path) {
    const int own = static_cast<int>(sizeof(void*) * 8);
    const int width = ImageWidth(path);
    if (width == 0 || width == own)
        return std::string();
    const std::string other = std::to_string(width);
#if defined(_WIN32)
    return ": it is a " + other + "-bit DLL and this qvcfg.exe is " + std::to_string(own) +
           "-bit; use the qvcfg.exe of the win" + (width == 64 ? "64" : "32") +
           " build with it, or this build's DLL";
#else
    return " (a " + other + "-bit library, and this qvcfg is " + std::to_string(own) +
           "-bit: use the module of a " + std::to_string(own) + "-bit build)";
#endif
}

void* LoadLibraryFile(const std::string& path, std::string* error) {
#if defined(_WIN32)
    void* library = LoadLibraryW(Wide(path).c_str());
    if (!library) {
        DWORD code = GetLastError(); // before the header is read
        *error = "Windows error " + std::to_string(code) + OtherWidthAdvice(path);
    }
    return library;
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::string reason = dlerror();
        *error = reason + OtherWidthAdvice(path);
    }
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
    wchar_t self[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4)
        return std::string();
    std::string path = Utf8(std::wstring(self, n));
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
    // In the build the module lies beside qvcfg; installed, in the install's
    // library folder, wherever the install put it.
    std::vector<std::string> candidates = {folder + "qv_config_avc_mfx.so"};
    const std::string installed = QV_MODULE_DIR_FROM_BINDIR;
    if (!installed.empty())
        candidates.push_back(folder + installed + "/qv_config_avc_mfx.so");
    return candidates;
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

std::vector<unsigned char> FilledRecord(unsigned char fill) {
    return std::vector<unsigned char>(sizeof(EncoderSettings), fill);
}

bool LoadThroughModule(const ModuleClient& client, const std::string& path, unsigned char fill,
                       std::vector<unsigned char>* record, std::string* error) {
    *record = FilledRecord(fill);
    std::string modulePath;
    if (!PathForModule(path, &modulePath)) {
        *error = path + ": " + kUnreachableByModule;
        return false;
    }
    int result = client.load(reinterpret_cast<EncoderSettings*>(record->data()), modulePath.c_str());
    if (result != 0) {
        // The module refuses only a name without .cfg or .ini and a file it
        // cannot read at all (UTF-16 text, a zero byte).
        *error = path + ": the module refused to load the file (result " + std::to_string(result) +
                 "): it holds UTF-16 text or a zero byte";
        return false;
    }
    return true;
}
