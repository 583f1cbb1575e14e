// The module as qvcfg uses it: loaded at run time, reached only through its
// export and the operations the export hands out.
#pragma once

#include "qv_config_avc_mfx.h"

#include <string>

struct ModuleClient {
    void* library = nullptr;
    std::string path;
    QvGetApiFn getApi = nullptr;
    QvGetModuleInfoFn info = nullptr;
    QvLoadSettingsFileFn load = nullptr;
    QvSaveSettingsFileFn save = nullptr;
};

// The module beside qvcfg's own executable (natively, or in ../lib when it
// is installed); empty when qvcfg cannot tell where it runs from.
std::string DefaultModulePath();

// Loads the module and looks up its operations; false with a reason.
bool OpenModule(const std::string& path, ModuleClient* client, std::string* error);
void CloseModule(ModuleClient* client);
