/* A host that loads the installed module at run time, as the README shows:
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
static ModuleHandle OpenModule(void) { return LoadLibraryW(L"qv_config_avc_mfx.dll"); }
static void* FindExport(ModuleHandle m) { return (void*)GetProcAddress(m, QV_CONFIG_EXPORT_NAME); }
static void CloseModule(ModuleHandle m) { FreeLibrary(m); }
#else
#include <dlfcn.h>
typedef void* ModuleHandle;
/* The host runs in its own folder, where the module lies. */
static ModuleHandle OpenModule(void) { return dlopen("./qv_config_avc_mfx.so", RTLD_NOW); }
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
