/*
 * Finds the settings that apply to a checked file and decides whether globs leave a path out. A
 * lookup turns the file's name into an absolute folder, climbs until a folder yields a project
 * file it may use, parses that file, and on success remembers the outcome for each folder passed
 * on the way. The first fault in the parsed text fails the lookup, while a file refused for its
 * type, owner or mode only lets the climb go on. The glob half keeps no state: a path is made
 * relative to a base folder, then compared with the globs in turn.
 */
#include "qvcfg/check/check_project.h"
#include "qvcfg/check/check_codes.h"
#include "qvcfg/text/text_escape.h"
#include "qvcfg/text/wide_path.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const char kProjectFileName[] = ".qvcfg";

// Strips blanks and tabs only, so a CR must be gone before the call. Text of nothing but blanks
// gives "", tested before the subtraction because both positions are then npos.
std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// Splits at each comma and drops empty items: "a, ,b" gives "a" and "b", and "" gives an empty
// list. No quoting exists, so an item cannot hold a comma.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // With <= the text after the last comma is still handled; start then becomes size + 1 and ends
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = Trim(text.substr(start, end - start));
        if (!item.empty())
            items.push_back(item);
        start = end + 1;
    }
    return items;
}

// Missing and Untrusted both send the search on to the parent folder; Untrusted also causes a
// warning with the reason.
enum class ReadOutcome { Missing, Untrusted, Read };

// Reads the project file of a folder. Only a regular file that the user or
// root owns and that others may not write is taken: anyone may put a
// ".qvcfg" into a shared folder such as /tmp, and it would silence check.
// The checks are made on the opened file itself, not on its name.
ReadOutcome ReadProjectFile(const fs::path& path, std::string* bytes, std::string* why) {
#if defined(_WIN32)
    (void)why; // the folder's access rights say who may write there
    std::FILE* file = _wfopen(path.wstring().c_str(), L"rb");
    if (!file)
        return ReadOutcome::Missing;
#else
    // O_NONBLOCK keeps the open from hanging when the name is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. Both matter because the file
    // type is known only after the open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadOutcome::Missing;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *why = "not a regular file";
        return ReadOutcome::Untrusted;
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        close(fd);
        *why = "owned by another user";
        return ReadOutcome::Untrusted;
    }
    if (st.st_mode & S_IWOTH) {
        close(fd);
        *why = "writable by every user";
        return ReadOutcome::Untrusted;
    }
    std::FILE* file = fdopen(fd, "rb");
    // A successful fdopen hands the descriptor to the stream, and fclose below closes both. Only
    // on failure must it be closed here.
    if (!file) {
        close(fd);
        return ReadOutcome::Missing;
    }
#endif
    char block[4096];
    size_t n;
    // Reading stops once 1 MiB is held (256 full blocks), which bounds memory however large the
    // file is.
    while ((n = std::fread(block, 1, sizeof block, file)) > 0 && bytes->size() < (1u << 20))
        bytes->append(block, n);
    std::fclose(file);
    return ReadOutcome::Read;
}

