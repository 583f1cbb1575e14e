// A host in a process of its own, for environments that the system loader
// reads only when a process starts (LD_LIBRARY_PATH) and for a process
// without /proc. Usage: pages_probe MODULE [FOLDER]: loads MODULE (a path as
// given, relative or not), changes to FOLDER if one is given, makes one
// settings-pages request and prints what the entry point says, or "null".
// With --no-proc first (Linux), the process first hides /proc from itself
// in a mount namespace of its own (as root, or in a user namespace).
// Exit code 0, or 2 when the module itself cannot be loaded.
#include "qv_config_avc_mfx.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

void* OpenModule(const char* path) {
#if defined(_WIN32)
    return LoadLibraryA(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* Export(void* module) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), QV_CONFIG_EXPORT_NAME));
#else
    return dlsym(module, QV_CONFIG_EXPORT_NAME);
#endif
}

int ChangeFolder(const char* folder) {
#if defined(_WIN32)
    return _chdir(folder);
#else
    return chdir(folder);
#endif
}

#if !defined(_WIN32)
// A private copy of the mounts (nothing propagates back to the machine)
// with an empty file system over /proc.
bool HideProc() {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
    if (argc > 1 && std::strcmp(argv[1], "--no-proc") == 0) {
        if (!HideProc()) {
            std::printf("cannot hide /proc\n");
            return 3;
        }
        ++argv;
        --argc;
    }
#endif
    if (argc < 2)
        return 2;
    void* module = OpenModule(argv[1]);
    void* getApi = module ? Export(module) : nullptr;
    if (!getApi) {
        std::printf("no module\n");
        return 2;
    }
    if (argc > 2 && ChangeFolder(argv[2]) != 0)
        return 2;
    using EntryPoint = const char* (*)();
    auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<QvGetApiFn>(getApi)(QV_FUNCTION_SETTINGS_PAGES));
    std::printf("%s\n", entry ? entry() : "null");
    return 0;
}
