// qvcfg's standard output: whether it is a terminal that shows colours, and
// writing a file's bytes to it exactly.
#pragma once

#include <string>

// Not redirected, not TERM=dumb, no NO_COLOR in the environment (and on
// Windows a console that takes ANSI escapes).
bool StandardOutputTakesColor();

// Writes bytes as they are: on Windows standard output is a text stream that
// would make every LF a CR LF, so it is switched to binary for them.
void WriteExactBytes(const std::string& bytes);
