// Splitting a buffer into lines. (The kinds of line and the classifier:
// config_line_view_classify.h.)
#include "config/config_line_view.h"

#include <cstdint>
#include <cstring>

ConfigLineMarks ConfigFindLineMarks(const char* text, size_t length) {
    ConfigLineMarks marks{length, kConfigUnmarked, kConfigUnmarked};
    for (size_t at = 0; at < length; at += kConfigMarkWindow) {
        size_t count = length - at < kConfigMarkWindow ? length - at : kConfigMarkWindow;
        ConfigMarkBits bits = ConfigMarkWindow(text + at, count);
        if (bits.hashes != 0 && marks.hash == kConfigUnmarked)
            marks.hash = at + static_cast<size_t>(__builtin_ctzll(bits.hashes));
        if (bits.equalSigns != 0 && marks.equals == kConfigUnmarked)
            marks.equals = at + static_cast<size_t>(__builtin_ctzll(bits.equalSigns));
        if (bits.ends != 0) {
            marks.end = at + static_cast<size_t>(__builtin_ctzll(bits.ends));
            break;
        }
    }
    // A mark at or after the line end belongs to a later line.
    if (marks.hash > marks.end)
        marks.hash = marks.end;
    if (marks.equals > marks.end)
        marks.equals = marks.end;
    return marks;
}

bool ConfigNextLine(const char* bytes, size_t size, size_t* position, ConfigTextLine* line) {
    ConfigBufferLines lines{bytes, size, *position, ConfigMarkWindows{}};
    if (!ConfigBufferNextLine(&lines, line))
        return false;
    *position = lines.position;
    return true;
}
