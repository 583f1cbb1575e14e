// A small host for the save attack tests: what a second process (another
// user, a concurrent saver, a saver killed part way) does to a settings file.
//
//   save_attack_host save FILE COUNT      COUNT rounds of: load into a zeroed
//                                         record, bit_rate + 1, save
//   save_attack_host append FILE TAG COUNT COUNT rounds of read-change-save
//                                         under the save lock, each adding the
//                                         line "# TAG n" (what qvcfg set does)
//   save_attack_host load FILE            load into a record filled with 0xAB;
//                                         prints "load R unchanged U"
//   save_attack_host swap FILE TARGET SECONDS   (Linux) for SECONDS, swaps the
//                                         name FILE between a symbolic link to
//                                         TARGET and a regular file of its own
//   save_attack_host plant KIND FILE [TEXT]  (Linux) creates FILE as KIND:
//                                         "file" (TEXT, mode 0644), "copy" (of
//                                         the file TEXT, mode 0644), "folder",
//                                         "fifo" or "link" (to TEXT)
//   save_attack_host rename NAME OTHER SECONDS  renames NAME to OTHER and back
//                                         without pause; prints "held" first
//   save_attack_host hold FILE SECONDS    (Linux) what a reader can take: a read
//                                         lock of the whole file and an flock of
//                                         it and of its folder; prints "held"
//                                         once it holds them, then waits
//   save_attack_host writelock FILE SECONDS  (Linux) a write lock of the whole
//                                         file, which its writer may take;
//                                         prints "held", then waits
//
// Exit code 0 when every load and save returned 0, 1 otherwise, 2 for bad
// arguments.
#include "document/config_document.h"
#include "config/config_file_bytes.h"
#include "config/config_heap.h"
#include "config/config_line_reader.h"
#include "module/settings_callbacks.h"
#include "platform/whole_buffer_replacement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

int SaveRounds(const char* path, long count) {
    for (long i = 0; i < count; ++i) {
        EncoderSettings s;
        std::memset(&s, 0, sizeof s);
        if (LoadSettingsFile(&s, path) != 0)
            return 1;
        s.bit_rate += 1;
        if (SaveSettingsFile(&s, path) != 0)
            return 1;
    }
    return 0;
}

int AppendEach(const char* path, const char* tag, long count, long* done) {
    for (long& i = *done; i < count; ++i) {
        int result = PlatformCommitFileAppeared;
        while (result == PlatformCommitFileAppeared) {
            PlatformSaveLock* lock = PlatformLockForSave(path);
            if (!lock)
                return 1;
            char* bytes = nullptr;
            size_t size = 0;
            ConfigReadStatus status = ConfigReadLockedFileBytes(lock, &bytes, &size);
            result = PlatformCommitFailed;
            if (status == ConfigReadOk || status == ConfigReadMissing) {
                std::string text(bytes ? bytes : "", size);
                text += "# " + std::string(tag) + " " + std::to_string(i) + "\r\n";
                result = PlatformReplaceLockedFile(lock, text.data(), text.size());
            }
            ConfigHeapFree(bytes);
            PlatformUnlockForSave(lock);
        }
        if (result != PlatformCommitted)
            return 1;
    }
    return 0;
}

// Prints "appended N" at the end: how many rounds were saved.
int AppendRounds(const char* path, const char* tag, long count) {
    long i = 0;
    int exitCode = AppendEach(path, tag, count, &i);
    std::printf("appended %ld\n", i);
    return exitCode;
}

int LoadOnce(const char* path) {
    std::vector<unsigned char> record(8192, 0xAB);
    int result = LoadSettingsFile(reinterpret_cast<EncoderSettings*>(record.data()), path);
    bool unchanged = true;
    for (unsigned char b : record)
        unchanged = unchanged && b == 0xAB;
    std::printf("load %d unchanged %d\n", result, unchanged ? 1 : 0);
    return result == 0 ? 0 : 1;
}

