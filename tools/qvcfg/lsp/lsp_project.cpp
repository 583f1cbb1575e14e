/*
 * Turns a document's URI into a local path and looks up the project settings that apply to that
 * path. The URI is checked and decoded first; when that fails, the lookup is skipped and the
 * result keeps its defaults: nothing ignored, not excluded, no error. Each lookup uses a fresh
 * ProjectFinder, so nothing is carried over from an earlier call.
 */
#include "qvcfg/lsp/lsp_project.h"

#include "qvcfg/check/check_project.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

bool IsDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool PathOfFileUri(const std::string& uri, std::string* path) {
    const std::string scheme = "file://";
    if (uri.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i])
            return false;
    }
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos)
        return false;
    std::string host = uri.substr(scheme.size(), slash - scheme.size());
    if (host == "localhost")
        host.clear();
    if (!host.empty() && !kWindows)
        return false;
    // A query or fragment is no part of a file's name.
    size_t stop = uri.find_first_of("?#", slash);
    std::string decoded;
    for (size_t i = slash; i < uri.size() && i < stop; ++i) {
        char c = uri[i];
        if (c != '%') {
            decoded += c;
            continue;
        }
        // An escape cut short by the end of the URI leaves high at -1, which makes low -1 as well
        // and rejects the URI. "%20" gives 2 and 0, so byte 32, a space.
        int high = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
        if (low < 0)
            return false;
        char byte = static_cast<char>(high * 16 + low);
        // An escaped separator would join two names into one path here.
        if (byte == '\0' || byte == '/' || (kWindows && byte == '\\'))
            return false;
        decoded += byte;
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    if (kWindows) {
        if (!host.empty()) {
            *path = "//" + host + decoded;
            return true;
        }
        // "/C:/x" is the drive form; the leading '/' is the URI's.
        if (decoded.size() >= 3 && decoded[0] == '/' && IsDriveLetter(decoded[1]) && decoded[2] == ':')
            decoded.erase(0, 1);
    }
    *path = decoded;
    return true;
}

LspProject ProjectOfDocument(const std::string& uri) {
    LspProject project;
    std::string path;
    if (!PathOfFileUri(uri, &path))
        return project;
    ProjectFinder finder;
    const ProjectSettings* settings = nullptr;
    // On failure only the error is filled in, so a caller goes on with no ignored codes and no
    // exclusion.
    if (!finder.ForFile(path, &settings, &project.error))
        return project;
    if (settings->hasIgnore)
        project.ignored = settings->ignore;
    project.excluded = settings->hasExclude && ExcludedBy(settings->exclude, settings->folder, path);
    return project;
}
