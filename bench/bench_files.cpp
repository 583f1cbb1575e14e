/*
 * Prepares the work files of the benchmarks and gives the plain read and the durable write that
 * the module is compared with. The first call for the folder empties and recreates it, relative to
 * the current directory, and later calls return the same name. Job files are built in memory,
 * counted and written there.
 */
#include "bench_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountLines(const std::string& bytes) {
    size_t n = 0;
    for (char c : bytes)
        n += c == '\n';
    return n;
}

} // namespace

const std::string& BenchFolder() {
    static const std::string folder = [] {
        std::string f = "bench-work";
        std::system(("rm -rf " + f + " && mkdir -p " + f).c_str());
        return f;
    }();
    return folder;
}

BenchFile MakeJobFile(const std::string& name, size_t extraLines) {
    BenchFile file;
    file.path = BenchFolder() + "/" + name;
    file.bytes = ReadFileBytes(QV_BENCH_EXAMPLE);
    for (size_t i = 0; i < extraLines; ++i) {
        // Each hundredth step writes a blank line and a header, so 1,000 extra lines add 990
        // entries and 10 headers, 1,010 line feeds in all.
        if (i % 100 == 0)
            file.bytes += "\r\n[Host section " + std::to_string(i / 100) + "]\r\n";
        else
            file.bytes += "entry_" + std::to_string(i) + " = value of entry " + std::to_string(i) + "\r\n";
    }
    file.lines = CountLines(file.bytes);
    std::ofstream(file.path, std::ios::binary) << file.bytes;
    return file;
}

size_t ReadWholeFile(const std::string& path, std::string* into) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    fstat(fd, &st);
    into->resize(static_cast<size_t>(st.st_size));
    size_t total = 0;
    // A read may return fewer bytes than asked for, so it continues at total until the size is
    // reached, the file ends or a read fails.
    while (total < into->size()) {
        ssize_t n = read(fd, &(*into)[total], into->size() - total);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    return total;
}

bool WriteDurably(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The flush comes before the rename, so that the final name never stands for unflushed bytes.
    // With ok on the right, flush and close run even after a failed write.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    // The folder flushed is the work folder, so path has to lie directly in it for the rename to
    // be covered.
    int dir = open(BenchFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ok;
}
