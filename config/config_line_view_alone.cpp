// A line held by itself, classified by the one classifier with no marks.
#include "config/config_line_view_alone.h"

bool ConfigClassifyLine(const char* text, size_t length, bool endsWithLineEnd, ConfigLineView* view) {
    ConfigTextLine line{text, length, endsWithLineEnd, kConfigUnmarked, kConfigUnmarked};
    return ConfigClassifyTextLine(line, view);
}
