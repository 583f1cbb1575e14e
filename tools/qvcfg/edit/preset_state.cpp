/*
 * Loads a preset twice through the module client, over opposite fill bytes, so that ElementsSet
 * can tell the elements a file sets from those it leaves alone.
 */
#include "qvcfg/edit/preset_state.h"

#include "qvcfg/client/module_client.h"
#include "qvcfg/edit/preset_copy.h"

#include <cstring>

bool LoadPresetState(const ModuleClient& client, const std::string& path, PresetState* state, std::string* error) {
    return LoadThroughModule(client, path, 0x00, &state->zeros, error) &&
           LoadThroughModule(client, path, 0xFF, &state->ones, error);
}

bool LoadPresetBytes(const ModuleClient& client, const std::string& name, const std::string& bytes,
                     PresetState* state, std::string* error) {
    PresetCopy copy;
    if (!WritePresetCopy(bytes, &copy, error))
        return false;
    bool loaded = LoadPresetState(client, copy.path, state, error);
    // Removed before the result is looked at, so a refused load gets its copy removed too; the
    // reason below needs only bytes.
    RemovePresetCopy(&copy);
    if (!loaded) {
        // The copy's name means nothing to the user: name the preset, and why.
        std::string reason = UnloadableReason(bytes);
        *error = name + ": " + (reason.empty() ? "the module refused the file" : reason);
    }
    return loaded;
}
