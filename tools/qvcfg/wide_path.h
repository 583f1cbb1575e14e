// Windows: an 8-bit path of the command line (in the ANSI code page, as the
// C library hands it to main) as the UTF-16 text the wide API takes.
#pragma once

#if defined(_WIN32)
#include <string>
#include <windows.h>

inline std::wstring Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}
#endif
