/*
 * Starts a program without waiting for it and later collects or kills it, with one implementation
 * for Windows and one for POSIX systems. What StartProcess returns must go to exactly one call of
 * WaitForProcess or KillProcess, as both use it up: the handle is closed, or the child is reaped
 * and its id may be given to another process. Values that stand for a failed start are accepted by
 * both and do nothing.
 */
#include "support/started_process.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

StartedProcess StartProcess(const std::vector<std::string>& line, const std::string& outPath) {
    std::string text;
    for (const std::string& a : line)
        text += (text.empty() ? "\"" : " \"") + a + "\"";
    std::wstring wide(text.begin(), text.end());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (int attempt = 1;; ++attempt) {
        HANDLE out = INVALID_HANDLE_VALUE;
        if (!outPath.empty()) {
            std::wstring path(outPath.begin(), outPath.end());
            out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // STARTF_USESTDHANDLES replaces all three standard handles at once, so input and error
        // must be passed on along with the new output.
        if (out != INVALID_HANDLE_VALUE) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = out;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        }
        PROCESS_INFORMATION process{};
        BOOL started = CreateProcessW(nullptr, &wide[0], nullptr, nullptr, out != INVALID_HANDLE_VALUE, 0, nullptr,
                                      nullptr, &startup, &process);
        // Read the error before CloseHandle, which may overwrite it.
        DWORD error = GetLastError();
        // The child has its own inherited handle; this copy is closed after each try, as the next
        // one opens the file again.
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (started) {
            CloseHandle(process.hThread);
            return process.hProcess;
        }
        // Nothing of the program ran: starting it again is safe. Wine's
        // own errors of a lost start go where the program's standard error
        // goes (this test's own).
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            std::fprintf(stderr, "process runner: CreateProcessW %s failed: Windows error %lu\n",
                         line.front().c_str(), static_cast<unsigned long>(error));
            return nullptr;
        }
        std::fprintf(stderr, "process runner: Wine lost the start of %s (ERROR_INTERNAL_ERROR, try %d of 3)\n",
                     line.front().c_str(), attempt);
        std::fflush(stderr);
    }
}

int WaitForProcess(StartedProcess process) {
    if (!process)
        return -1;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

void KillProcess(StartedProcess process) {
    if (!process)
        return;
    TerminateProcess(process, 9);
    // TerminateProcess does not wait for the end, so this wait does, and it also closes the
    // handle.
    WaitForProcess(process);
}

#else

StartedProcess StartProcess(const std::vector<std::string>& line, const std::string& outPath) {
    // execv wants writable char pointers. They point into copy, which must not change once argv is
    // built.
    std::vector<std::string> copy = line;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Text still buffered here is written now, ahead of anything the child prints.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!outPath.empty()) {
            int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd >= 0)
                dup2(fd, 1);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. WaitForProcess then reports 127 like any exit code, and
        // _exit skips the exit handlers inherited from the test process.
        _exit(127);
    }
    return child;
}

int WaitForProcess(StartedProcess process) {
    if (process < 0)
        return -1;
    int status = 0;
    // A signal may interrupt the wait before the child has ended, so EINTR just waits again.
    while (waitpid(process, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillProcess(StartedProcess process) {
    if (process < 0)
        return;
    kill(process, SIGKILL);
    WaitForProcess(process);
}

#endif
