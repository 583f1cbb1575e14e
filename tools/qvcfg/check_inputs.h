// The files that one check run looks at, from its FILE|DIR arguments and
// --files-from lists, in the order in which they are reported.
#pragma once

#include <string>
#include <vector>

struct CheckInput {
    std::string path;  // as named, or found under a named folder; "-" for standard input
    std::string error; // set when the input could not even be listed (a folder that cannot be read)
};

// A named file is taken as it is; a named folder gives the .cfg and .ini
// files below it, at any depth, sorted by path (folders reached through a
// symbolic link are not entered, so a loop cannot make the walk endless).
void AddCheckInput(const std::string& argument, std::vector<CheckInput>* inputs);

// The paths of a --files-from list, one a line (CR LF or LF; empty lines
// skipped); source "-" is standard input. False with a one-line reason.
bool ReadFileList(const std::string& source, std::vector<std::string>* paths, std::string* error);
