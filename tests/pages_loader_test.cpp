// The library handle and the settings-pages request, with the loader
// replaced by a recording stand-in, and with the real loader counted.
#include "pages/library_handle.h"
#include "pages/settings_pages.h"
#include "qv_config_avc_mfx.h"
#include "support/module_loader.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using PathString = std::basic_string<PlatformPathChar>;

// Test paths are ASCII, or bytes on Linux, where a path is bytes anyway.
std::string Narrow(const PlatformPathChar* text) {
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// Turns each char into one path unit, the reverse of Narrow for ASCII text. A byte above 127 has
// no faithful counterpart when units are wider, so the test with such a folder skips it there.
PathString Native(const std::string& text) {
    return PathString(text.begin(), text.end());
}

// ---- A recording loader ----------------------------------------------------

struct FakeLoader {
    // "path:NAME", "exists:NAME", "default:NAME", "symbol:NAME", "release:N"
    std::vector<std::string> calls;
    // Ends with a separator because the file name is appended directly: "/modules/" and "a.dll"
    // give "/modules/a.dll".
    std::string folder = "/modules/";
    std::vector<std::string> present; // names (full paths or bare) that load
    std::vector<std::string> broken;  // full paths where something is that does not load
    bool hasEntry = true;
    // Counts successful loads and doubles as the handle value, so "release:2" in the log means
    // that the second library loaded was released.
    int handles = 0;
};
// The loader table holds plain functions that cannot capture anything, so they reach the current
// test's state through this pointer. It is valid only between SetUp and TearDown.
FakeLoader* g_fake = nullptr;

// Logs the attempt before deciding its outcome, so failed loads appear in calls too. The counter
// is raised before use, which makes the first handle 1 and keeps a successful load from looking
// like null.
void* FakeLoad(const std::string& kind, const PlatformPathChar* name) {
    g_fake->calls.push_back(kind + ":" + Narrow(name));
    for (const std::string& p : g_fake->present)
        if (p == Narrow(name))
            return reinterpret_cast<void*>(static_cast<uintptr_t>(++g_fake->handles));
    return nullptr;
}

// Looks in both lists, whereas FakeLoad looks in present alone. A path listed in broken therefore
// exists but does not load, which is the case that must block the fallback.
bool FakeExists(const PlatformPathChar* path) {
    g_fake->calls.push_back("exists:" + Narrow(path));
    for (const std::vector<std::string>* list : {&g_fake->present, &g_fake->broken})
        for (const std::string& p : *list)
            if (p == Narrow(path))
                return true;
    return false;
}

// The entries are positional and must follow the member order of PlatformLoader: load from a path,
// exists, load from the default folders, find a symbol, release, last error, module folder.
const PlatformLoader kFakeLoader = {
    [](const PlatformPathChar* path) { return FakeLoad("path", path); },
    FakeExists,
    [](const PlatformPathChar* name) { return FakeLoad("default", name); },
    [](void*, const char* name) -> void* {
        g_fake->calls.push_back(std::string("symbol:") + name);
        // The address is a marker for comparisons and must not be called.
        return g_fake->hasEntry ? reinterpret_cast<void*>(0x1234) : nullptr;
    },
    [](void* library) { g_fake->calls.push_back("release:" + std::to_string(reinterpret_cast<uintptr_t>(library))); },
    []() -> uint32_t { return 127; },
    [](PlatformPathChar* buffer, size_t capacity) -> size_t {
        PathString folder = Native(g_fake->folder);
        // Returns 0 both for an unknown folder and for one that does not fit with its terminator.
        // On success the returned length leaves the terminator out.
        if (folder.empty() || folder.size() + 1 > capacity)
            return 0;
        folder.copy(buffer, folder.size());
        buffer[folder.size()] = 0;
        return folder.size();
    },
};

class WithFakeLoader : public ::testing::Test {
protected:
    // g_fake has to be set before the loader is swapped, because the unload that follows may
    // already call into the fake. The log is cleared last so that each test starts with an empty
    // one.
    void SetUp() override {
        g_fake = &fake_;
        PlatformSetLoaderForTesting(&kFakeLoader);
        UnloadSettingsPages();
        fake_.calls.clear();
    }
    // Unloads while the fake is still installed; otherwise an invented handle such as 1 would be
    // passed to the system's release function. g_fake is cleared once nothing can call the fake
    // any more.
    void TearDown() override {
        UnloadSettingsPages();
        PlatformSetLoaderForTesting(nullptr);
        g_fake = nullptr;
    }
    FakeLoader fake_;
};

// A null extension means ".dll", while "xyz" gives "a.xyz". Only the bare name "a.dll" is loadable
// at first, so both calls run through path, exists and default, and the second one succeeds at the
// last step.
TEST_F(WithFakeLoader, LoadComposesTheNameAndTriesTheModulesFolderFirst) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    fake_.present = {"a.dll"};
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", u"xyz"), 0);
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1);
    EXPECT_EQ(fake_.calls,
              (std::vector<std::string>{"path:/modules/a.xyz", "exists:/modules/a.xyz", "default:a.xyz",
                                        "path:/modules/a.dll", "exists:/modules/a.dll", "default:a.dll"}));
    // fileName holds the name that actually loaded: the bare one after a fallback, the full path
    // when the module's folder supplied it.
    EXPECT_EQ(Narrow(handle.fileName), "a.dll");
    EXPECT_EQ(handle.loaded, 1);

    fake_.calls.clear();
    fake_.present = {"/modules/a.dll"};
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1); // releases nothing
    // A load that succeeds by path ends the search, so neither exists nor default is logged.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"path:/modules/a.dll"}));
    EXPECT_EQ(Narrow(handle.fileName), "/modules/a.dll");
}

