// Files for tests: a scratch folder per test, and whole-file reads and writes.
#pragma once

#include <string>

// A fresh, empty folder for the running test, under the working folder;
// removed again when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of name inside the folder, with "/" as the separator.
    std::string Path(const std::string& name) const;
    const std::string& Root() const { return root_; }
    // Names of the entries in the folder, sorted.
    std::string Listing() const;

private:
    std::string root_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// A fixture file of tests/fixtures.
std::string FixturePath(const std::string& name);