#if !defined(_WIN32)
double Seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int SwapRounds(const char* path, const char* target, double seconds) {
    std::string link = std::string(path) + ".link";
    std::string plain = std::string(path) + ".plain";
    const char own[] = "# mallory's line\n[ZOD IZE Settings]\nbit_rate = 666\n";
    double end = Seconds() + seconds;
    while (Seconds() < end) {
        unlink(link.c_str());
        if (symlink(target, link.c_str()) != 0 || rename(link.c_str(), path) != 0)
            return 1;
        int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, own, sizeof own - 1) != static_cast<ssize_t>(sizeof own - 1))
            return 1;
        close(fd);
        if (rename(plain.c_str(), path) != 0)
            return 1;
    }
    return 0;
}

int Plant(const char* kind, const char* path, const char* text) {
    std::string k(kind);
    if (k == "folder")
        return mkdir(path, 0755) == 0 ? 0 : 1;
    if (k == "fifo")
        return mkfifo(path, 0644) == 0 ? 0 : 1;
    if (k == "link")
        return symlink(text, path) == 0 ? 0 : 1;
    std::string bytes = text;
    if (k == "copy") {
        bytes.clear();
        FILE* from = std::fopen(text, "rb");
        if (!from)
            return 1;
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, from)) > 0;)
            bytes.append(block, n);
        std::fclose(from);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        close(fd);
    return ok ? 0 : 1;
}

// Renames a name to another and back, without pause, for the given time;
// prints "held" once it begins.
int RenameRounds(const char* name, const char* other, double seconds) {
    std::printf("held\n");
    std::fflush(stdout);
    double end = Seconds() + seconds;
    while (Seconds() < end)
        if (rename(name, other) != 0 || rename(other, name) != 0)
            return 1;
    return 0;
}

// Takes read locks on whatever file the name holds, again and again (each
// save by rename puts a new file there), for the given time.
int Relock(const char* path, double seconds) {
    double end = Seconds() + seconds;
    std::printf("held\n");
    std::fflush(stdout);
    while (Seconds() < end) {
        int fd = open(path, O_RDONLY);
        if (fd < 0)
            continue;
        struct flock whole{};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        fcntl(fd, F_OFD_SETLK, &whole);
        struct timespec wait = {0, 2000000};
        nanosleep(&wait, nullptr);
        close(fd);
    }
    return 0;
}

// Says "held" once the caller holds what it took, then keeps it for the
// given time.
int SayHeldAndWait(double seconds) {
    std::printf("held\n");
    std::fflush(stdout);
    struct timespec wait = {static_cast<time_t>(seconds), 0};
    nanosleep(&wait, nullptr);
    return 0;
}

int WriteLock(const char* path, double seconds) {
    int fd = open(path, O_RDWR);
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &whole) != 0)
        return 1;
    return SayHeldAndWait(seconds);
}

int Hold(const char* path, double seconds) {
    int fd = open(path, O_RDONLY);
    std::string folder(path);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    struct flock whole{};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || dir < 0 || fcntl(fd, F_OFD_SETLK, &whole) != 0 || flock(dir, LOCK_EX) != 0)
        return 1;
    // Another description of the file for a shared flock, so both kinds are held.
    int second = open(path, O_RDONLY);
    if (second < 0 || flock(second, LOCK_SH) != 0)
        return 1;
    return SayHeldAndWait(seconds);
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "save") == 0)
        return SaveRounds(argv[2], std::atol(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "append") == 0)
        return AppendRounds(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return LoadOnce(argv[2]);
#if !defined(_WIN32)
    if (argc == 5 && std::strcmp(argv[1], "swap") == 0)
        return SwapRounds(argv[2], argv[3], std::atof(argv[4]));
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "plant") == 0)
        return Plant(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0)
        return Hold(argv[2], std::atof(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "writelock") == 0)
        return WriteLock(argv[2], std::atof(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "relock") == 0)
        return Relock(argv[2], std::atof(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "rename") == 0)
        return RenameRounds(argv[2], argv[3], std::atof(argv[4]));
#endif
    std::fprintf(stderr, "usage: save_attack_host save FILE COUNT | append FILE TAG COUNT | load FILE\n");
    return 2;
}
