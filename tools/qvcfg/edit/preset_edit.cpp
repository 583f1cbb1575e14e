#include "qvcfg/edit/preset_edit.h"
#include "qvcfg/edit/preset_edit_lines.h"

#include "qvcfg/edit/input_file.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/edit/preset_copy.h"
#include "qvcfg/edit/preset_lines.h"
#include "qvcfg/edit/preset_state.h"
#include "qvcfg/edit/unified_diff.h"
#include "qvcfg/text/wide_path.h"

#include "config/value_text.h"
#include "platform/whole_buffer_replacement.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

bool ParseAssignment(const std::string& text, PresetChange* change, std::string* error) {
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "'" + text + "' is not KEY=VALUE";
        return false;
    }
    std::string key = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    change->row = FindSettingRow(key);
    if (!change->row) {
        *error = UnknownKeyMessage(key);
        return false;
    }
    const SettingsKeyRow& row = *change->row;
    std::string problem;
    if (!ParseValueStrictly(value, row, &change->elements, &problem)) {
        *error = std::string(row.key) + ": " + problem;
        return false;
    }
    if (row.elementCount > 1) {
        // The module reads a run of commas as one separator, so {1,,2} would
        // silently become {1,2}: an empty slot is refused instead.
        std::string inside = value.substr(1, value.size() - 2);
        size_t slotStart = 0;
        for (size_t i = 0; i <= inside.size(); ++i) {
            if (i < inside.size() && inside[i] != ',')
                continue;
            if (inside.find_first_not_of(' ', slotStart) >= i) {
                *error = std::string(row.key) + ": '" + value + "' has an empty list slot";
                return false;
            }
            slotStart = i + 1;
        }
    }
    return ElementsReadBack(*change, error);
}

bool ElementsReadBack(const PresetChange& change, std::string* error) {
    const SettingsKeyRow& row = *change.row;
    if (!IsDoubleRow(row))
        return true;
    for (size_t i = 0; i < change.elements.size(); ++i) {
        const SettingElement& e = change.elements[i];
        std::string text;
        // A settings file holds finite numbers only: KEY=VALUE never takes
        // another, check flags one, and neither does --from-json write one.
        if (!std::isfinite(e.real)) {
            *error = std::string(row.key) + ": " + JsonElement(row, e) +
                     " cannot be written: a settings file holds finite numbers only";
            return false;
        }
        if (!FileElementText(row, static_cast<int>(i), e, &text)) {
            SettingElement loaded = LoadedAs(row, static_cast<int>(i), e);
            *error = std::string(row.key) + ": '" + JsonElement(row, e) + "' cannot be written: a load turns it into " +
                     FileElementText(row, static_cast<int>(i), loaded);
            return false;
        }
    }
    return true;
}

bool EachKeyOnce(const std::vector<PresetChange>& changes, std::string* error) {
    std::vector<bool> seen(kSettingsKeyCount, false);
    for (const PresetChange& change : changes) {
        auto row = static_cast<size_t>(change.row - SettingsKeyTable);
        if (seen[row]) {
            *error = std::string(change.row->key) + ": given twice";
            return false;
        }
        seen[row] = true;
    }
    return true;
}

namespace {

// An error ends the edit with exit code 2; qvcfg reports its message.
int Refuse(PresetEditFailure* failure, const std::string& message) {
    failure->raised = true;
    failure->message = message;
    return 2;
}

#if defined(_WIN32)
void ClearSystemError() {
    SetLastError(0);
}

std::string SaveFailureReason(const std::string&) {
    DWORD code = GetLastError();
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "no space left on the disk";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "in use by another program";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    case 0:
        return "the system gave no reason";
    default:
        return "Windows error " + std::to_string(code);
    }
}
#else
void ClearSystemError() {
    errno = 0;
}

// Why a replacement failed, from the error it left and what the folder
// allows: the file is replaced by a new one written beside it, so its
// folder must be writable even where the file itself is.
std::string SaveFailureReason(const std::string& file) {
    int code = errno;
    if (code == ENOSPC || code == EDQUOT)
        return "no space left on the device";
    if (code == EROFS)
        return "the file system is read-only";
    fs::path folder = FileSystemPath(file).parent_path();
    std::string where = folder.empty() ? "." : folder.string();
    if (access(where.c_str(), W_OK) != 0 && errno == EACCES)
        return "permission denied: the file is replaced by a new one written beside it, so its folder " +
               PathText(folder.empty() ? fs::path(".") : folder) + " must be writable";
    if (code == EACCES || code == EPERM)
        return "permission denied";
    return code ? std::strerror(code) : "the system gave no reason";
}
#endif

// The old content a save starts from, read through the save lock: the file
// read is the file the save replaces, as every load reads it. Its raw bytes,
// so that what the format cannot carry is refused with its reason.
bool ReadLocked(PlatformSaveLock* lock, const std::string& file, bool* exists, std::string* bytes,
                std::string* error) {
    bytes->clear();
    PlatformFile* handle = nullptr;
    PlatformOpenResult opened = PlatformOpenLockedForRead(lock, &handle);
    *exists = opened != PlatformNotFound;
    if (opened == PlatformNotFound)
        return true;
    bool ok = opened == PlatformOpened;
    char block[65536];
    while (ok) {
        long got = PlatformRead(handle, block, sizeof block);
        ok = got >= 0;
        if (got <= 0)
            break;
        bytes->append(block, static_cast<size_t>(got));
    }
    PlatformClose(handle);
    if (!ok)
        *error = file + ": cannot be read";
    return ok;
}

