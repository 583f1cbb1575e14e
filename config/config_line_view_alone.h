// The line view of a line that a host holds by itself (the document's line
// reader, qvcfg's line editor and language server, the tests), not found by
// the splitter in a buffer. The module classifies only the lines its
// splitter finds; it does not ship this.
#pragma once

#include "config/config_line_view.h"

// Classifies the length characters of one line as ConfigClassifyTextLine
// does, the classifier looking for the line's marks itself.
bool ConfigClassifyLine(const char* text, size_t length, bool endsWithLineEnd, ConfigLineView* view);
