// The Windows build under Wine against the platform's own profile functions
// on the same file: a load of the 133 keys with their conversions
// (GetPrivateProfileStringA, then strtol/strtod, lists split at commas), and
// a save of them (WritePrivateProfileStringA). The module is used as a host
// uses it, through its export. The load's yardstick is the read limit under
// Wine: open, size, read the whole file, close.
// The save's yardstick is the durable-write limit under Wine: a new file
// written, flushed and renamed over the old one, timed in alternating
// batches with the module's save; the profile functions' save is timed by
// its fastest batch too. "once N" makes N saves of the module and nothing
// else between two debug strings, for counting the system calls of one
// save (WINEDEBUG=+relay shows the strings).
// Usage: profile_bench JOB.cfg [ITERATIONS | once [N]]
#include "config/value_text.h"
#include "settings/settings_key_table.h"

#include "qv_config_avc_mfx.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

template <typename Body>
double MicrosPerCall(int iterations, Body body) {
    body(); // warm up
    double start = Now();
    for (int i = 0; i < iterations; ++i)
        body();
    return (Now() - start) / iterations;
}

// The read limit under Wine: open, size, read the whole file, close.
size_t ReadWholeFile(const char* path, std::vector<char>* bytes) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size;
    DWORD got = 0;
    if (GetFileSizeEx(h, &size)) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        if (!ReadFile(h, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr))
            got = 0;
    }
    CloseHandle(h);
    return got;
}

// A load and its read limit side by side on a busy machine: short batches
// of each in turn, and of each the fastest batch, so that a stall of the
// machine during one of them does not decide their ratio.
template <typename First, typename Second>
void BestOfAlternatingBatches(int iterations, First first, Second second, double* firstMicros,
                              double* secondMicros) {
    constexpr int kBatches = 20;
    int perBatch = iterations / kBatches > 0 ? iterations / kBatches : 1;
    first();
    second();
    *firstMicros = *secondMicros = 1e300;
    for (int batch = 0; batch < kBatches; ++batch) {
        double a = MicrosPerCall(perBatch, first), b = MicrosPerCall(perBatch, second);
        *firstMicros = a < *firstMicros ? a : *firstMicros;
        *secondMicros = b < *secondMicros ? b : *secondMicros;
    }
}

