// Splitting a buffer into lines. (The kinds of line and the classifier:
// config_line_view_classify.h.)
#include "config/config_line_view.h"

#include <cstdint>
#include <cstring>

ConfigLineMarks ConfigFindLineMarks(const char* text, size_t length) {
    ConfigMarkWindows none;
    ConfigLineMarks marks;
    ConfigFindLineInWindows(text, length, 0, &none, &marks);
    return marks;
}

bool ConfigNextLine(const char* bytes, size_t size, size_t* position, ConfigTextLine* line) {
    ConfigBufferLines lines{bytes, size, *position, ConfigMarkWindows{}};
    if (!ConfigBufferNextLine(&lines, line))
        return false;
    *position = lines.position;
    return true;
}
