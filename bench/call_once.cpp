// One load or one save of a settings file, and nothing else: what
// scripts/bench counts the instructions of (under callgrind, collecting only
// inside the module's entry points).
//   call_once load FILE    loads FILE
//   call_once save FILE    loads FILE, then saves the record over FILE
// Only the last call is counted (CountedCall): the calls before it leave
// aside what the first call of a process alone pays.
#include "qv_config_avc_mfx.h"

#include <cstdio>
#include <cstring>

namespace {

QvLoadSettingsFileFn gLoad;
QvSaveSettingsFileFn gSave;

// The call that is counted: the first load before it has set up what every
// load shares (the key table's types, the dynamic linker's bindings).
__attribute__((noinline)) int CountedCall(bool isLoad, EncoderSettings* record, const char* path) {
    return isLoad ? gLoad(record, path) : gSave(record, path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "save") != 0)) {
        std::fprintf(stderr, "usage: call_once load|save FILE\n");
        return 2;
    }
    gLoad = reinterpret_cast<QvLoadSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_LOAD_SETTINGS));
    gSave = reinterpret_cast<QvSaveSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_SAVE_SETTINGS));
    static EncoderSettings record{};
    if (gLoad(&record, argv[2]) == 2)
        return 1;
    bool isLoad = std::strcmp(argv[1], "load") == 0;
    if (!isLoad && gSave(&record, argv[2]) != 0) // the save's first call, not counted either
        return 1;
    int result = CountedCall(isLoad, &record, argv[2]);
    return (isLoad ? result == 2 : result != 0) ? 1 : 0;
}
