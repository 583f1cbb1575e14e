/* A host built the way Visual C++ builds one (the MSVC ABI and its symbol
   decoration), compiled by clang and linked by lld-link against the
   installed import library qv_config_avc_mfx.lib, with no C runtime, so
   that no Microsoft library is needed to build it. It reads the module's
   version and loads broadcast.cfg from its working folder; its exit code
   is 0 when both worked, 1 to 3 for what failed. */
#include "qv_config_avc_mfx.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Static, so that neither the record nor the buffer needs a stack probe or a
   memset from a C runtime. */
static EncoderSettings settings;
static char version[QV_INFO_MAX_BYTES + 1];

static int Run(void) {
    QvGetModuleInfoFn info = (QvGetModuleInfoFn)ZODIzeConfigGetAPIExt(QV_FUNCTION_MODULE_INFO);
    QvLoadSettingsFileFn load = (QvLoadSettingsFileFn)ZODIzeConfigGetAPIExt(QV_FUNCTION_LOAD_SETTINGS);
    if (!info || !load || info(QV_INFO_VERSION, version) != 0)
        return 1;
    const char* expected = "9.5.7.2154";
    for (int i = 0; expected[i] || version[i]; ++i)
        if (version[i] != expected[i])
            return 2;
    if (load(&settings, "broadcast.cfg") != 0 || settings.bit_rate != 8000000)
        return 3;
    return 0;
}

void __cdecl mainCRTStartup(void) { ExitProcess((unsigned int)Run()); }
