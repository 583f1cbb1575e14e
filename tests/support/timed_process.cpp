#include "support/timed_process.h"

#include "support/module_loader.h"
#include "support/test_files.h"

#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

ProcessResult RunTimedProcess(const TimedProcess& p) {
    ProcessResult result;
    std::string outPath = p.outputPath.empty() ? p.folder + "/.stdout" : p.outputPath;
    std::string errPath = p.folder + "/.stderr";
    std::string inPath = p.inputPath;
    if (inPath.empty()) {
        inPath = p.folder + "/.stdin";
        WriteBytes(inPath, "");
    }
#if defined(_WIN32)
    std::string line = "\"" + SystemPath(p.program) + "\"";
    for (const std::string& a : p.arguments)
        line += " \"" + a + "\"";
    std::wstring wideLine(line.begin(), line.end());
    std::string dir = SystemPath(p.folder);
    std::wstring wideDir(dir.begin(), dir.end());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open = [&](const std::string& path, bool write) {
        std::string s = SystemPath(path);
        std::wstring w(s.begin(), s.end());
        return write ? CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)
                     : CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE in = open(inPath, false);
    HANDLE out = open(outPath, true);
    HANDLE err = open(errPath, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    for (const auto& [name, value] : p.environment)
        SetEnvironmentVariableA(name.c_str(), SystemPath(value).c_str());
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, TRUE, 0, nullptr, wideDir.c_str(), &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(p.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            result.exitCode = kTimedOut;
        } else {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            result.exitCode = static_cast<int>(code);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    for (const auto& variable : p.environment)
        SetEnvironmentVariableA(variable.first.c_str(), nullptr);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(p.timeoutSeconds);
    int status = 0;
    for (;;) {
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
    result.err = WithoutCarriageReturns(ReadBytes(errPath));
    std::remove(errPath.c_str());
    if (p.inputPath.empty())
        std::remove(inPath.c_str());
    return result;
}
