// Identifier 0x2008 through the built module, with real companion libraries
// beside it, only in the working folder, or absent.
#include "support/module_loader.h"
#include "support/test_files.h"

#include "qv_config_avc_mfx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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

} // namespace
