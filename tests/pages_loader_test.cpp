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

std::string Narrow(const PlatformChar16* text) {
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// ---- A recording loader ----------------------------------------------------

struct FakeLoader {
    std::vector<std::string> calls; // "path:NAME", "default:NAME", "symbol:NAME", "release:N"
    std::string folder = "/modules/";
    std::vector<std::string> present; // names (full paths or bare) that load
    bool hasEntry = true;
    int handles = 0;
};
FakeLoader* g_fake = nullptr;

void* FakeLoad(const std::string& kind, const PlatformChar16* name) {
    g_fake->calls.push_back(kind + ":" + Narrow(name));
    for (const std::string& p : g_fake->present)
        if (p == Narrow(name))
            return reinterpret_cast<void*>(static_cast<uintptr_t>(++g_fake->handles));
    return nullptr;
}

const PlatformLoader kFakeLoader = {
    [](const PlatformChar16* path) { return FakeLoad("path", path); },
    [](const PlatformChar16* name) { return FakeLoad("default", name); },
    [](void*, const char* name) -> void* {
        g_fake->calls.push_back(std::string("symbol:") + name);
        return g_fake->hasEntry ? reinterpret_cast<void*>(0x1234) : nullptr;
    },
    [](void* library) { g_fake->calls.push_back("release:" + std::to_string(reinterpret_cast<uintptr_t>(library))); },
    []() -> uint32_t { return 127; },
    [](PlatformChar16* buffer, size_t capacity) -> size_t {
        std::u16string folder = Wide(g_fake->folder);
        if (folder.empty() || folder.size() + 1 > capacity)
            return 0;
        folder.copy(buffer, folder.size());
        buffer[folder.size()] = 0;
        return folder.size();
    },
};

class WithFakeLoader : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = &fake_;
        PlatformSetLoaderForTesting(&kFakeLoader);
        UnloadSettingsPages();
        fake_.calls.clear();
    }
    void TearDown() override {
        UnloadSettingsPages();
        PlatformSetLoaderForTesting(nullptr);
        g_fake = nullptr;
    }
    FakeLoader fake_;
};

TEST_F(WithFakeLoader, LoadComposesTheNameAndTriesTheModulesFolderFirst) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    fake_.present = {"a.dll"};
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", u"xyz"), 0);
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"path:/modules/a.xyz", "default:a.xyz", "path:/modules/a.dll",
                                                     "default:a.dll"}));
    EXPECT_EQ(Narrow(handle.fileName), "a.dll");
    EXPECT_EQ(handle.loaded, 1);

    fake_.calls.clear();
    fake_.present = {"/modules/a.dll"};
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1); // releases nothing
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"path:/modules/a.dll"}));
    EXPECT_EQ(Narrow(handle.fileName), "/modules/a.dll");
}

TEST_F(WithFakeLoader, UnknownModuleFolderFallsBackToTheDefaultFoldersOnly) {
    fake_.folder = "";
    fake_.present = {"a.dll"};
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    EXPECT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"default:a.dll"}));
}

TEST_F(WithFakeLoader, NamesThatDoNotFitFailCleanly) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    std::u16string longName(2044, u'n'); // + ".dll" and the terminator: 2049
    EXPECT_EQ(LibraryHandleLoad(&handle, longName.c_str(), nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());

    // A name that fits, but not behind a long folder: only the default search.
    fake_.folder = "/" + std::string(2040, 'f') + "/";
    std::u16string name(10, u'n');
    EXPECT_EQ(LibraryHandleLoad(&handle, name.c_str(), nullptr), 0);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"default:nnnnnnnnnn.dll"}));
    EXPECT_EQ(handle.loaded, 0);
    EXPECT_EQ(handle.fileName[0], 0);
}