// Without the module's folder there is no telling whether a companion sits
// beside it, so no other copy may stand in for it.
TEST_F(WithFakeLoader, UnknownModuleFolderLoadsNothing) {
    fake_.folder = "";
    // The bare name would load if it were tried, so the empty log below shows that the search
    // stopped before any attempt.
    fake_.present = {"a.dll"};
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_EQ(handle.loaded, 0);
}

// Something at the companion's path that does not load (a folder, an empty
// file, garbage) is never replaced by a copy from the default folders.
TEST_F(WithFakeLoader, BrokenCompanionBesideTheModuleGivesNull) {
    // The bare name is loadable here, so a null result can come only from the exists check
    // stopping the search.
    fake_.present = {"qv_config_gui_avc_mfx.dll"};
    fake_.broken = {"/modules/qv_config_gui_avc_mfx.dll"};
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"path:/modules/qv_config_gui_avc_mfx.dll",
                                                     "exists:/modules/qv_config_gui_avc_mfx.dll"}));
    EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 0);
}

// Folder names are passed on as the system gave them: on Linux any bytes,
// on Windows UTF-16, never through another encoding.
TEST_F(WithFakeLoader, ModuleFolderBytesReachTheLoaderUnchanged) {
    struct Case {
        std::string folder;
        bool bytes; // not ASCII: a case for 8-bit paths only
    };
    const Case cases[] = {
        {"/caf\xE9/", true},
        {"/line\nbreak/", false},
        {"/a\\012b/", false},
        {"/sp ace/", false},
    };
    for (const Case& c : cases) {
        // With wider path units the byte 0xE9 would not survive the conversion, so this case runs
        // only where a path unit is one byte.
        if (c.bytes && sizeof(PlatformPathChar) != 1)
            continue;
        const std::string& folder = c.folder;
        // Unloading comes before clearing: the release of the previous round's library would
        // otherwise be the first entry of the new log, where calls[0] must be the path attempt.
        UnloadSettingsPages();
        fake_.calls.clear();
        fake_.folder = folder;
        fake_.present = {folder + "qv_config_gui_avc_mfx.dll"};
        EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), reinterpret_cast<void*>(0x1234));
        ASSERT_FALSE(fake_.calls.empty());
        EXPECT_EQ(fake_.calls[0], "path:" + folder + "qv_config_gui_avc_mfx.dll");
        EXPECT_EQ(Narrow(CurrentSettingsPagesHandle()->fileName), folder + "qv_config_gui_avc_mfx.dll");
    }
}

TEST_F(WithFakeLoader, NamesThatDoNotFitFailCleanly) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    std::u16string longName(2044, u'n'); // + ".dll" and the terminator: 2049
    EXPECT_EQ(LibraryHandleLoad(&handle, longName.c_str(), nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());

    // A name that fits, but not behind a long folder: whether a companion
    // is beside the module cannot be asked, so nothing is loaded.
    fake_.folder = "/" + std::string(2040, 'f') + "/";
    // The folder has 2042 characters and the file name 14, so together they need 2057 with the
    // terminator. The bare name alone would fit and is loadable, which makes the empty log
    // meaningful.
    fake_.present = {"nnnnnnnnnn.dll"};
    std::u16string name(10, u'n');
    EXPECT_EQ(LibraryHandleLoad(&handle, name.c_str(), nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());
    // A failed load leaves the handle cleared, with no half-built name in fileName.
    EXPECT_EQ(handle.loaded, 0);
    EXPECT_EQ(handle.fileName[0], 0);
}

TEST_F(WithFakeLoader, UnloadAndSymbolLookups) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    // Unloading a handle that holds nothing still reports success, so callers need not check
    // loaded first.
    EXPECT_EQ(LibraryHandleUnload(&handle), 1);
    EXPECT_TRUE(fake_.calls.empty()); // a cleared handle releases nothing

    fake_.present = {"/modules/a.dll"};
    ASSERT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1);
    // An arbitrary non-zero value is planted so that a successful lookup that reset the error
    // would be noticed.
    handle.lastError = 5;
    EXPECT_EQ(LibraryHandleGetSymbol(&handle, "entry"), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(handle.lastError, 5u); // a successful lookup changes nothing
    fake_.hasEntry = false;
    EXPECT_EQ(LibraryHandleGetSymbol(&handle, "entry"), nullptr);
    // 127 is what the fake loader reports as its last error, so the failed lookup must have
    // fetched it from the loader.
    EXPECT_EQ(handle.lastError, 127u);
    EXPECT_STREQ(handle.errorText, "");

    fake_.calls.clear();
    EXPECT_EQ(LibraryHandleUnload(&handle), 1);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"release:1"}));
    EXPECT_EQ(handle.loaded, 0);
    EXPECT_EQ(handle.moduleHandle, nullptr);
    EXPECT_EQ(Narrow(handle.fileName), "/modules/a.dll"); // kept
}

