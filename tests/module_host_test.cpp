// The built module, loaded at run time the way a host loads it.
#include "support/module_loader.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include "qv_config_avc_mfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Loads the built module from its file and reaches its operations solely through the one exported
// function, as a host does. SetUp resolves that export into getApi_; the tests pass it an
// identifier, cast the returned pointer to the matching function type and call it. They cover the
// identifier table, the information items and a save and load round trip. On Windows the ordinal
// and the version resource are checked too, the latter read from the module's file and not through
// the export.
class ModuleHost : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so the tests call getApi_
    // without checking it again.
    void SetUp() override {
        ASSERT_TRUE(module_.Loaded()) << module_.SystemPath();
        getApi_ = reinterpret_cast<QvGetApiFn>(module_.Symbol(QV_CONFIG_EXPORT_NAME));
        ASSERT_NE(getApi_, nullptr);
    }

    LoadedModule module_{BuiltModulePath()};
    QvGetApiFn getApi_ = nullptr;
};

TEST_F(ModuleHost, ExportIsFoundByNameAndOnWindowsByOrdinalOne) {
#if defined(_WIN32)
    EXPECT_EQ(module_.SymbolByOrdinal(QV_CONFIG_EXPORT_ORDINAL), reinterpret_cast<void*>(getApi_));
#endif
    // Only the one export: none of the operations is reachable by name.
    for (const char* name : {"GetModuleInfo", "LoadSettingsFile", "SaveSettingsFile", "DllMain"})
        EXPECT_EQ(module_.Symbol(name), nullptr) << name;
}

TEST_F(ModuleHost, IdentifierTable) {
    // 0x2007 and 0x2009 enclose 0x2008, which is left out because its answer depends on a
    // companion library.
    for (uint32_t id : {0u, 2u, 0x2000u, 0x2003u, 0x2007u, 0x2009u})
        EXPECT_EQ(getApi_(id), nullptr) << std::hex << id;
    for (uint32_t id : {QV_FUNCTION_MODULE_INFO, QV_FUNCTION_LOAD_SETTINGS, QV_FUNCTION_SAVE_SETTINGS}) {
        void* first = getApi_(id);
        EXPECT_NE(first, nullptr) << std::hex << id;
        EXPECT_EQ(getApi_(id), first) << std::hex << id;
    }
}

TEST_F(ModuleHost, EveryInformationItemThroughTheExport) {
    auto info = reinterpret_cast<QvGetModuleInfoFn>(getApi_(QV_FUNCTION_MODULE_INFO));
    ASSERT_NE(info, nullptr);
    // The integer items give their length explicitly, since a string built from a plain literal
    // would end at the first zero byte.
    const std::string expected[] = {
        "Quorvex AVC/H.264 MFX Encoder Configuration Module",
        std::string("\0\0\0\0", 4),
        std::string("\1\0\0\0", 4),
        "9.5.7.2154",
        "QVPLATFORM_IA32",
    };
    for (uint32_t item = 1; item <= 5; ++item) {
        // The spare byte keeps the check at buffer[bytes.size()] in range even for an item of the
        // full QV_INFO_MAX_BYTES.
        std::vector<char> buffer(QV_INFO_MAX_BYTES + 1, '\xFF');
        ASSERT_EQ(info(item, buffer.data()), 0);
        const std::string& bytes = expected[item - 1];
        EXPECT_EQ(std::string(buffer.data(), bytes.size()), bytes);
        EXPECT_EQ(buffer[bytes.size()], '\xFF') << "item " << item << " wrote a terminator";
    }
    std::vector<char> buffer(QV_INFO_MAX_BYTES, '\xFF');
    // 0 and 6 lie just outside the valid range 1 to 5. The three refused calls need a single
    // comparison afterwards, since a write by the first two would leave a byte other than 0xFF.
    EXPECT_EQ(info(0, buffer.data()), 1);
    EXPECT_EQ(info(6, buffer.data()), 1);
    EXPECT_EQ(info(1, nullptr), 1);
    EXPECT_EQ(buffer, std::vector<char>(QV_INFO_MAX_BYTES, '\xFF'));
}

TEST_F(ModuleHost, SavesANewFileAndLoadsItBackTouchingOnlyTheTable) {
    auto load = reinterpret_cast<QvLoadSettingsFileFn>(getApi_(QV_FUNCTION_LOAD_SETTINGS));
    auto save = reinterpret_cast<QvSaveSettingsFileFn>(getApi_(QV_FUNCTION_SAVE_SETTINGS));
    ASSERT_TRUE(load && save);
    ScratchFolder folder;
    std::string path = SystemPath(folder.Path("host.cfg"));

    EncoderSettings full = FullySetRecord();
    // This is 60000/1001, which has no short decimal form, so digits lost on the way through the
    // file would show up in the byte comparison.
    full.frame_rate = 59.940059940059946;
    CanaryRecord source(0xA5);
    // Bytes outside the persisted table keep 0xA5 in the source. The target starts as 0x3C, so a
    // stray byte carried through the file cannot pass for an untouched one.
    for (size_t i = 0; i < sizeof full; ++i)
        if (IsPersistedByte(i))
            source.bytes[i] = reinterpret_cast<const unsigned char*>(&full)[i];
    ASSERT_EQ(save(source.Settings(), path.c_str()), 0);

    CanaryRecord loaded(0x3C);
    ASSERT_EQ(load(loaded.Settings(), path.c_str()), 0);
    for (size_t i = 0; i < loaded.bytes.size(); ++i)
        ASSERT_EQ(loaded.bytes[i], IsPersistedByte(i) ? source.bytes[i] : 0x3C) << "byte " << i;
}

#if defined(_WIN32)
// The block name joins language 0409 and code page 04B0, which is 1200 in decimal, the same pair
// that the Translation entry must hold. The value found points into data, so it is copied out; a
// missing field yields a text that makes the comparison fail readably.
std::wstring VersionString(const std::vector<unsigned char>& data, const wchar_t* field) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + field;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || !value)
        return L"<missing>";
    return std::wstring(static_cast<wchar_t*>(value));
}

TEST_F(ModuleHost, VersionRecord) {
    std::string path = module_.SystemPath();
    std::wstring wide(path.begin(), path.end());
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Two version parts share one 32-bit value, the first in the high word: 9.5 becomes
    // 0x00090005, and 7.2154 becomes 7 * 65536 + 2154 = 460906.
    EXPECT_EQ(fixed->dwFileVersionMS, (9u << 16) | 5u);
    EXPECT_EQ(fixed->dwFileVersionLS, (7u << 16) | 2154u);
    EXPECT_EQ(fixed->dwProductVersionMS, (9u << 16) | 5u);
    EXPECT_EQ(fixed->dwProductVersionLS, (7u << 16) | 2154u);

    struct Field {
        const wchar_t* name;
        const wchar_t* value;
    } fields[] = {
        {L"FileVersion", L"9.5.7.2154"},
        {L"ProductVersion", L"9.5.7.2154"},
        {L"FileDescription", L"AVC/H.264 MFX Encoder Configuration Module"},
        {L"InternalName", L"qv_config_avc_mfx"},
        {L"OriginalFilename", L"qv_config_avc_mfx.dll"},
        {L"PrivateBuild", L"Module for loading/saving encoder settings."},
        {L"Comments", L"official release build"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(VersionString(data, f.name), f.value) << std::string(f.name, f.name + wcslen(f.name));

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    EXPECT_EQ(translation->language, 0x0409);
    EXPECT_EQ(translation->codePage, 1200);
}
#endif

} // namespace
