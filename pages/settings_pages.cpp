#include "pages/settings_pages.h"

#include "pages/library_handle.h"

namespace {

// The one piece of state that outlives a call of the module: null before the
// first request, else the handle of the last one. The handle lives in the
// module's own storage rather than on the heap, so that a host that unloads
// the module (which releases nothing, not even a library still loaded)
// leaks no memory by it, and a request never fails for want of memory.
// Hosts may ask from any thread, so every use of it holds the settings-pages
// lock: two requests at once would otherwise release the same library twice.
LibraryHandle g_handleStorage;
LibraryHandle* g_settingsPages = nullptr;

constexpr const char* kEntryPointName = "showZODIzeEncoderPages";
// With the default extension: "qv_config_gui_avc_mfx.dll" on every platform.
constexpr const PlatformChar16* kLibraryBaseName = u"qv_config_gui_avc_mfx";

// Holds the settings-pages lock for one scope.
struct PagesLock {
    PagesLock() { PlatformLockSettingsPages(); }
    ~PagesLock() { PlatformUnlockSettingsPages(); }
    PagesLock(const PagesLock&) = delete;
    PagesLock& operator=(const PagesLock&) = delete;
};

void UnloadLocked() {
    if (!g_settingsPages)
        return;
    LibraryHandleUnload(g_settingsPages);
    LibraryHandleReset(g_settingsPages);
    g_settingsPages = nullptr;
}

} // namespace

void* GetSettingsPagesEntry() {
    PagesLock lock;
    UnloadLocked();
    g_settingsPages = &g_handleStorage;
    LibraryHandleInit(g_settingsPages);

    if (!LibraryHandleLoad(g_settingsPages, kLibraryBaseName, nullptr))
        return nullptr;
    return LibraryHandleGetSymbol(g_settingsPages, kEntryPointName);
}

#if QV_TEST_SEAMS
void UnloadSettingsPages() {
    PagesLock lock;
    UnloadLocked();
}

const LibraryHandle* CurrentSettingsPagesHandle() {
    PagesLock lock;
    return g_settingsPages;
}
#endif