// Compares the complete call log over several requests, because the order matters as much as the
// result: the library from the previous request has to be released before the next one is loaded.
TEST_F(WithFakeLoader, RequestsReleaseThePreviousLibraryFirst) {
    const std::string path = "path:/modules/qv_config_gui_avc_mfx.dll";
    const std::string exists = "exists:/modules/qv_config_gui_avc_mfx.dll";
    const std::string fallback = "default:qv_config_gui_avc_mfx.dll";
    const std::string symbol = "symbol:showZODIzeEncoderPages";

    // Absent: null twice, and nothing to release.
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    ASSERT_NE(CurrentSettingsPagesHandle(), nullptr); // the cleared handle stays
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    // Each request repeats the full search, so an earlier failure is not remembered. No symbol
    // lookup follows, as no library was loaded.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{path, exists, fallback, path, exists, fallback}));

    // Present without the entry point: null, and it stays loaded until the
    // next request releases it once.
    fake_.calls.clear();
    fake_.present = {"/modules/qv_config_gui_avc_mfx.dll"};
    fake_.hasEntry = false;
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 1);
    EXPECT_EQ(CurrentSettingsPagesHandle()->lastError, 127u);
    // The entry point now becomes available, and the next request finds it because it loads the
    // library again instead of reusing the earlier outcome.
    fake_.hasEntry = true;
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), reinterpret_cast<void*>(0x1234));
    // Three requests give three loads but two releases, each release standing before the following
    // path attempt. The third library stays loaded, since the caller may still use the returned
    // entry point.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{path, symbol, "release:1", path, symbol, "release:2", path,
                                                     symbol}));
    UnloadSettingsPages();
    EXPECT_EQ(fake_.calls.back(), "release:3");
    // An explicit unload also removes the handle itself, whereas a request that found nothing
    // leaves a cleared handle in place.
    EXPECT_EQ(CurrentSettingsPagesHandle(), nullptr);
}

// ---- The real loader, counted ------------------------------------------------

struct Counts {
    // Counts loads that returned a library, whether by path or from the default folders.
    int loads = 0;
    int releases = 0;
    // Counts attempts, successful or not, so it can rise while loads stays 0.
    int defaultSearches = 0;
    PathString folder;
};
// Serves the same purpose as g_fake: the captureless functions in the table find the fixture's
// counters through it.
Counts* g_counts = nullptr;

// Passes the calls on to the system loader and counts loads, releases and default searches on the
// way. The module folder is the exception: it is answered from Counts, so that "beside the module"
// means the test's scratch folder and not the folder of the test program.
const PlatformLoader kCountingLoader = {
    [](const PlatformPathChar* path) {
        void* library = PlatformSystemLoader().loadFromPath(path);
        // The comparison adds 1 for a loaded library and 0 for null.
        g_counts->loads += library != nullptr;
        return library;
    },
    [](const PlatformPathChar* path) { return PlatformSystemLoader().exists(path); },
    [](const PlatformPathChar* name) {
        ++g_counts->defaultSearches;
        void* library = PlatformSystemLoader().loadFromDefaultFolders(name);
        g_counts->loads += library != nullptr;
        return library;
    },
    [](void* library, const char* name) { return PlatformSystemLoader().findSymbol(library, name); },
    [](void* library) {
        ++g_counts->releases;
        PlatformSystemLoader().release(library);
    },
    []() { return PlatformSystemLoader().lastError(); },
    [](PlatformPathChar* buffer, size_t capacity) -> size_t {
        if (g_counts->folder.size() + 1 > capacity)
            return 0;
        g_counts->folder.copy(buffer, g_counts->folder.size());
        buffer[g_counts->folder.size()] = 0;
        return g_counts->folder.size();
    },
};

