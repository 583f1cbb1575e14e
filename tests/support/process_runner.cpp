#include "support/process_runner.h"
#include "support/timed_process.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#if !defined(_WIN32)
const std::vector<std::string>& AsNobody() {
    static const std::vector<std::string> prefix{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                 "--clear-groups"};
    return prefix;
}

bool CanActAsNobody() {
    return geteuid() == 0;
}
#endif

std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder) {
    // The timed runner with a limit no test comes near: a hung program still
    // ends the test instead of the whole run.
    TimedProcess p;
    p.program = program;
    p.arguments = arguments;
    p.folder = folder;
    p.timeoutSeconds = 300;
    return RunTimedProcess(p);
}
