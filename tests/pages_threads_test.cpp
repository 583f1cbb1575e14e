// A host that calls the module from many threads at once: settings-pages
// requests, and loads and saves of a file per thread, through the built
// module with the genuine companion beside it. Run under ThreadSanitizer by
// the native-tsan preset; on the other builds it still catches a crash or
// a torn result.
#include "support/module_loader.h"
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include "qv_config_avc_mfx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
struct ThreadJob {
    const std::function<void(int)>* run;
    int index;
};

DWORD WINAPI ThreadMain(void* job) {
    auto* j = static_cast<ThreadJob*>(job);
    (*j->run)(j->index);
    return 0;
}
#endif

// Runs body(0) ... body(count - 1), each on a thread of its own, all at
// once. (The Windows build's C++ library has no std::thread.)
void RunOnThreads(int count, const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    auto start = [&](int index) {
        ready.fetch_add(1);
        while (ready.load() < count) {
        }
        body(index);
    };
#if defined(_WIN32)
    const std::function<void(int)> run = start;
    std::vector<ThreadJob> jobs(static_cast<size_t>(count));
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        jobs[static_cast<size_t>(i)] = {&run, i};
        threads.push_back(CreateThread(nullptr, 0, ThreadMain, &jobs[static_cast<size_t>(i)], 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
#else
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(start, i);
    for (std::thread& t : threads)
        t.join();
#endif
}

using EntryPoint = const char* (*)();

// The built module in a folder of its own with the genuine companion beside.
struct ModuleWithCompanion {
    explicit ModuleWithCompanion(const ScratchFolder& folder)
        : path(PlaceModule(folder.Path("module"))), module(path) {}
    static std::string PlaceModule(const std::string& moduleFolder) {
        fs::create_directories(moduleFolder);
        fs::copy_file(BuiltModulePath(), moduleFolder + "/qv_config_avc_mfx.dll");
        fs::copy_file(QV_TEST_COMPANION_WITH_ENTRY, moduleFolder + "/qv_config_gui_avc_mfx.dll");
        return moduleFolder + "/qv_config_avc_mfx.dll";
    }
    QvGetApiFn GetApi() const { return reinterpret_cast<QvGetApiFn>(module.Symbol(QV_CONFIG_EXPORT_NAME)); }
    std::string path;
    LoadedModule module;
};

// Nothing but requests, as fast as eight threads can make them: each one
// releases the library that another thread's request may be loading.
TEST(PagesThreads, EightThreadsRequestingInALoop) {
    ScratchFolder folder;
    ModuleWithCompanion host(folder);
    ASSERT_TRUE(host.module.Loaded());
    QvGetApiFn getApi = host.GetApi();
    ASSERT_NE(getApi, nullptr);
    std::atomic<int> nullEntries{0};
    RunOnThreads(8, [&](int) {
        for (int round = 0; round < 300; ++round)
            if (!getApi(QV_FUNCTION_SETTINGS_PAGES))
                nullEntries.fetch_add(1);
    });
    EXPECT_EQ(nullEntries.load(), 0);
    auto entry = reinterpret_cast<EntryPoint>(getApi(QV_FUNCTION_SETTINGS_PAGES));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "companion with entry point");
}

TEST(PagesThreads, RequestsLoadsAndSavesFromEightThreadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    ScratchFolder folder;
    ModuleWithCompanion host(folder);
    ASSERT_TRUE(host.module.Loaded());
    QvGetApiFn getApi = host.GetApi();
    ASSERT_NE(getApi, nullptr);
    auto load = reinterpret_cast<QvLoadSettingsFileFn>(getApi(QV_FUNCTION_LOAD_SETTINGS));
    auto save = reinterpret_cast<QvSaveSettingsFileFn>(getApi(QV_FUNCTION_SAVE_SETTINGS));
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);

    // A file that every thread loads, besides one of its own that it saves.
    const EncoderSettings shared = FullySetRecord();
    const std::string sharedPath = SystemPath(folder.Path("shared.cfg"));
    ASSERT_EQ(save(&shared, sharedPath.c_str()), 0);
    EncoderSettings expected;
    std::memset(&expected, 0, sizeof expected);
    ASSERT_EQ(load(&expected, sharedPath.c_str()), 0);

    std::atomic<int> nullEntries{0}, failedSaves{0}, wrongLoads{0};
    RunOnThreads(kThreads, [&](int index) {
        const std::string own = SystemPath(folder.Path("thread" + std::to_string(index) + ".cfg"));
        for (int round = 0; round < kRounds; ++round) {
            // An entry point is valid only until the next request, on any
            // thread, so the address is only checked, never called here.
            if (!getApi(QV_FUNCTION_SETTINGS_PAGES))
                nullEntries.fetch_add(1);

            EncoderSettings mine = shared;
            mine.bit_rate = index * 100000 + round;
            mine.max_frame_size[3] = round;
            if (save(&mine, own.c_str()) != 0)
                failedSaves.fetch_add(1);
            EncoderSettings back;
            std::memset(&back, 0, sizeof back);
            if (load(&back, own.c_str()) != 0 || back.bit_rate != mine.bit_rate ||
                back.max_frame_size[3] != round)
                wrongLoads.fetch_add(1);

            EncoderSettings other;
            std::memset(&other, 0, sizeof other);
            if (load(&other, sharedPath.c_str()) != 0 || std::memcmp(&other, &expected, sizeof other) != 0)
                wrongLoads.fetch_add(1);
        }
    });
    EXPECT_EQ(nullEntries.load(), 0);
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(wrongLoads.load(), 0);

    // The module is still whole: a last request hands out a working entry.
    auto entry = reinterpret_cast<EntryPoint>(getApi(QV_FUNCTION_SETTINGS_PAGES));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry(), "companion with entry point");
}

} // namespace