TEST_F(WithFakeLoader, UnloadAndSymbolLookups) {
    LibraryHandle handle;
    LibraryHandleInit(&handle);
    EXPECT_EQ(LibraryHandleUnload(&handle), 1);
    EXPECT_TRUE(fake_.calls.empty()); // a cleared handle releases nothing

    fake_.present = {"/modules/a.dll"};
    ASSERT_EQ(LibraryHandleLoad(&handle, u"a", nullptr), 1);
    handle.lastError = 5;
    EXPECT_EQ(LibraryHandleGetSymbol(&handle, "entry"), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(handle.lastError, 5u); // a successful lookup changes nothing
    fake_.hasEntry = false;
    EXPECT_EQ(LibraryHandleGetSymbol(&handle, "entry"), nullptr);
    EXPECT_EQ(handle.lastError, 127u);
    EXPECT_STREQ(handle.errorText, "");

    fake_.calls.clear();
    EXPECT_EQ(LibraryHandleUnload(&handle), 1);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"release:1"}));
    EXPECT_EQ(handle.loaded, 0);
    EXPECT_EQ(handle.moduleHandle, nullptr);
    EXPECT_EQ(Narrow(handle.fileName), "/modules/a.dll"); // kept
}

TEST_F(WithFakeLoader, RequestsReleaseThePreviousLibraryFirst) {
    const std::string path = "path:/modules/qv_config_gui_avc_mfx.dll";
    const std::string fallback = "default:qv_config_gui_avc_mfx.dll";
    const std::string symbol = "symbol:showZODIzeEncoderPages";

    // Absent: null twice, and nothing to release.
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    ASSERT_NE(CurrentSettingsPagesHandle(), nullptr); // the cleared handle stays
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{path, fallback, path, fallback}));

    // Present without the entry point: null, and it stays loaded until the
    // next request releases it once.
    fake_.calls.clear();
    fake_.present = {"/modules/qv_config_gui_avc_mfx.dll"};
    fake_.hasEntry = false;
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), nullptr);
    EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 1);
    EXPECT_EQ(CurrentSettingsPagesHandle()->lastError, 127u);
    fake_.hasEntry = true;
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(ZODIzeConfigGetAPIExt(0x2008), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{path, symbol, "release:1", path, symbol, "release:2", path,
                                                     symbol}));
    UnloadSettingsPages();
    EXPECT_EQ(fake_.calls.back(), "release:3");
    EXPECT_EQ(CurrentSettingsPagesHandle(), nullptr);
}

// ---- The real loader, counted ------------------------------------------------

struct Counts {
    int loads = 0;
    int releases = 0;
    std::u16string folder;
};
Counts* g_counts = nullptr;

const PlatformLoader kCountingLoader = {
    [](const PlatformChar16* path) {
        void* library = PlatformSystemLoader().loadFromPath(path);
        g_counts->loads += library != nullptr;
        return library;
    },
    [](const PlatformChar16* name) {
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
    [](PlatformChar16* buffer, size_t capacity) -> size_t {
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
        counts_.folder = Wide(folder + (folder.find('\\') != std::string::npos ? "\\" : "/"));
        PlatformSetLoaderForTesting(&kCountingLoader);
        UnloadSettingsPages();
    }
    void TearDown() override {
        UnloadSettingsPages();
        PlatformSetLoaderForTesting(nullptr);
        g_counts = nullptr;
    }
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
    auto again = reinterpret_cast<EntryPoint>(GetSettingsPagesEntry());
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again(), "companion with entry point");
    EXPECT_EQ(counts_.loads, 2);
    EXPECT_EQ(counts_.releases, 1);
}

TEST_F(WithRealLoader, CompanionWithoutTheEntryPointStaysLoadedUntilTheNextRequest) {
    PlaceCompanion(QV_TEST_COMPANION_WITHOUT_ENTRY);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(CurrentSettingsPagesHandle()->loaded, 1);
    EXPECT_NE(CurrentSettingsPagesHandle()->lastError, 0u);
    EXPECT_EQ(counts_.releases, 0);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(counts_.loads, 2);
    EXPECT_EQ(counts_.releases, 1);
}

TEST_F(WithRealLoader, AbsentCompanionGivesNullAndReleasesNothing) {
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(GetSettingsPagesEntry(), nullptr);
    EXPECT_EQ(counts_.loads, 0);
    EXPECT_EQ(counts_.releases, 0);
}

} // namespace
