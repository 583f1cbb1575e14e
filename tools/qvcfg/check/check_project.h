// The project file ".qvcfg": defaults for check, taken from the nearest
// such file in the checked file's folder or a folder above it. It is an INI
// file of one section:
//
//   [check]
//   ignore = CODE,CODE        # codes to leave out, as --ignore
//   exclude = GLOB,GLOB       # paths to leave out, relative to this file's folder
//
// Blank lines and lines starting with '#' or ';' are comments. The command
// line wins: --ignore and --exclude replace the file's lists.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ProjectSettings {
    std::string path;   // the project file; "" when none applies
    std::string folder; // its folder, absolute
    bool hasIgnore = false;
    std::set<std::string> ignore;
    bool hasExclude = false;
    std::vector<std::string> exclude;
};

class ProjectFinder {
public:
    // The settings that apply to a file (its folder upward; "-": the working
    // folder upward). False with a one-line reason when the project file
    // found is not one check can read.
    bool ForFile(const std::string& path, const ProjectSettings** settings, std::string* error);

private:
    bool ForFolder(const std::string& folder, const ProjectSettings** settings, std::string* error);
    std::map<std::string, std::shared_ptr<ProjectSettings>> byFolder_;
    std::set<std::string> warned_;
};

// Whether glob matches path ('/' separated): a glob without '/' matches any
// one component of the path (a file or folder name), a glob with '/' the
// whole path. '*' and '?' stay within a component, '**' spans components,
// '[...]' is a set of characters.
bool GlobMatches(const std::string& glob, const std::string& path);

// Whether path (as named, or found under a named folder) is left out by
// globs read relative to the absolute folder base.
bool ExcludedBy(const std::vector<std::string>& globs, const std::string& base, const std::string& path);
