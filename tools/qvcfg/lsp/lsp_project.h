// The project file (.qvcfg) of an editor's buffer: the buffer's URI names
// the file it will be saved as, and the nearest project file upward from
// that file's folder applies as it does in check: its ignored codes leave
// findings out, and a file its excludes name gets no diagnostics. A URI
// that names no local file (untitled:, another host) has no project file.
#pragma once

#include <set>
#include <string>

// The local path a file: URI names, percent-decoded, in the system's form:
// "file:///home/a%20b/x.cfg" is "/home/a b/x.cfg"; on Windows
// "file:///C:/x.cfg" and "file:///c%3A/x.cfg" are "C:/x.cfg", and
// "file://server/share/x.cfg" is "//server/share/x.cfg". False for another
// scheme, a malformed escape, a decoded zero byte or '/' (or '\' on
// Windows) inside a name, or a host elsewhere than on Windows.
bool PathOfFileUri(const std::string& uri, std::string* path);

struct LspProject {
    std::set<std::string> ignored; // codes the project file leaves out
    bool excluded = false;         // its excludes name the file: no diagnostics
    std::string error;             // why the project file found cannot be used; "" when none
};

// The project settings that apply to the document at uri, read now (so an
// edited project file applies at the buffer's next change).
LspProject ProjectOfDocument(const std::string& uri);
