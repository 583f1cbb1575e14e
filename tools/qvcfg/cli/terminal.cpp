/*
 * Decides whether standard output may carry colour, and writes raw bytes through C stdio.
 */
#include "qvcfg/cli/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <iostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool StandardOutputTakesColor() {
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor && *noColor)
        return false;
#if defined(_WIN32)
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!_isatty(_fileno(stdout)) || !GetConsoleMode(out, &mode))
        return false;
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
#endif
}

void WriteExactBytes(const std::string& bytes) {
    // Text still waiting in cout or stdio has to leave first, or it would land after the bytes or
    // go out in binary mode.
    std::cout.flush();
    std::fflush(stdout);
#if defined(_WIN32)
    int mode = _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
#if defined(_WIN32)
    // _setmode gave back the earlier mode, or -1 if the switch failed and there is nothing to
    // restore.
    if (mode != -1)
        _setmode(_fileno(stdout), mode);
#endif
}
