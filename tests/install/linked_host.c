/* A host that links against the installed module instead of loading it:
   it calls the export directly and loads a preset without changing it.
   Usage: linked_host PRESET */
#include <stdio.h>
#include <string.h>

#include "qv_config_avc_mfx.h"
#include "record_layout.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: linked_host PRESET\n");
        return 2;
    }
    char version[QV_INFO_MAX_BYTES + 1];
    memset(version, 0, sizeof version);
    QvGetModuleInfoFn info = (QvGetModuleInfoFn)ZODIzeConfigGetAPIExt(QV_FUNCTION_MODULE_INFO);
    QvLoadSettingsFileFn load = (QvLoadSettingsFileFn)ZODIzeConfigGetAPIExt(QV_FUNCTION_LOAD_SETTINGS);
    if (!info || !load || info(QV_INFO_VERSION, version) != 0) {
        fprintf(stderr, "the linked module hands out no operations\n");
        return 1;
    }
    EncoderSettings settings;
    memset(&settings, 0, sizeof settings);
    if (load(&settings, argv[1]) != 0) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    printf("linked module %s: %s has bit_rate %d\n", version, argv[1], (int)settings.bit_rate);
    return 0;
}
