// The module as qvcfg uses it: loaded at run time, reached only through its
// export and the operations the export hands out.
#pragma once

#include "qv_config_avc_mfx.h"

#include <string>
#include <vector>

struct ModuleClient {
    void* library = nullptr;
    std::string path;
    QvGetApiFn getApi = nullptr;
    QvGetModuleInfoFn info = nullptr;
    QvLoadSettingsFileFn load = nullptr;
    QvSaveSettingsFileFn save = nullptr;
};

// Where qvcfg looks for the module when none is named, in order: beside its
// own executable, then (installed on Linux) in the install's library folder
// (../lib, ../lib64, ...). None when qvcfg cannot tell where it runs from.
std::vector<std::string> DefaultModuleCandidates();
// The first candidate that exists, else the first; empty without any.
std::string DefaultModulePath();

// Loads the module and looks up its operations; false with a reason.
bool OpenModule(const std::string& path, ModuleClient* client, std::string* error);
void CloseModule(ModuleClient* client);

// A record of EncoderSettings' size, every byte set to fill.
std::vector<unsigned char> FilledRecord(unsigned char fill);

// Loads a settings file through the module into a record filled with fill.
bool LoadThroughModule(const ModuleClient& client, const std::string& path, unsigned char fill,
                       std::vector<unsigned char>* record, std::string* error);
