/*
 * Converts a UTF-8 path to the ANSI code page on Windows and copies it unchanged elsewhere; on
 * failure *modulePath stays untouched.
 */
#include "qvcfg/text/wide_path.h"

const char kUnreachableByModule[] =
    "the module takes 8-bit file names in the system's code page, which has no character for one of this"
    " name's; rename the file or change the system's code page";

bool PathForModule(const std::string& path, std::string* modulePath) {
#if defined(_WIN32)
    std::wstring wide = Wide(path);
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a missing character could become a lookalike, naming another
    // file, with lost still FALSE.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (n <= 0 || lost)
        return false;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &out[0], n, nullptr, &lost);
    // Drops the terminating null, which n counts because the input length is -1.
    out.resize(out.size() - 1);
    if (lost)
        return false;
    *modulePath = out;
    return true;
#else
    *modulePath = path;
    return true;
#endif
}
