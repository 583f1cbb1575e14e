#include "qvcfg/cli/commands.h"
#include "qvcfg/edit/preset_edit.h"

int RunEditCommand(const CommandLine& line, const PresetEdit& edit) {
    // The file's own faults come before the module's: an edit of a file in
    // a missing folder says so even without a module to load.
    std::string error;
    if (!PresetEditReachable(edit, &error))
        return Fail(error);
    ModuleClient client;
    if (!OpenCommandModule(line, &client))
        return 2;
    PresetEditFailure failure;
    int result = RunPresetEdit(client, edit, &failure);
    CloseModule(&client);
    if (failure.raised)
        Fail(failure.message);
    return result;
}