// Adds to settings as it goes and returns at the first fault, so after false the settings may be
// half filled and the caller must drop them. Keys given twice add up rather than replace each
// other.
bool ParseProjectFile(const std::string& name, const std::string& bytes, ProjectSettings* settings,
                      std::string* error) {
    bool inCheck = false;
    int number = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines count too, so the number in a message is the one an editor
        // shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A byte-order mark would otherwise become part of the first line, and "[check]" would not
        // be seen as a header.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        std::string where = EscapeControls(name) + ":" + std::to_string(number) + ": ";
        if (line[0] == '[') {
            // A lone "[" fails here as well, its last character being '['. Past this test the line
            // has at least two characters, so size() - 2 below cannot wrap.
            if (line.back() != ']') {
                *error = where + "a section header must end in ']'";
                return false;
            }
            std::string section = Trim(line.substr(1, line.size() - 2));
            if (section != "check") {
                *error = where + "unknown section [" + EscapeControls(section) + "] (the project file has [check] only)";
                return false;
            }
            inCheck = true;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            *error = where + "not KEY = VALUE";
            return false;
        }
        if (!inCheck) {
            *error = where + "a setting outside [check]";
            return false;
        }
        std::string key = Trim(line.substr(0, equals));
        std::vector<std::string> items = SplitList(line.substr(equals + 1));
        if (key == "ignore") {
            // Set even when the list is empty: "ignore =" is thus told apart from a file without
            // the key.
            settings->hasIgnore = true;
            for (const std::string& code : items) {
                if (!IsCheckCode(code.c_str())) {
                    *error = where + "unknown code '" + EscapeControls(code) + "' for ignore";
                    return false;
                }
                settings->ignore.insert(code);
            }
        } else if (key == "exclude") {
            settings->hasExclude = true;
            settings->exclude.insert(settings->exclude.end(), items.begin(), items.end());
        } else {
            *error = where + "unknown key '" + EscapeControls(key) + "' in [check] (ignore or exclude)";
            return false;
        }
    }
    return true;
}

// Matches glob[gi..] against text[ti..]; a '*' stops at '/', '**' does not.
bool Match(const std::string& glob, size_t gi, const std::string& text, size_t ti) {
    // Walks both strings in step and calls itself only at a star. The glob must use up the whole
    // text, so "a" does not match "ab".
    while (gi < glob.size()) {
        char g = glob[gi];
        if (g == '*') {
            bool across = gi + 1 < glob.size() && glob[gi + 1] == '*';
            size_t next = gi + (across ? 2 : 1);
            // "**/" also matches no folder at all.
            if (across && next < glob.size() && glob[next] == '/' && Match(glob, next + 1, text, ti))
                return true;
            // Tries the rest of the glob at each position the star could end, beginning with an
            // empty match and including the end of the text. For "*.cfg" against "a/b.cfg" it
            // fails at 0 and at 1, then stops at the '/'. The loop leaves only by returning, so no
            // star reaches the code below.
            for (size_t k = ti;; ++k) {
                if (Match(glob, next, text, k))
                    return true;
                if (k >= text.size() || (!across && text[k] == '/'))
                    return false;
            }
        }
        if (ti >= text.size())
            return false;
        if (g == '?') {
            if (text[ti] == '/')
                return false;
        } else if (g == '[') {
            // The search starts two characters on, so a ']' directly after '[' is a member: "[]a]"
            // holds ']' and 'a'. A '[' that is never closed stands for itself.
            size_t close = glob.find(']', gi + 2);
            if (close == std::string::npos) {
                if (text[ti] != '[')
                    return false;
            } else {
                bool negate = glob[gi + 1] == '!' || glob[gi + 1] == '^';
                bool found = false;
                for (size_t k = gi + 1 + negate; k < close; ++k) {
                    // A '-' makes a range only with a character on both sides inside the brackets:
                    // "[a-c]" takes a to c, while "[a-]" takes 'a' or '-'.
                    if (k + 2 < close && glob[k + 1] == '-') {
                        found = found || (text[ti] >= glob[k] && text[ti] <= glob[k + 2]);
                        k += 2;
                    } else {
                        found = found || text[ti] == glob[k];
                    }
                }
                // Even a negated set refuses '/', so it cannot step into the next component.
                if (found == negate || text[ti] == '/')
                    return false;
                gi = close;
            }
        } else if (g != text[ti]) {
            return false;
        }
        ++gi;
        ++ti;
    }
    return ti == text.size();
}

