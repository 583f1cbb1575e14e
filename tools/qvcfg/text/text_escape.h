// Showing a file's bytes in qvcfg's output: a settings file may hold tabs,
// control characters and bytes of any 8-bit code page, which a terminal or
// a log would show as something else (or act on).
#pragma once

#include <string>

// Bytes outside printable ASCII as escapes: "\t", "\r", "\n", "\xE9".
std::string EscapeBytes(const std::string& text);
// Only the control characters escaped (file names keep their UTF-8).
std::string EscapeControls(const std::string& text);
