#include "pages/settings_pages.h"

#include "pages/library_handle.h"

#include <cstdlib>

namespace {

// The one piece of state that outlives a call of the module. Nothing frees
// it when the module is unloaded.
LibraryHandle* g_settingsPages = nullptr;

constexpr const char* kEntryPointName = "showZODIzeEncoderPages";
// With the default extension: "qv_config_gui_avc_mfx.dll" on every platform.
constexpr const PlatformChar16* kLibraryBaseName = u"qv_config_gui_avc_mfx";

} // namespace

void UnloadSettingsPages() {
    if (!g_settingsPages)
        return;
    LibraryHandleUnload(g_settingsPages);
    LibraryHandleReset(g_settingsPages);
    std::free(g_settingsPages);
    g_settingsPages = nullptr;
}

void* GetSettingsPagesEntry() {
    UnloadSettingsPages();
    g_settingsPages = static_cast<LibraryHandle*>(std::malloc(sizeof(LibraryHandle)));
    if (!g_settingsPages)
        return nullptr;
    LibraryHandleInit(g_settingsPages);

    if (!LibraryHandleLoad(g_settingsPages, kLibraryBaseName, nullptr))
        return nullptr;
    return LibraryHandleGetSymbol(g_settingsPages, kEntryPointName);
}

const LibraryHandle* CurrentSettingsPagesHandle() {
    return g_settingsPages;
}
