// File names in qvcfg: held and printed as UTF-8 on every platform (on
// Linux as the bytes the system gives, on Windows converted from and to
// the wide API's UTF-16, which every file name has), and turned into what
// each interface takes only where it is called.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>

// A UTF-8 path as the UTF-16 text the wide API takes.
inline std::wstring Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

// UTF-16 text of the wide API as UTF-8.
inline std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}
#endif

// A UTF-8 path for the standard library's file system, and back.
inline std::filesystem::path FileSystemPath(const std::string& path) {
    return std::filesystem::u8path(path);
}
inline std::string PathText(const std::filesystem::path& path) {
    return path.generic_u8string();
}

// The module, and its platform layer, take 8-bit paths: on Windows in the
// system's ANSI code page. The path as they take it, or false when that
// code page has no character for one of the name's (日本.cfg on a Western
// system): then the module cannot reach the file at all.
bool PathForModule(const std::string& path, std::string* modulePath);

// The reason to give after "PATH: " when PathForModule fails.
extern const char kUnreachableByModule[];
