// The module's one export: hands out its operations by function identifier.
#include "module/module_info.h"
#include "module/settings_callbacks.h"
#include "pages/settings_pages.h"
#include "platform/platform.h"

namespace {

struct FunctionRow {
    uint32_t id;
    void* address;
};

// Identifiers 1, 0x2001 and 0x2002 are a pure lookup; 0x2008 is no
// operation of this module but a request that loads the settings-pages
// library (see GetSettingsPagesEntry).
const FunctionRow kFunctions[] = {
    {QV_FUNCTION_MODULE_INFO, reinterpret_cast<void*>(&GetModuleInfo)},
    {QV_FUNCTION_LOAD_SETTINGS, reinterpret_cast<void*>(&LoadSettingsFile)},
    {QV_FUNCTION_SAVE_SETTINGS, reinterpret_cast<void*>(&SaveSettingsFile)},
};

} // namespace

extern "C" QV_EXPORT void* QV_CONFIG_CALL ZODIzeConfigGetAPIExt(uint32_t functionId) {
    if (functionId == QV_FUNCTION_SETTINGS_PAGES)
        return GetSettingsPagesEntry();
    for (const FunctionRow& row : kFunctions)
        if (row.id == functionId)
            return row.address;
    return nullptr;
}
