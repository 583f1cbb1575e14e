// The files that one check run looks at, from its FILE|DIR arguments and
// --files-from lists, in the order in which they are reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CheckInput {
    std::string path;  // as named, or found under a named folder; "-" for standard input
    std::string error; // set when the input could not even be listed (a folder that cannot be read)
};

// A named file is taken as it is; a named folder gives the .cfg and .ini
// files below it, at any depth, sorted by path (folders reached through a
// symbolic link are not entered, so a loop cannot make the walk endless).
// Hidden folders below a named folder (".git", ".cache") are not entered;
// a path for which leftOut says true is not taken, a folder not entered.
using PathFilter = std::function<bool(const std::string& path)>;
void AddCheckInput(const std::string& argument, std::vector<CheckInput>* inputs, const PathFilter& leftOut = nullptr);

// The paths of a --files-from list; source "-" is standard input. One a
// line (CR LF or LF; empty lines skipped), or with nullSeparated each ended
// by a zero byte, as git -z, find -print0 and xargs -0 write them (a name
// may then hold any other byte). A zero byte in a line-separated list is
// refused: it would glue names together. False with a one-line reason.
bool ReadFileList(const std::string& source, bool nullSeparated, std::vector<std::string>* paths,
                  std::string* error);
