#include "support/timed_process.h"

#include "support/module_loader.h"
#include "support/test_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Each run collects its output in files of its own: runs from several
// threads, or one right after another while the system still holds a
// removed file of the last one (a delete that is still pending on
// Windows), never meet on one name.
std::string RunFileName(const std::string& folder, const char* what) {
    static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return folder + "/.run-" + std::to_string(pid) + "-" + std::to_string(counter++) + "." + what;
}

#if defined(_WIN32)
// Text for the wide API: UTF-8 as the characters it encodes (so that a test
// can name é.cfg or 日本.cfg), any other bytes each as the character of the
// same number.
std::wstring Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring(text.begin(), text.end());
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

std::string WindowsError(const char* what, const std::string& name) {
    return std::string("process runner: ") + what + " " + name + " failed: Windows error " +
           std::to_string(GetLastError()) + "\n";
}

// This process's environment with the given variables set, as the block
// CreateProcessW takes, so that no run changes the environment that runs
// on other threads see.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) {
        std::wstring text(entry);
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            std::wstring prefix = Wide(name) + L"=";
            if (_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0)
                replaced = true;
        }
        if (!replaced)
            block += text + L'\0';
    }
    if (current)
        FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : overrides)
        block += Wide(name) + L"=" + Wide(SystemPath(value)) + L'\0';
    block += L'\0';
    return block;
}
#endif

} // namespace

ProcessResult RunTimedProcess(const TimedProcess& p) {
    ProcessResult result;
    std::string outPath = p.outputPath.empty() ? RunFileName(p.folder, "stdout") : p.outputPath;
    std::string errPath = RunFileName(p.folder, "stderr");
    std::string inPath = p.inputPath;
    if (inPath.empty()) {
        inPath = RunFileName(p.folder, "stdin");
        WriteBytes(inPath, "");
    }
    std::string failure; // why the program could not be started
#if defined(_WIN32)
    std::string line = "\"" + SystemPath(p.program) + "\"";
    for (const std::string& a : p.arguments)
        line += " \"" + a + "\"";
    std::wstring wideLine = Wide(line);
    std::wstring wideDir = Wide(SystemPath(p.folder));
    std::wstring environment = EnvironmentBlock(p.environment);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    auto open = [&](const std::string& path, bool write) {
        std::wstring w = Wide(SystemPath(path));
        HANDLE h = write ? CreateFileW(w.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr)
                         : CreateFileW(w.c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE && failure.empty())
            failure = WindowsError("CreateFileW", path);
        return h;
    };
    // Under Wine on a busy machine, a new process now and then dies while
    // Wine itself starts it, before any of the program has run: CreateProcessW
    // then fails with ERROR_INTERNAL_ERROR. Nothing of the program ran, so
    // starting it again (with fresh output files) is safe; any other failure,
    // or this one three times, is reported. What the lost start printed
    // (Wine's own errors) goes to this test's standard error, so that a test
    // that fails later still tells how its processes started.
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process{};
    bool started = false;
    for (int attempt = 1; failure.empty(); ++attempt) {
        in = open(inPath, false);
        out = open(outPath, true);
        err = open(errPath, true);
        if (!failure.empty())
            break; // nothing to start the program with
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        if (CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           &environment[0], wideDir.c_str(), &startup, &process)) {
            started = true;
            break;
        }
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            SetLastError(error);
            failure = WindowsError("CreateProcessW", p.program);
            break;
        }
        for (HANDLE* h : {&in, &out, &err}) {
            if (*h != INVALID_HANDLE_VALUE)
                CloseHandle(*h);
            *h = INVALID_HANDLE_VALUE;
        }
        std::string lost = ReadBytes(errPath);
        std::fprintf(stderr, "process runner: Wine lost the start of %s (ERROR_INTERNAL_ERROR, try %d of 3)%s%s\n",
                     p.program.c_str(), attempt, lost.empty() ? "; it printed nothing" : "; it printed:\n",
                     lost.c_str());
        std::fflush(stderr);
        Sleep(50);
    }
    if (started) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(p.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            result.exitCode = kTimedOut;
        } else {
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code))
                result.exitCode = static_cast<int>(code);
            else
                failure = WindowsError("GetExitCodeProcess", p.program);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
#else
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(p.folder.c_str()) != 0)
            _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : p.environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> words = p.as;
        words.push_back(p.program);
        words.insert(words.end(), p.arguments.begin(), p.arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0)
        failure = std::string("process runner: fork failed: errno ") + std::to_string(errno) + "\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(p.timeoutSeconds);
    int status = 0;
    while (child > 0) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.exitCode = kTimedOut;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
#endif
    if (p.outputPath.empty()) {
        result.out = WithoutCarriageReturns(ReadBytes(outPath));
        std::remove(outPath.c_str());
    }
    // A runner failure is told first, so that a test's message says why
    // the program did not run instead of a bare exit code.
    result.err = failure + WithoutCarriageReturns(ReadBytes(errPath));
    std::remove(errPath.c_str());
    if (p.inputPath.empty())
        std::remove(inPath.c_str());
    return result;
}
