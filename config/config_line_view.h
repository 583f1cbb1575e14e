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

// The kind of a line of length characters (at least one) by the rules of
// config_line_view_classify.h, which only its length and its first two characters
// decide: a long line, a section header ("[" and then anything but "]"), a
// raw line ("#" or "=" first), else a key line. The classifier decides by
// this; a quick look at a line's written form (config_line_writer.h) too.
inline int32_t ConfigLineKindOf(const char* text, size_t length, bool endsWithLineEnd) {
    if (ConfigLineIsLong(length, endsWithLineEnd))
        return LongLine;
    char first = text[0];
    if (first == '[' && length > 1 && text[1] != ']')
        return SectionLine;
    if (first == '#' || first == '=')
        return RawLine;
    return KeyLine;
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

// Of the 32 characters from text: bit i is set in atMostBlank when
// character i is at most " " (white space and the other control
// characters), in blanks when it is " ". For a quick look at the start of a
// line (config_line_writer.h).
struct ConfigBlankBits {
    uint32_t atMostBlank;
    uint32_t blanks;
};
inline ConfigBlankBits ConfigFindBlanks32(const char* text);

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

// The marks of a buffer 64 characters at a time (ConfigMarkWindow), kept
// from one line to the next by a splitter that moves on through the buffer
// (a stream's block, or a whole file): the window of the characters from at
// to end.
struct ConfigMarkWindows {
    size_t at = 0;
    size_t end = 0;
    ConfigMarkBits bits{0, 0, 0};
};

// The marks of the line that starts at from among the size characters of
// data, as offsets from from (ConfigLineMarks); true when its line end lies
// within them, false when the line runs to the end of data (its marks are
// then those of the characters up to there). The windows are those of the
// same data, moved on as needed (start them empty for new data).
// ConfigFindLineMarks is this search with no windows kept.
inline bool ConfigFindLineInWindows(const char* data, size_t size, size_t from, ConfigMarkWindows* windows,
                                    ConfigLineMarks* marks) {
    size_t hash = kConfigUnmarked, equals = kConfigUnmarked;
    for (size_t at = from; at < size;) {
        if (at < windows->at || at >= windows->end) {
            size_t count = size - at < kConfigMarkWindow ? size - at : kConfigMarkWindow;
            windows->bits = ConfigMarkWindow(data + at, count);
            windows->at = at;
            windows->end = at + count;
        }
        uint64_t fromHere = ~uint64_t{0} << (at - windows->at);
        uint64_t hashes = windows->bits.hashes & fromHere;
        uint64_t equalSigns = windows->bits.equalSigns & fromHere;
        uint64_t ends = windows->bits.ends & fromHere;
        if (hashes != 0 && hash == kConfigUnmarked)
            hash = windows->at + static_cast<size_t>(__builtin_ctzll(hashes));
        if (equalSigns != 0 && equals == kConfigUnmarked)
            equals = windows->at + static_cast<size_t>(__builtin_ctzll(equalSigns));
        if (ends != 0) {
            size_t end = windows->at + static_cast<size_t>(__builtin_ctzll(ends));
            marks->end = end - from;
            marks->hash = (hash < end ? hash : end) - from;
            marks->equals = (equals < end ? equals : end) - from;
            return true;
        }
        at = windows->end;
    }
    marks->end = size - from;
    marks->hash = (hash < size ? hash : size) - from;
    marks->equals = (equals < size ? equals : size) - from;
    return false;
}

// The splitter of a buffer, which keeps the marks from line to line for a
// scan of all its lines (ConfigNextLine finds one line with it).
struct ConfigBufferLines {
    const char* bytes;
    size_t size;
    size_t position = 0;
    ConfigMarkWindows windows;
};
inline bool ConfigBufferNextLine(ConfigBufferLines* lines, ConfigTextLine* line) {
    size_t at = lines->position;
    if (at >= lines->size)
        return false;
    ConfigLineMarks marks;
    bool ended = ConfigFindLineInWindows(lines->bytes, lines->size, at, &lines->windows, &marks);
    size_t end = at + marks.end;
    line->text = lines->bytes + at;
    line->length = marks.end;
    line->endsWithLineEnd = ended;
    line->hash = marks.hash;
    line->equals = marks.equals;
    if (ended)
        end += (lines->bytes[end] == '\r' && end + 1 < lines->size && lines->bytes[end + 1] == '\n') ? 2 : 1;
    lines->position = end;
    return true;
}

// The text of a span of a line.
inline const char* ConfigSpanText(const char* line, ConfigSpan span) {
    return line + span.offset;
}

// The classifier and the search for the marks, inline.
#include "config/config_line_view_classify.h"
