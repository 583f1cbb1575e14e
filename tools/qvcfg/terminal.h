// Whether qvcfg's standard output is a terminal that shows colours: not
// redirected, not TERM=dumb, no NO_COLOR in the environment (and on Windows
// a console that takes ANSI escapes).
#pragma once

bool StandardOutputTakesColor();
