// A small host for the save attack tests: what a second process (another
// user, a concurrent saver, a saver killed part way) does to a settings file.
//
//   save_attack_host save FILE COUNT      COUNT rounds of: load into a zeroed
//                                         record, bit_rate + 1, save
//   save_attack_host append FILE TAG COUNT COUNT rounds of read-change-save
//                                         under the save lock, each adding the
//                                         line "# TAG n" (what qvcfg set does)
//   save_attack_host load FILE            load into a record filled with 0xAB;
//                                         prints "load R unchanged U"
//
// Exit code 0 when every load and save returned 0, 1 otherwise, 2 for bad
// arguments.
#include "config/config_document.h"
#include "config/config_heap.h"
#include "config/config_line_reader.h"
#include "module/settings_callbacks.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int SaveRounds(const char* path, long count) {
    for (long i = 0; i < count; ++i) {
        EncoderSettings s;
        std::memset(&s, 0, sizeof s);
        if (LoadSettingsFile(&s, path) != 0)
            return 1;
        s.bit_rate += 1;
        if (SaveSettingsFile(&s, path) != 0)
            return 1;
    }
    return 0;
}

int AppendRounds(const char* path, const char* tag, long count) {
    for (long i = 0; i < count; ++i) {
        int result = PlatformCommitFileAppeared;
        while (result == PlatformCommitFileAppeared) {
            PlatformSaveLock* lock = PlatformLockForSave(path);
            if (!lock)
                return 1;
            char* bytes = nullptr;
            size_t size = 0;
            ConfigReadStatus status = ConfigReadLockedFileBytes(lock, &bytes, &size);
            result = PlatformCommitFailed;
            if (status == ConfigReadOk || status == ConfigReadMissing) {
                std::string text(bytes ? bytes : "", size);
                text += "# " + std::string(tag) + " " + std::to_string(i) + "\r\n";
                result = PlatformReplaceLockedFile(lock, text.data(), text.size());
            }
            ConfigHeapFree(bytes);
            PlatformUnlockForSave(lock);
        }
        if (result != PlatformCommitted)
            return 1;
    }
    return 0;
}

int LoadOnce(const char* path) {
    std::vector<unsigned char> record(8192, 0xAB);
    int result = LoadSettingsFile(reinterpret_cast<EncoderSettings*>(record.data()), path);
    bool unchanged = true;
    for (unsigned char b : record)
        unchanged = unchanged && b == 0xAB;
    std::printf("load %d unchanged %d\n", result, unchanged ? 1 : 0);
    return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "save") == 0)
        return SaveRounds(argv[2], std::atol(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "append") == 0)
        return AppendRounds(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return LoadOnce(argv[2]);
    std::fprintf(stderr, "usage: save_attack_host save FILE COUNT | append FILE TAG COUNT | load FILE\n");
    return 2;
}
