/* A host that loads the installed module at run time from its own folder,
   as the README shows:
   it reads the module's version, loads a preset, changes the bit rate and
   saves the preset back.
   Usage: loading_host PRESET   (the module lies beside the host) */
#include <stdio.h>
#include <string.h>

#include "qv_config_avc_mfx.h"
#include "record_layout.h"

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE ModuleHandle;
/* The module beside the host, by its full path. */
static ModuleHandle OpenModule(void) {
    static const wchar_t name[] = L"qv_config_avc_mfx.dll";
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    wchar_t* slash = n > 0 && n < MAX_PATH ? wcsrchr(path, L'\\') : NULL;
    if (!slash || (size_t)(slash + 1 - path) + sizeof name / sizeof name[0] > MAX_PATH)
        return NULL;
    memcpy(slash + 1, name, sizeof name);
    return LoadLibraryW(path);
}
static void* FindExport(ModuleHandle m) { return (void*)GetProcAddress(m, QV_CONFIG_EXPORT_NAME); }
static void CloseModule(ModuleHandle m) { FreeLibrary(m); }
#else
#include <dlfcn.h>
#include <unistd.h>
typedef void* ModuleHandle;
/* The module beside the host, by its absolute path. */
static ModuleHandle OpenModule(void) {
    static const char name[] = "qv_config_avc_mfx.so";
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return NULL;
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash || (size_t)(slash + 1 - path) + sizeof name > sizeof path)
        return NULL;
    memcpy(slash + 1, name, sizeof name);
    return dlopen(path, RTLD_NOW);
}
static void* FindExport(ModuleHandle m) { return dlsym(m, QV_CONFIG_EXPORT_NAME); }
static void CloseModule(ModuleHandle m) { dlclose(m); }
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: loading_host PRESET\n");
        return 2;
    }
    ModuleHandle module = OpenModule();
    if (!module) {
        fprintf(stderr, "cannot load the module\n");
        return 1;
    }
    QvGetApiFn getApi;
    void* address = FindExport(module);
    memcpy(&getApi, &address, sizeof getApi); /* object to function pointer */
    if (!getApi) {
        fprintf(stderr, "no export %s\n", QV_CONFIG_EXPORT_NAME);
        return 1;
    }

    char version[QV_INFO_MAX_BYTES + 1];
    memset(version, 0, sizeof version); /* items carry no terminator */
    QvGetModuleInfoFn info = (QvGetModuleInfoFn)getApi(QV_FUNCTION_MODULE_INFO);
    if (!info || info(QV_INFO_VERSION, version) != 0) {
        fprintf(stderr, "no version\n");
        return 1;
    }

    EncoderSettings settings;
    memset(&settings, 0, sizeof settings);
    QvLoadSettingsFileFn load = (QvLoadSettingsFileFn)getApi(QV_FUNCTION_LOAD_SETTINGS);
    QvSaveSettingsFileFn save = (QvSaveSettingsFileFn)getApi(QV_FUNCTION_SAVE_SETTINGS);
    if (!load || !save || load(&settings, argv[1]) != 0) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    printf("module %s: %s has bit_rate %d, %dx%d\n", version, argv[1], (int)settings.bit_rate,
           (int)settings.def_horizontal_size, (int)settings.def_vertical_size);
    settings.bit_rate = 6000000;
    if (save(&settings, argv[1]) != 0) {
        fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    CloseModule(module);
    return 0;
}
