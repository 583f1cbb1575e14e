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

// Where the first line end, "#" and "=" lie among length characters from
// text, found in one pass: end is the offset of the first CR or LF (length
// when there is none), hash and equals those of the first "#" and the first
// "=" before end (end when there is none).
struct ConfigLineMarks {
    size_t end;
    size_t hash;
    size_t equals;
};
ConfigLineMarks ConfigFindLineMarks(const char* text, size_t length);

// The same marks of 64 characters at once, for a splitter that keeps them
// from line to line: bit i of each word is set when character i is a CR or
// an LF, a "#", an "=". Of fewer than 64 characters (count), the bits past
// them are clear. Every search for the marks goes through here.
struct ConfigMarkBits {
    uint64_t ends;
    uint64_t hashes;
    uint64_t equalSigns;
};
constexpr size_t kConfigMarkWindow = 64;
inline ConfigMarkBits ConfigMarkWindow(const char* text, size_t count);

// For a line whose marks nobody has looked for.
constexpr size_t kConfigUnmarked = SIZE_MAX;

// One line of a buffer, as ConfigNextLine finds it.
struct ConfigTextLine {
    const char* text;
    size_t length;         // characters before the line end
    bool endsWithLineEnd;  // false only for a last line without one
    // The line's first "#" and first "=" (length for none), as the splitter
    // found them while it looked for the line's end; kConfigUnmarked when it
    // did not (the classifier then looks itself).
    size_t hash = kConfigUnmarked;
    size_t equals = kConfigUnmarked;
};

// Classifies the length characters of one line (its line end excluded; no
// zero byte within them), with the marks the splitter found or none
// (kConfigUnmarked). False when the line is dropped (it is empty).
// A line that ConfigLineIsLong calls long is a LongLine whatever it holds.
// (A host's line that no splitter found: config_line_view_alone.h.)
inline bool ConfigClassifyTextLine(const ConfigTextLine& line, ConfigLineView* view);

// Splits a buffer into lines at CR LF, LF or CR: the line that starts at
// *position (with its marks), and *position moved past its line end. False
// at the end of the buffer.
bool ConfigNextLine(const char* bytes, size_t size, size_t* position, ConfigTextLine* line);

// The text of a span of a line.
inline const char* ConfigSpanText(const char* line, ConfigSpan span) {
    return line + span.offset;
}

// The classifier and the search for the marks, inline.
#include "config/config_line_view_classify.h"
