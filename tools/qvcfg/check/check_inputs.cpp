/*
 * Turns command-line arguments and file lists into the inputs to check. An argument that is a
 * folder is walked recursively in sorted order; anything else is passed on by name without being
 * opened, so a missing file is not noticed here. Trouble with a folder travels as an input with an
 * error text, while a list that cannot be read makes ReadFileList return false. ReadFileList only
 * yields names and does not expand folders among them.
 */
#include "qvcfg/check/check_inputs.h"
#include "qvcfg/edit/input_file.h"
#include "qvcfg/text/wide_path.h"

#include "settings/settings_file_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// 256 * 1048576 = 268435456 bytes; a list of exactly that size still passes.
constexpr size_t kMaxListBytes = size_t{256} << 20;

std::string Reason(const std::error_code& ec) {
    if (ec == std::errc::permission_denied)
        return "permission denied";
    if (ec == std::errc::no_such_file_or_directory)
        return "no such file";
    return ec.message();
}

bool IsSettingsName(const fs::path& path) {
    return HasSettingsExtension(PathText(path.filename()).c_str());
}

// Collects the settings files below folder; a subfolder that cannot be
// read becomes an input with an error, and the walk goes on.
void Walk(const fs::path& folder, std::vector<CheckInput>* inputs, const PathFilter& leftOut) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        inputs->push_back({PathText(folder), "cannot read the folder: " + Reason(ec)});
        return;
    }
    std::vector<fs::path> files, folders;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        // Kept apart from ec, so that an entry whose type cannot be told does not end the walk.
        std::error_code typeError;
        bool isLink = entry.is_symlink(typeError);
        // is_directory follows links, so a linked folder comes here too; it is not walked, as a
        // link to a parent would make the walk circle.
        if (entry.is_directory(typeError)) {
            auto name = entry.path().filename().native(); // a hidden folder: "." first
            if (!isLink && !(!name.empty() && name[0] == '.'))
                folders.push_back(entry.path());
        } else if (IsSettingsName(entry.path())) {
            // FIFOs and devices under the name are listed too, and refused
            // when read, rather than passed over in silence.
            files.push_back(entry.path());
        }
    }
    // A failed increment moves the iterator to the end, so the error is seen here. The names
    // gathered so far are dropped and the folder becomes one failed input.
    if (ec) {
        inputs->push_back({PathText(folder), "cannot read the folder: " + Reason(ec)});
        return;
    }
    // Files and folders in one sorted order, as a listing shows them.
    std::vector<std::pair<fs::path, bool>> all;
    for (const fs::path& f : files)
        all.emplace_back(f, false);
    for (const fs::path& d : folders)
        all.emplace_back(d, true);
    // Pairs compare by path first, and a folder is walked at its own place: a.cfg, folder b and
    // c.cfg give a.cfg, b/x.cfg, c.cfg.
    std::sort(all.begin(), all.end());
    for (const auto& [path, isFolder] : all) {
        if (leftOut && leftOut(PathText(path)))
            continue;
        if (isFolder)
            Walk(path, inputs, leftOut);
        else
            inputs->push_back({PathText(path), ""});
    }
}

// A list may well come through a pipe (--files-from <(find ...)), so unlike
// a preset it is read from whatever it is, except a folder.
bool ReadListFile(const std::string& path, std::string* bytes, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(FileSystemPath(path), ec)) {
        *error = path + ": is a folder, not a list of files";
        return false;
    }
#if defined(_WIN32)
    std::FILE* file = _wfopen(Wide(path).c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (!file) {
        *error = path + ": " + Reason(std::error_code(errno, std::generic_category()));
        return false;
    }
    char block[65536];
    size_t n;
    bool tooLarge = false;
    // The size is tested after each append, so at most one block beyond the limit is held.
    while (!tooLarge && (n = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes->append(block, n);
        tooLarge = bytes->size() > kMaxListBytes; // as for a preset: an endless input ends here
    }
    // Asked before fclose, after which the stream may not be used.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge)
        *error = path + ": larger than 256 MiB: not a list of files";
    else if (failed)
        *error = path + ": cannot be read";
    return !failed && !tooLarge;
}

} // namespace

void AddCheckInput(const std::string& argument, std::vector<CheckInput>* inputs, const PathFilter& leftOut) {
    std::error_code ec;
    if (leftOut && argument != "-" && leftOut(argument))
        return;
    // A hidden or linked folder named as the argument is walked, since Walk's tests cover
    // subfolders only.
    if (argument != "-" && fs::is_directory(FileSystemPath(argument), ec))
        Walk(FileSystemPath(argument), inputs, leftOut);
    else
        inputs->push_back({argument, ""});
}

bool ReadFileList(const std::string& source, bool nullSeparated, std::vector<std::string>* paths,
                  std::string* error) {
    std::string bytes;
    if (source == "-") {
        if (!ReadPresetFile(source, &bytes, error))
            return false;
    } else if (!ReadListFile(source, &bytes, error)) {
        return false;
    }
    const std::string name = PresetDisplayName(source);
    // Tested before the split, so paths is untouched when the list is refused.
    if (!nullSeparated && bytes.find('\0') != std::string::npos) {
        *error = name + ": the list holds a zero byte; for a list of names each ended by one (git -z,"
                        " find -print0) add -z";
        return false;
    }
    const char separator = nullSeparated ? '\0' : '\n';
    // For "a.cfg", CR, LF, LF, "b.cfg" (13 bytes) the first entry ends at 6 and loses its CR, the
    // empty one at 7 is skipped, and the last, without a separator, ends at 13; start becomes 14
    // and the loop ends.
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find(separator, start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string entry = bytes.substr(start, end - start);
        if (!nullSeparated && !entry.empty() && entry.back() == '\r')
            entry.pop_back();
        if (!entry.empty())
            paths->push_back(entry);
        start = end + 1;
    }
    return true;
}
