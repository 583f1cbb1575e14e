#include "qvcfg/edit/input_file.h"
#include "qvcfg/text/wide_path.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Nothing that a preset could be comes near this; it stops a read of an
// endless standard input (such as /dev/zero) before memory runs out.
constexpr size_t kMaxPresetBytes = size_t{256} << 20;

bool Refuse(const std::string& name, const std::string& reason, std::string* error) {
    *error = name + ": " + reason;
    return false;
}

const char kTooLarge[] = "larger than 256 MiB: not a settings file";

// The bytes of a file that is known to be one, read as every load of the
// module reads them: through the module's own file reading, so that an
// unfinished in-place save is read as its whole new content, and a path is
// resolved and its links followed by the same rules. modulePath: the path
// as the module takes it (PathForModule).
bool ReadAsTheModule(const std::string& modulePath, const std::string& path, std::string* bytes,
                     std::string* error) {
    PlatformFile* file = nullptr;
    PlatformOpenResult opened = PlatformOpenForRead(modulePath.c_str(), &file);
    if (opened != PlatformOpened)
        return Refuse(path, opened == PlatformNotFound ? "no such file" : "cannot be read", error);
    long long size = PlatformFileSize(file);
    if (size > static_cast<long long>(kMaxPresetBytes)) {
        PlatformClose(file);
        return Refuse(path, kTooLarge, error);
    }
    if (size > 0)
        bytes->reserve(static_cast<size_t>(size));
    char block[65536];
    bool ok = true;
    for (;;) {
        long got = PlatformRead(file, block, sizeof block);
        if (got < 0) {
            ok = Refuse(path, "cannot be read (a read error)", error);
            break;
        }
        if (got == 0)
            break;
        if (bytes->size() + static_cast<size_t>(got) > kMaxPresetBytes) {
            ok = Refuse(path, kTooLarge, error);
            break;
        }
        bytes->append(block, static_cast<size_t>(got));
    }
    PlatformClose(file);
    return ok;
}

#if defined(_WIN32)

std::string WindowsReason(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return "no such file";
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "in use by another program";
    default:
        return "cannot be read (Windows error " + std::to_string(code) + ")";
    }
}

bool ReadHandle(HANDLE handle, const std::string& name, std::string* bytes, std::string* error) {
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, block, sizeof block, &got, nullptr)) {
            DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
                return true;
            return Refuse(name, WindowsReason(code), error);
        }
        if (got == 0)
            return true;
        if (bytes->size() + got > kMaxPresetBytes)
            return Refuse(name, kTooLarge, error);
        bytes->append(block, got);
    }
}

bool ReadStandardInput(std::string* bytes, std::string* error) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || in == nullptr)
        return Refuse(kStandardInputName, "not open", error);
    return ReadHandle(in, kStandardInputName, bytes, error);
}

bool ReadNamedFile(const std::string& path, std::string* bytes, std::string* error) {
    std::wstring wide = Wide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        // Devices such as NUL have no attributes of their own.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return Refuse(path, WindowsReason(code), error);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Refuse(path, "is a folder, not a settings file", error);
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Refuse(path, WindowsReason(GetLastError()), error);
    DWORD type = GetFileType(file);
    bool ok = false;
    if (type == FILE_TYPE_PIPE)
        Refuse(path, "is a pipe, not a settings file", error);
    else if (type != FILE_TYPE_DISK)
        Refuse(path, "is a device, not a settings file", error);
    else if (std::string modulePath; PathForModule(path, &modulePath))
        ok = ReadAsTheModule(modulePath, path, bytes, error);
    else
        ok = ReadHandle(file, path, bytes, error); // a name the module cannot reach
    CloseHandle(file);
    return ok;
}

#else

std::string PosixReason(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "is a folder, not a settings file";
    case ELOOP:
        return "too many levels of symbolic links";
    case ENXIO:
        return "is a socket or a device without a reader, not a settings file";
    default:
        return "cannot be read (" + std::string(std::strerror(code)) + ")";
    }
}

// What a path of this type is, for a refusal; empty for a regular file.
std::string NotRegular(mode_t mode) {
    if (S_ISREG(mode))
        return "";
    if (S_ISDIR(mode))
        return "is a folder, not a settings file";
    if (S_ISFIFO(mode))
        return "is a FIFO (named pipe), not a settings file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a settings file";
    if (S_ISSOCK(mode))
        return "is a socket, not a settings file";
    return "is not a regular file";
}

bool ReadDescriptor(int fd, const std::string& name, std::string* bytes, std::string* error) {
    char block[65536];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Refuse(name, PosixReason(errno), error);
        }
        if (got == 0)
            return true;
        if (bytes->size() + static_cast<size_t>(got) > kMaxPresetBytes)
            return Refuse(name, kTooLarge, error);
        bytes->append(block, static_cast<size_t>(got));
    }
}

bool ReadStandardInput(std::string* bytes, std::string* error) {
    struct stat info;
    if (fstat(0, &info) != 0)
        return Refuse(kStandardInputName, "not open", error);
    if (S_ISDIR(info.st_mode))
        return Refuse(kStandardInputName, NotRegular(info.st_mode), error);
    // A pipe or terminal is what "-" is for: it is read to its end.
    return ReadDescriptor(0, kStandardInputName, bytes, error);
}

bool ReadNamedFile(const std::string& path, std::string* bytes, std::string* error) {
    // A name the module can reach is opened by the module alone, by its
    // rules (links resolved once; in a sticky folder everyone may write, a
    // link only of the caller or the folder's owner): qvcfg never opens what
    // the module would refuse. The look before it opens nothing; it only
    // gives the reason for a refusal.
    if (std::string modulePath; PathForModule(path, &modulePath)) {
        struct stat info;
        // A path too long for the system's calls on a whole path: the
        // module, which walks it one name at a time, reads it and refuses
        // whatever is no regular file by itself.
        if (stat(path.c_str(), &info) != 0)
            return errno == ENAMETOOLONG ? ReadAsTheModule(modulePath, path, bytes, error)
                                         : Refuse(path, PosixReason(errno), error);
        if (!NotRegular(info.st_mode).empty())
            return Refuse(path, NotRegular(info.st_mode), error);
        if (static_cast<unsigned long long>(info.st_size) > kMaxPresetBytes)
            return Refuse(path, kTooLarge, error);
        if (access(path.c_str(), R_OK) != 0)
            return Refuse(path, PosixReason(errno), error);
        return ReadAsTheModule(modulePath, path, bytes, error);
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer. Only a regular
    // file is ever read, and for it the flag changes nothing.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refuse(path, PosixReason(errno), error);
    struct stat info;
    bool ok = false;
    if (fstat(fd, &info) != 0)
        Refuse(path, PosixReason(errno), error);
    else if (!NotRegular(info.st_mode).empty())
        Refuse(path, NotRegular(info.st_mode), error);
    else if (static_cast<unsigned long long>(info.st_size) > kMaxPresetBytes)
        Refuse(path, kTooLarge, error);
    else
        ok = ReadDescriptor(fd, path, bytes, error); // a name the module cannot reach
    close(fd);
    return ok;
}

#endif

} // namespace

std::string PresetDisplayName(const std::string& path) {
    return path == "-" ? kStandardInputName : path;
}

bool ReadPresetFile(const std::string& path, std::string* bytes, std::string* error) {
    bytes->clear();
    if (path.empty())
        return Refuse("''", "no such file", error);
    bool ok = path == "-" ? ReadStandardInput(bytes, error) : ReadNamedFile(path, bytes, error);
    if (!ok)
        bytes->clear();
    return ok;
}
