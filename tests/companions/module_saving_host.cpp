// The module as a busy host sees it: every load through this stand-in loads
// the file with the real module and then, as another program saving the
// preset at that moment would, replaces the file named by QV_TEST_SAVED_FILE
// with one that sets nothing. A tool that loads one file twice and compares
// the records then sees settings vanish between its loads.
#include "module/module_info.h"
#include "module/settings_callbacks.h"
#include "qv_config_avc_mfx.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define STAND_IN_EXPORT __declspec(dllexport)
#else
#define STAND_IN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

int QV_CONFIG_CALL LoadThenHostSaves(EncoderSettings* settings, const char* path) {
    int result = LoadSettingsFile(settings, path);
    if (const char* saved = std::getenv("QV_TEST_SAVED_FILE")) {
        if (std::FILE* file = std::fopen(saved, "wb")) {
            std::fputs("[ZOD IZE Settings]\r\n", file);
            std::fclose(file);
        }
    }
    return result;
}

} // namespace

extern "C" STAND_IN_EXPORT void* QV_CONFIG_CALL ZODIzeConfigGetAPIExt(uint32_t functionId) {
    switch (functionId) {
    case QV_FUNCTION_MODULE_INFO:
        return reinterpret_cast<void*>(&GetModuleInfo);
    case QV_FUNCTION_LOAD_SETTINGS:
        return reinterpret_cast<void*>(&LoadThenHostSaves);
    case QV_FUNCTION_SAVE_SETTINGS:
        return reinterpret_cast<void*>(&SaveSettingsFile);
    default:
        return nullptr;
    }
}