class WithRealLoader : public ::testing::Test {
protected:
    void SetUp() override {
        g_counts = &counts_;
        std::string folder = SystemPath(folder_.Root());
        // The separator is chosen to match the form of the system path, and it must be there
        // because the file name is appended without one.
        counts_.folder = Native(folder + (folder.find('\\') != std::string::npos ? "\\" : "/"));
        PlatformSetLoaderForTesting(&kCountingLoader);
        UnloadSettingsPages();
    }
    // The unload still runs through the counting loader, so g_counts is cleared last. It also
    // releases the companion before folder_ is destroyed; Windows does not delete the file of a
    // library that is still loaded.
    void TearDown() override {
        UnloadSettingsPages();
        PlatformSetLoaderForTesting(nullptr);
        g_counts = nullptr;
    }
    // Whatever the built file is called, the copy gets the name that the request looks for.
    void PlaceCompanion(const char* built) {
        std::filesystem::copy_file(built, folder_.Path("qv_config_gui_avc_mfx.dll"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ScratchFolder folder_;
    Counts counts_;
};

using EntryPoint = const char* (*)();

TEST_F(WithRealLoader, CompanionBesideTheModuleIsLoadedAndReleasedOncePerRequest) {
    PlaceCompanion(QV_TEST_COMPANION_WITH_ENTRY);
    auto entry = reinterpret_cast<EntryPoint>(GetSettingsPagesEntry());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "companion with entry point");
    EXPECT_EQ(Narrow(CurrentSettingsPagesHandle()->fileName),
              Narrow(counts_.folder.c_str()) + "qv_config_gui_avc_mfx.dll");
    // This request releases the library that entry points into, so from here on only again may be
    // called.
    auto again = reinterpret_cast<EntryPoint>(GetSettingsPagesEntry());
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again(), "companion with entry point");
    // The second library is still loaded at this point and is released in TearDown, hence one
    // release for two loads.
    EXPECT_EQ(counts_.loads, 2);
    EXPECT_EQ(counts_.releases, 1);
}

TEST_F(WithRealLoader, CompanionWithoutTheEntryPointStaysLoadedUntilTheNextRequest) {
    PlaceCompanion(QV_TEST_COMPANION_WITHOUT_ENTRY);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 1);
    // The real error code differs between systems, so the test asks merely for a non-zero one.
    EXPECT_NE(CurrentSettingsPagesHandle()->lastError, 0u);
    EXPECT_EQ(counts_.releases, 0);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    // The second request loads the library anew although the first found no entry point in it, and
    // it releases the first copy on the way.
    EXPECT_EQ(counts_.loads, 2);
    EXPECT_EQ(counts_.releases, 1);
}

TEST_F(WithRealLoader, AbsentCompanionGivesNullAndReleasesNothing) {
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(counts_.loads, 0);
    EXPECT_EQ(counts_.releases, 0);
    // Both requests reached the default folders, yet loads stays 0 because the companion is not
    // found there either.
    EXPECT_EQ(counts_.defaultSearches, 2); // nothing beside the module: the fallback is asked
}

// What a broken installation leaves beside the module: the request gives
// null and no other copy is looked for.
TEST_F(WithRealLoader, BrokenCompanionBesideTheModuleGivesNullWithoutFallback) {
    namespace fs = std::filesystem;
    const std::string companion = folder_.Path("qv_config_gui_avc_mfx.dll");
    // Each case puts a different unloadable thing at the companion's path, and what names it in a
    // failure message.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"an empty file", [](const std::string& path) { WriteBytes(path, ""); }},
        {"garbage", [](const std::string& path) { WriteBytes(path, std::string(4096, '\x5A') + "MZ\x7F" "ELF"); }},
        {"the start of a library",
         [](const std::string& path) {
             // The first 300 bytes carry a genuine beginning, so this file looks more like a
             // library than the garbage case does, but it ends too early to load.
             WriteBytes(path, ReadBytes(QV_TEST_COMPANION_WITH_ENTRY).substr(0, 300));
         }},
#if !defined(_WIN32)
        {"a dangling link", [](const std::string& path) { fs::create_symlink("nowhere.dll", path); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all handles a file, a folder or a link left by the previous case, and does
        // nothing in the first round, when the path is still free.
        fs::remove_all(companion);
        c.make(companion);
        EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
        EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 0);
    }
    EXPECT_EQ(counts_.loads, 0);
    // This also holds for the dangling link: the link itself counts as something beside the
    // module. An exists check that followed the link to its absent target would report nothing
    // there and let the fallback run.
    EXPECT_EQ(counts_.defaultSearches, 0);
}

} // namespace
