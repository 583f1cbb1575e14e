// Identifier 0x2008 through the built module, with real companion libraries
// beside it, only in the working folder, or absent.
#include "support/module_loader.h"
#include "support/process_runner.h"
#include "support/test_files.h"

#include "qv_config_avc_mfx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using EntryPoint = const char* (*)();

class PagesHost : public ::testing::Test {
protected:
    // Copies the built module into a folder of its own and loads it there.
    void LoadModuleIn(const std::string& folder) {
        fs::create_directories(folder);
        std::string copy = folder + "/qv_config_avc_mfx.dll";
        fs::copy_file(BuiltModulePath(), copy, fs::copy_options::overwrite_existing);
        module_ = std::make_unique<LoadedModule>(copy);
        ASSERT_TRUE(module_->Loaded());
        getApi_ = reinterpret_cast<QvGetApiFn>(module_->Symbol(QV_CONFIG_EXPORT_NAME));
        ASSERT_NE(getApi_, nullptr);
    }
    void PlaceCompanion(const char* built, const std::string& folder) {
        fs::create_directories(folder);
        fs::copy_file(built, folder + "/qv_config_gui_avc_mfx.dll", fs::copy_options::overwrite_existing);
    }
    EntryPoint Request() { return reinterpret_cast<EntryPoint>(getApi_(QV_FUNCTION_SETTINGS_PAGES)); }

    void TearDown() override {
        module_.reset();
        fs::current_path(startFolder_);
    }

    ScratchFolder folder_;
    fs::path startFolder_ = fs::current_path();
    std::unique_ptr<LoadedModule> module_;
    QvGetApiFn getApi_ = nullptr;
};

TEST_F(PagesHost, CompanionBesideTheModuleHandsOutItsEntryPoint) {
    std::string beside = folder_.Path("module");
    PlaceCompanion(QV_TEST_COMPANION_WITH_ENTRY, beside);
    LoadModuleIn(beside);
    EntryPoint entry = Request();
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "companion with entry point");
    EntryPoint again = Request(); // the first library was released and loaded anew
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again(), "companion with entry point");
}

TEST_F(PagesHost, CompanionWithoutTheEntryPointGivesNull) {
    std::string beside = folder_.Path("module");
    PlaceCompanion(QV_TEST_COMPANION_WITHOUT_ENTRY, beside);
    LoadModuleIn(beside);
    EXPECT_EQ(Request(), nullptr);
    EXPECT_EQ(Request(), nullptr);
}

TEST_F(PagesHost, CompanionOnlyInTheWorkingFolderIsNeverLoaded) {
    std::string work = folder_.Path("work");
    PlaceCompanion(QV_TEST_COMPANION_WITH_ENTRY, work);
    LoadModuleIn(folder_.Path("module"));
    fs::current_path(work);
    EXPECT_EQ(Request(), nullptr);
}

TEST_F(PagesHost, AbsentCompanionGivesNullTwice) {
    LoadModuleIn(folder_.Path("module"));
    EXPECT_EQ(Request(), nullptr);
    EXPECT_EQ(Request(), nullptr);
}

// Something beside the module that does not load: null, and the copy in the
// working folder is not taken instead.
TEST_F(PagesHost, BrokenCompanionBesideTheModuleGivesNull) {
    std::string beside = folder_.Path("module");
    std::string work = folder_.Path("work");
    PlaceCompanion(QV_TEST_COMPANION_PLANTED, work);
    const std::string companion = beside + "/qv_config_gui_avc_mfx.dll";
    LoadModuleIn(beside);
    fs::current_path(work);
#if defined(_WIN32)
    // A genuine copy in a folder that the host added to the safe search:
    // the fallback would find it.
    std::string added = folder_.Path("added");
    PlaceCompanion(QV_TEST_COMPANION_WITH_ENTRY, added);
    std::string addedSystem = SystemPath(added);
    DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(std::wstring(addedSystem.begin(), addedSystem.end()).c_str());
    ASSERT_NE(cookie, nullptr);
#endif
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"garbage", [](const std::string& path) { WriteBytes(path, "not a library"); }},
        {"an empty file", [](const std::string& path) { WriteBytes(path, ""); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(companion);
        c.make(companion);
        EXPECT_EQ(Request(), nullptr);
    }
#if defined(_WIN32)
    // Nothing beside the module: now the fallback may, and does, find it.
    fs::remove_all(companion);
    EntryPoint entry = Request();
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "companion with entry point");
    RemoveDllDirectory(cookie);
#endif
}

#if defined(_WIN32)
// A planted copy on PATH (and on Wine's WINEPATH, which ctest also sets to
// a folder of planted copies) is never loaded, although the ordinary search
// of a bare name finds it.
TEST_F(PagesHost, CompanionsPlantedOnThePathAreNeverLoaded) {
    std::string work = folder_.Path("work");
    std::string onPath = folder_.Path("on-path");
    fs::create_directories(work);
    PlaceCompanion(QV_TEST_COMPANION_PLANTED, onPath);
    LoadModuleIn(folder_.Path("module"));
    fs::current_path(work);
    std::string folder = SystemPath(onPath);
    std::wstring wideFolder(folder.begin(), folder.end());
    std::wstring old(32768, L'\0');
    old.resize(GetEnvironmentVariableW(L"PATH", &old[0], static_cast<DWORD>(old.size())));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (wideFolder + L";" + old).c_str()));
    EXPECT_EQ(Request(), nullptr);

    // The planted copy was within reach of an ordinary bare-name load.
    HMODULE planted = LoadLibraryW(L"qv_config_gui_avc_mfx.dll");
    ASSERT_NE(planted, nullptr);
    auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(planted, "showZODIzeEncoderPages")));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "planted companion");
    FreeLibrary(planted);
    SetEnvironmentVariableW(L"PATH", old.c_str());
}
#else
// Hosts under environments that a real machine has, each in a process of
// its own (the dynamic linker reads LD_LIBRARY_PATH once, at start-up). The
// working folder and its folder "sub" hold planted copies; "lib" is an
// absolute folder with the genuine companion, named as $LIB.
enum class Beside { Nothing, Genuine, Broken };
struct HostCase {
    const char* what;
    const char* ldLibraryPath; // null: unset
    Beside beside;
    std::string moduleFolder;  // under the scratch folder
    bool relativeModule;       // loaded as "../FOLDER/qv_config_avc_mfx.dll"
    bool leaveFolder;          // the host changes to / after loading the module
    bool noProc;
    const char* expected;
};

