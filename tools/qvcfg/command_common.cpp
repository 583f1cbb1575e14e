/*
 * Gives the commands their access to the module: OpenCommandModule picks the path, opens it and
 * reports a failure itself, and LoadThroughModule then needs that open client. Records are plain
 * bytes prefilled with a chosen value, which remains visible wherever the module's load writes
 * nothing.
 */
#include "qvcfg/commands.h"

bool OpenCommandModule(const CommandLine& line, ModuleClient* client) {
    std::string path = line.modulePath.empty() ? DefaultModulePath() : line.modulePath;
    std::string error;
    if (!OpenModule(path, client, &error)) {
        Fail("cannot load the module " + path + ": " + error);
        return false;
    }
    return true;
}

std::vector<unsigned char> FilledRecord(unsigned char fill) {
    return std::vector<unsigned char>(sizeof(EncoderSettings), fill);
}

bool LoadThroughModule(const ModuleClient& client, const std::string& path, unsigned char fill,
                       std::vector<unsigned char>* record, std::string* error) {
    *record = FilledRecord(fill);
    int result = client.load(reinterpret_cast<EncoderSettings*>(record->data()), path.c_str());
    if (result != 0) {
        *error = path + ": the module refused the file (result " + std::to_string(result) + ")";
        return false;
    }
    return true;
}
