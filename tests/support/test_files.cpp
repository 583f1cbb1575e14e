/*
 * Gives a test its own folder, named after its suite and test, and reads and writes whole files.
 * Binary mode keeps the bytes as they are, CR LF included. The folder is emptied when the object
 * is created as well as removed at its end, so leftovers of a run that was cut short do not reach
 * the next one.
 */
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterized tests contain "/", which would make nested folders. A second object
    // in the same test gets the same folder and empties it.
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "scratch";
    // No "." in the folder name: tests of file-name extensions look for the last one.
    std::replace(name.begin(), name.end(), '/', '_');
    fs::path root = fs::current_path() / "scratch" / name;
    fs::remove_all(root);
    fs::create_directories(root);
    root_ = root.generic_string();
}

ScratchFolder::~ScratchFolder() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    // Read-only files and folders left by a test must not block the cleanup.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

std::string ScratchFolder::Path(const std::string& name) const {
    return root_ + "/" + name;
}

std::string ScratchFolder::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_))
        names.push_back(entry.path().filename().generic_string());
    // Directory iteration has no fixed order; sorting lets tests compare the whole text.
    std::sort(names.begin(), names.end());
    std::ostringstream out;
    for (const auto& n : names)
        out << n << "\n";
    return out.str();
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string FixturePath(const std::string& name) {
    return std::string(QV_TEST_FIXTURES) + "/" + name;
}