// The durable-write limit under Wine: the least a crash-safe replacement
// of a file with these bytes costs there. A new file beside it, written,
// flushed, and renamed over it, the rename written through.
bool DurableReplace(const char* path, const char* temporary, const std::string& bytes) {
    HANDLE h = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(h);
    CloseHandle(h);
    return ok && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The same for one body alone: its fastest short batch.
template <typename Body>
double BestOfBatches(int iterations, Body body) {
    constexpr int kBatches = 20;
    int perBatch = iterations / kBatches > 0 ? iterations / kBatches : 1;
    body();
    double best = 1e300;
    for (int batch = 0; batch < kBatches; ++batch) {
        double micros = MicrosPerCall(perBatch, body);
        best = micros < best ? micros : best;
    }
    return best;
}

bool CopyFileBytes(const char* from, const char* to) {
    return CopyFileA(from, to, FALSE) != 0;
}

// One key through the profile functions, converted into the record.
void ProfileLoadKey(const SettingsKeyRow& row, const char* path, unsigned char* record) {
    char text[512];
    GetPrivateProfileStringA(kSettingsSection, row.key, "", text, sizeof text, path);
    bool isDouble = std::strcmp(row.typeName, "dbl") == 0;
    bool isByte = std::strcmp(row.typeName, "byte") == 0;
    unsigned char* field = record + row.offset;
    if (row.elementCount == 1) {
        if (isDouble) {
            double v = std::strtod(text, nullptr);
            std::memcpy(field, &v, sizeof v);
        } else {
            auto v = static_cast<int32_t>(std::strtol(text, nullptr, 10));
            std::memcpy(field, &v, sizeof v);
        }
        return;
    }
    char* p = text[0] == '{' ? text + 1 : text;
    for (int32_t i = 0; i < row.elementCount && *p && *p != '}'; ++i) {
        long v = std::strtol(p, &p, 10);
        if (isByte)
            field[i] = static_cast<unsigned char>(v);
        else {
            auto w = static_cast<int32_t>(v);
            std::memcpy(field + 4 * static_cast<size_t>(i), &w, sizeof w);
        }
        while (*p == ',' || *p == ' ')
            ++p;
    }
}

void ProfileSave(const std::vector<std::string>& texts, const char* path) {
    for (size_t r = 0; r < kSettingsKeyCount; ++r)
        WritePrivateProfileStringA(kSettingsSection, SettingsKeyTable[r].key, texts[r].c_str(), path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: profile_bench JOB.cfg [ITERATIONS | once [N]]\n");
        return 2;
    }
    // "once": saves of the module alone between two markers, for counting
    // the system calls of one save (WINEDEBUG=+relay).
    bool once = argc > 2 && std::strcmp(argv[2], "once") == 0;
    int iterations = argc > 2 && !once ? std::atoi(argv[2]) : 200;
    HMODULE module = LoadLibraryW(L"qv_config_avc_mfx.dll");
    auto getApi = module ? reinterpret_cast<QvGetApiFn>(reinterpret_cast<void (*)()>(
                                GetProcAddress(module, QV_CONFIG_EXPORT_NAME)))
                          : nullptr;
    if (!getApi) {
        std::fprintf(stderr, "profile_bench: the module does not load\n");
        return 2;
    }
    auto load = reinterpret_cast<QvLoadSettingsFileFn>(getApi(QV_FUNCTION_LOAD_SETTINGS));
    auto save = reinterpret_cast<QvSaveSettingsFileFn>(getApi(QV_FUNCTION_SAVE_SETTINGS));

    // Full paths: the profile functions look for a bare name in the
    // Windows folder.
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    std::string loadPath = std::string(folder) + "\\profile-load.cfg";
    std::string saveModule = std::string(folder) + "\\profile-save-module.cfg";
    std::string saveProfile = std::string(folder) + "\\profile-save-profile.cfg";
    if (!CopyFileBytes(argv[1], loadPath.c_str()) || !CopyFileBytes(argv[1], saveModule.c_str()) ||
        !CopyFileBytes(argv[1], saveProfile.c_str())) {
        std::fprintf(stderr, "profile_bench: cannot copy %s\n", argv[1]);
        return 2;
    }

    EncoderSettings record{};
    load(&record, loadPath.c_str());
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    std::vector<std::string> texts;
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        char text[512];
        const ValueTypeRow& type = FindValueType(row.typeName);
        if (row.elementCount > 1)
            FormatArrayText(text, sizeof text, bytes + row.offset, type, row.elementCount);
        else
            FormatScalarText(text, sizeof text, bytes + row.offset, type);
        texts.emplace_back(text);
    }

    if (once) {
        save(&record, saveModule.c_str());
        OutputDebugStringA("profile_bench: saves begin");
        int failed = 0;
        for (int i = 0; i < (argc > 3 ? std::atoi(argv[3]) : 1); ++i)
            failed |= save(&record, saveModule.c_str());
        OutputDebugStringA("profile_bench: saves end");
        FreeLibrary(module);
        return failed ? 1 : 0;
    }

    EncoderSettings scratch{};
    std::vector<char> readBytes;
    double readLimit = 0, moduleLoad = 0;
    BestOfAlternatingBatches(
        iterations, [&] { ReadWholeFile(loadPath.c_str(), &readBytes); }, [&] { load(&scratch, loadPath.c_str()); },
        &readLimit, &moduleLoad);
    double profileLoad = MicrosPerCall(iterations, [&] {
        for (const SettingsKeyRow& row : SettingsKeyTable)
            ProfileLoadKey(row, loadPath.c_str(), reinterpret_cast<unsigned char*>(&scratch));
    });
    int saveIterations = iterations / 4 > 0 ? iterations / 4 : 1;
    // The limit writes the very bytes the module's save writes.
    save(&record, saveModule.c_str());
    std::vector<char> savedBytes;
    ReadWholeFile(saveModule.c_str(), &savedBytes);
    std::string saved(savedBytes.begin(), savedBytes.end());
    std::string limitPath = std::string(folder) + "\\profile-save-limit.cfg";
    std::string limitTemporary = std::string(folder) + "\\profile-save-limit.tmp";
    double moduleSave = 0, durableLimit = 0;
    BestOfAlternatingBatches(
        saveIterations, [&] { DurableReplace(limitPath.c_str(), limitTemporary.c_str(), saved); },
        [&] { save(&record, saveModule.c_str()); }, &durableLimit, &moduleSave);
    // Timed as the module's save is, by its fastest batch.
    double profileSave = BestOfBatches(saveIterations, [&] { ProfileSave(texts, saveProfile.c_str()); });

    std::printf("  %-34s %10.1f\n", "read limit (Wine)", readLimit);
    std::printf("  %-34s %10.1f  %.2fx the read limit (target <= 2x: %s)\n", "load (module, Wine)", moduleLoad,
                moduleLoad / readLimit, moduleLoad <= 2 * readLimit ? "met" : "NOT MET");
    std::printf("  %-34s %10.1f  %.2fx the module (target: module faster, %s)\n",
                "load (GetPrivateProfileStringA)", profileLoad, profileLoad / moduleLoad,
                moduleLoad < profileLoad ? "met" : "NOT MET");
    std::printf("  %-34s %10.1f\n", "durable-write limit (Wine)", durableLimit);
    std::printf("  %-34s %10.1f  %.2fx the durable-write limit\n", "save (module, Wine)", moduleSave,
                moduleSave / durableLimit);
    std::printf("  %-34s %10.1f  %.2fx the module (target: module faster, %s)\n",
                "save (WritePrivateProfileStringA)", profileSave, profileSave / moduleSave,
                moduleSave < profileSave ? "met" : "NOT MET");
    std::printf("  save under Wine: the profile functions %.1fx slower than the module (target >= 10x: %s),"
                " %.1fx slower than the durable-write limit\n",
                profileSave / moduleSave, profileSave >= 10 * moduleSave ? "met" : "NOT MET",
                profileSave / durableLimit);
    FreeLibrary(module);
    return 0;
}