const char* const kGenuine = "companion with entry point";
const char* const kNull = "null";

const HostCase kHostCases[] = {
    {"unset", nullptr, Beside::Nothing, "module", false, false, false, kNull},
    {"empty entry alone", ":", Beside::Nothing, "module", false, false, false, kNull},
    {"empty entry first", ":/usr/lib", Beside::Nothing, "module", false, false, false, kNull},
    {"empty entry inside", "/nonexistent::/usr/lib", Beside::Nothing, "module", false, false, false, kNull},
    {"empty entry last", "/opt/x:", Beside::Nothing, "module", false, false, false, kNull},
    {"dot", ".", Beside::Nothing, "module", false, false, false, kNull},
    {"dot slash", "./", Beside::Nothing, "module", false, false, false, kNull},
    {"relative folder", "sub", Beside::Nothing, "module", false, false, false, kNull},
    {"absolute folder after the working folder", ".:$LIB", Beside::Nothing, "module", false, false, false,
     kGenuine},
    {"absolute folder before an empty entry", "$LIB:", Beside::Nothing, "module", false, false, false, kGenuine},
    {"companion beside the module", ".", Beside::Genuine, "module", false, false, false, kGenuine},
    {"broken companion beside the module", "$LIB:.", Beside::Broken, "module", false, false, false, kNull},
    {"folder named with a non-UTF-8 byte", ".", Beside::Genuine, "caf\xE9", false, false, false, kGenuine},
    {"non-UTF-8 folder, module loaded by a relative path", ".", Beside::Genuine, "caf\xE9", true, false, false,
     kGenuine},
    {"folder named with a newline", ".", Beside::Genuine, "new\nline", true, true, false, kGenuine},
    {"folder named like an escaped newline", ".", Beside::Genuine, "back\\012slash", true, true, false, kGenuine},
    {"folder with both", ".", Beside::Genuine, "a\nb\\012c", true, false, false, kGenuine},
    {"no /proc, module loaded by its absolute path", ".", Beside::Genuine, "module", false, false, true,
     kGenuine},
    {"no /proc, module loaded by a relative path", ".", Beside::Genuine, "module", true, false, true, kNull},
    {"no /proc, relative path, genuine copy in $LIB", "$LIB", Beside::Nothing, "module", true, false, true,
     kNull},
};

TEST(PagesHostEnvironments, OnlyTheCompanionBesideTheModuleOrInAnAbsoluteFolderIsLoaded) {
    for (const HostCase& c : kHostCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder root;
        const std::string work = root.Path("work");
        const std::string lib = root.Path("lib");
        const std::string module = root.Path(c.moduleFolder);
        for (const std::string& planted : {work, work + "/sub"}) {
            fs::create_directories(planted);
            fs::copy_file(QV_TEST_COMPANION_PLANTED, planted + "/qv_config_gui_avc_mfx.dll");
        }
        fs::create_directories(lib);
        fs::copy_file(QV_TEST_COMPANION_WITH_ENTRY, lib + "/qv_config_gui_avc_mfx.dll");
        fs::create_directories(module);
        fs::copy_file(BuiltModulePath(), module + "/qv_config_avc_mfx.dll");
        if (c.beside == Beside::Genuine)
            fs::copy_file(QV_TEST_COMPANION_WITH_ENTRY, module + "/qv_config_gui_avc_mfx.dll");
        if (c.beside == Beside::Broken)
            WriteBytes(module + "/qv_config_gui_avc_mfx.dll", "");

        std::vector<std::string> arguments;
        if (!c.ldLibraryPath)
            arguments = {"-u", "LD_LIBRARY_PATH"};
        // LeakSanitizer reads /proc at exit; the leak check has its own runs.
        arguments.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (c.ldLibraryPath) {
            std::string value = c.ldLibraryPath;
            size_t at = value.find("$LIB");
            if (at != std::string::npos)
                value.replace(at, 4, fs::absolute(lib).string());
            arguments.push_back("LD_LIBRARY_PATH=" + value);
        }
        arguments.push_back(QV_TEST_PAGES_PROBE);
        if (c.noProc)
            arguments.push_back("--no-proc");
        arguments.push_back(c.relativeModule ? "../" + c.moduleFolder + "/qv_config_avc_mfx.dll"
                                             : fs::absolute(module).string() + "/qv_config_avc_mfx.dll");
        if (c.leaveFolder)
            arguments.push_back("/");
        ProcessResult result = RunProcess("/usr/bin/env", arguments, work);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.expected) + "\n") << result.err;
    }
}
#endif

} // namespace
