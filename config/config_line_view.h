// One line of a settings file where it lies in the bytes: what kind it is and
// where its name, value and comment are, without copying any of them. Every
// reading of the format (the load, the save, the document, qvcfg) classifies
// and splits lines here.
#pragma once

#include "config/config_line.h"

#include <cstddef>
#include <cstdint>

// A piece of a line: offset from the line's first character, and length.
struct ConfigSpan {
    size_t offset;
    size_t length;
};

struct ConfigLineView {
    int32_t kind;       // ConfigLineKind
    ConfigSpan name;    // section name, key, or a raw line's whole text
    ConfigSpan value;   // a key line's value text (blanks around it excluded)
    ConfigSpan comment; // the text after "#", without it
};

// The line-length rule of the format, stated once: a line fits the 511
// characters of the line buffer with its line end; a file's last line
// without a line end may take all 511. A longer line is a long line, carried
// whole and never taken for a header or a key.
constexpr bool ConfigLineIsLong(size_t length, bool endsWithLineEnd) {
    return length + (endsWithLineEnd ? 1 : 0) > kConfigLongestLine + 1;
}

// Classifies the length characters of one line (its line end excluded; no
// zero byte within them). False when the line is dropped (it is empty).
// A line that ConfigLineIsLong calls long is a LongLine whatever it holds.
bool ConfigClassifyLine(const char* text, size_t length, bool endsWithLineEnd, ConfigLineView* view);

// One line of a buffer, as ConfigNextLine finds it.
struct ConfigTextLine {
    const char* text;
    size_t length;         // characters before the line end
    bool endsWithLineEnd;  // false only for a last line without one
};

// Splits a buffer into lines at CR LF, LF or CR: the line that starts at
// *position, and *position moved past its line end. False at the end of the
// buffer.
bool ConfigNextLine(const char* bytes, size_t size, size_t* position, ConfigTextLine* line);

// Where the first line end at or after text lies within length characters:
// its offset, or length when there is none.
size_t ConfigLineEndAt(const char* text, size_t length);

// The text of a span of a line.
inline const char* ConfigSpanText(const char* line, ConfigSpan span) {
    return line + span.offset;
}