// Works on the names alone and does not resolve symbolic links. With base "/p", "/p/a/x.cfg" gives
// "a/x.cfg"; "/q/x.cfg" would need "../q/x.cfg" and gives "", which callers read as outside the
// base.
std::string Relative(const std::string& base, const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(FileSystemPath(path), ec).lexically_normal();
    fs::path relative = absolute.lexically_relative(FileSystemPath(base));
    std::string text = PathText(relative);
    return text.empty() || text.compare(0, 2, "..") == 0 ? "" : text;
}

} // namespace

bool GlobMatches(const std::string& glob, const std::string& path) {
    std::string pattern = glob;
    // Trailing slashes and a leading "./" go before the test for '/', because they decide which
    // way the glob is read: "build/" becomes "build" and matches a component at any depth.
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    if (pattern.compare(0, 2, "./") == 0)
        pattern.erase(0, 2);
    if (pattern.find('/') != std::string::npos)
        return Match(pattern, 0, path, 0);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (Match(pattern, 0, path.substr(start, end - start), 0))
            return true;
        start = end + 1;
    }
    return false;
}

// Standard input and paths outside base are never left out, whatever the globs say.
bool ExcludedBy(const std::vector<std::string>& globs, const std::string& base, const std::string& path) {
    if (globs.empty() || path == "-")
        return false;
    std::string relative = Relative(base, path);
    if (relative.empty())
        return false;
    for (const std::string& glob : globs)
        if (GlobMatches(glob, relative))
            return true;
    return false;
}

bool ProjectFinder::ForFile(const std::string& path, const ProjectSettings** settings, std::string* error) {
    std::error_code ec;
    // Normalizing removes "." and ".." parts, so different spellings of one folder share an entry
    // in byFolder_. For "-" the working folder is itself the start; a file starts at its parent.
    fs::path folder = path == "-" ? fs::current_path(ec) : fs::absolute(FileSystemPath(path), ec).lexically_normal();
    if (path != "-")
        folder = folder.parent_path();
    return ForFolder(PathText(folder), settings, error);
}

// Recurses upward, one call per folder. The pointer handed out belongs to byFolder_, whose entries
// are not removed, so it stays good for the life of the finder.
bool ProjectFinder::ForFolder(const std::string& folder, const ProjectSettings** settings, std::string* error) {
    auto known = byFolder_.find(folder);
    if (known != byFolder_.end()) {
        *settings = known->second.get();
        return true;
    }
    fs::path here = FileSystemPath(folder);
    std::string bytes, why;
    ReadOutcome outcome = ReadProjectFile(here / kProjectFileName, &bytes, &why);
    std::shared_ptr<ProjectSettings> found;
    if (outcome == ReadOutcome::Read) {
        found = std::make_shared<ProjectSettings>();
        found->path = PathText(here / kProjectFileName);
        found->folder = folder;
        // A file that does not parse is not remembered, so the next checked file below this folder
        // reads it again and fails with the same message.
        if (!ParseProjectFile(found->path, bytes, found.get(), error))
            return false;
    } else {
        // warned_ is needed beside the cache: when a folder above fails, this folder is not
        // remembered and is read again, and the warning would be repeated.
        if (outcome == ReadOutcome::Untrusted && warned_.insert(folder).second)
            std::fprintf(stderr, "qvcfg: %s/%s: not used: %s\n", EscapeControls(folder).c_str(), kProjectFileName,
                         why.c_str());
        fs::path parent = here.parent_path();
        // At the root the parent is the folder itself; without this test the recursion would not
        // end. Default settings, with an empty path, then stand for no project file.
        if (parent.empty() || parent == here) {
            found = std::make_shared<ProjectSettings>();
        } else {
            const ProjectSettings* above = nullptr;
            if (!ForFolder(PathText(parent), &above, error))
                return false;
            // The copy keeps the path and folder of the file it came from, so exclude globs can
            // still be read relative to that folder and not to this one. Settings of several
            // project files are never merged.
            found = std::make_shared<ProjectSettings>(*above);
        }
    }
    byFolder_[folder] = found;
    *settings = found.get();
    return true;
}
