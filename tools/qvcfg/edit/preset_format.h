// qvcfg fmt: a preset's lines in the form the module writes them, so that a
// host's later save of an unchanged record changes as little as it can.
//
// Each line that the module's writer would rewrite in the aligned form
// while keeping all of its text (key, value and comment; only the blanks
// around '=' and before '#' change) is rewritten so; lines the writer keeps
// as read stay as they are (an indented comment, "two words = 5", a line
// after a byte-order mark, a long line), and every line keeps its own line
// end. The lines between follow the module's layout too: the reader drops
// empty and blank lines and the writer puts one empty line before every
// section header, so fmt does the same (an empty line already before a
// header stays where it is).
#pragma once

#include "qvcfg/edit/preset_lines.h"

#include <vector>

// Returns the number of lines rewritten, removed or added.
int FormatPresetLines(std::vector<PresetLine>* lines);
