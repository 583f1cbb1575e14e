// A program of the build started without waiting for it, for tests that run
// several processes against one file at once: start, then wait for or kill
// each. (RunTimedProcess in timed_process.h runs one to its end.)
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
using StartedProcess = void*; // the process handle; null when it could not start
#else
using StartedProcess = int;   // the process id; -1 when it could not start
#endif

// line: the program's path, then its arguments (on Linux it may begin with
// a command prefix such as setpriv). Standard output goes to outPath when
// given. Under Wine a start that Wine itself lost (ERROR_INTERNAL_ERROR,
// before any of the program ran) is tried again, up to three times; each
// lost start and a start that fails are told on standard error, with the
// Windows error.
StartedProcess StartProcess(const std::vector<std::string>& line, const std::string& outPath = "");
// The exit code; -1 when it did not start or did not exit by itself.
int WaitForProcess(StartedProcess process);
void KillProcess(StartedProcess process);