// lock: held for a real edit (null for a dry run). *appeared: the file did
// not exist when the lock was taken and another save created it meanwhile;
// nothing was written, and the edit is to be made again from its content.
int Edit(const ModuleClient& client, const PresetEdit& edit, PlatformSaveLock* lock, bool* appeared,
         PresetEditFailure* failure) {
    *appeared = false;
    const std::string& file = edit.file;
    std::error_code ec;
    bool exists = fs::symlink_status(FileSystemPath(file), ec).type() != fs::file_type::not_found;
    std::string bytes, error;
    // First for the reasons a file cannot be edited (a FIFO, a folder, ...),
    // then, under the lock, for the bytes the edit starts from.
    if (exists && !ReadPresetFile(file, &bytes, &error))
        return Refuse(failure, error + "; the file is unchanged");
    if (lock && !ReadLocked(lock, file, &exists, &bytes, &error))
        return Refuse(failure, error + "; the file is unchanged");
    bool markTaken = edit.rewriteTakesMark && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!RefusePresetContent(file, markTaken ? bytes.substr(3) : bytes, &error))
        return Refuse(failure, error);

    PresetState before;
    if (!LoadPresetBytes(client, file, bytes, &before, &error))
        return Refuse(failure, error);
    // The module must read from the file what its bytes say; it reads
    // otherwise when a save was interrupted and left its new content beside
    // the file, and an edit of the old bytes would then drop that content.
    PresetState module;
    if (exists && !LoadPresetState(client, file, &module, &error))
        return Refuse(failure, error);
    if (exists && (module.zeros != before.zeros || module.ones != before.ones)) {
        // Under the lock every unfinished save was finished first, so another
        // save replaced the file between the two reads (one that a reader's
        // lock kept from the save lock): the edit is made again from it.
        if (lock) {
            *appeared = true;
            return 1;
        }
        return Refuse(failure, file + ": the module reads other settings from it than its bytes hold (an unfinished save?);"
                           " the file is unchanged");
    }

    PresetEditResult edited;
    int computed = ComputePresetEdit(edit, bytes, before,
                                     [&](const std::string& candidate, PresetState* after, std::string* why) {
                                         return LoadPresetBytes(client, file, candidate, after, why);
                                     },
                                     &edited);
    if (computed == 2 || (computed == 1 && !edited.error.empty())) {
        failure->raised = true;
        failure->message = edited.error;
        return computed;
    }
    if (computed == 1)
        return edit.dryRun ? 1 : 0; // already as asked: nothing is written
    const std::vector<PresetLine>& original = edited.original;
    const std::vector<PresetLine>& lines = edited.lines;
    const std::string& candidate = edited.candidate;

    if (edit.dryRun) {
        if (!edit.printDiff)
            return 0;
        std::string diff = UnifiedDiff(original, lines, exists ? file : "/dev/null", file);
#if defined(_WIN32)
        // The diff carries the file's own line ends: a text-mode stream
        // would add a CR before every LF.
        std::cout.flush();
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::cout << diff;
        return 0;
    }
    ClearSystemError();
    int saved = PlatformReplaceLockedFile(lock, candidate.data(), candidate.size());
    if (saved == PlatformCommitFileAppeared) {
        *appeared = true;
        return 1;
    }
    if (saved != PlatformCommitted)
        return Refuse(failure, file + ": could not be saved (" + SaveFailureReason(file) + "); the file is unchanged");
    return 0;
}

// Why the save lock could not be had: the reason a read of the file gives
// (it may not be read, is a FIFO, ...), else that the lock is not to be had.
int FailToLock(const std::string& file, PresetEditFailure* failure) {
    std::error_code ec;
    std::string bytes, error;
    if (fs::symlink_status(FileSystemPath(file), ec).type() != fs::file_type::not_found &&
        !ReadPresetFile(file, &bytes, &error))
        return Refuse(failure, error + "; the file is unchanged");
    return Refuse(failure, file + ": cannot take the save lock; the file is unchanged");
}

} // namespace

bool PresetEditReachable(const PresetEdit& edit, std::string* error) {
    std::error_code ec;
    fs::path folder = FileSystemPath(edit.file).parent_path();
    // A path too long for the system's calls is left to the module, which
    // resolves it one name at a time.
    if (!folder.empty() && !fs::is_directory(folder, ec) && ec != std::errc::filename_too_long) {
        *error = edit.file + ": its folder does not exist";
        return false;
    }
    std::string modulePath;
    if (!PathForModule(edit.file, &modulePath)) {
        *error = edit.file + ": " + kUnreachableByModule;
        return false;
    }
    return true;
}

int RunPresetEdit(const ModuleClient& client, const PresetEdit& edit, PresetEditFailure* failure) {
    *failure = PresetEditFailure();
    // The save lock and the replacement go through the module's platform
    // layer, which takes 8-bit names. (The caller has asked
    // PresetEditReachable about the folder.)
    std::string modulePath;
    if (!PathForModule(edit.file, &modulePath))
        return Refuse(failure, edit.file + ": " + kUnreachableByModule);
    // Held from reading the file until its replacement is in place, so that
    // an edit or a module save at the same time waits and then reads what
    // this one wrote. The module's own save takes the same lock; qvcfg
    // reads and writes the bytes through it and never calls the module's
    // save while holding it.
    int result = 1;
    bool appeared = true;
    PlatformRetryClock clock;
    PlatformStartRetryClock(&clock);
    for (int round = 0; appeared && (round == 0 || PlatformRetryTimeLeft(&clock)); ++round) {
        PlatformSaveLock* lock = edit.dryRun ? nullptr : PlatformLockForSave(modulePath.c_str());
        appeared = false;
        result = (!edit.dryRun && !lock) ? FailToLock(edit.file, failure)
                                         : Edit(client, edit, lock, &appeared, failure);
        PlatformUnlockForSave(lock);
    }
    if (appeared)
        result = Refuse(failure, edit.file + ": could not be saved; the file is unchanged");
    return result;
}
