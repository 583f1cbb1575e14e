// One line of a settings file, as the reader classifies it.
//
// File format, line by line (each line is classified on its own):
//   [name] #comment      a section header; "[" must be the first character
//   key = value #comment a key line; the key is the first word before "="
//   #text or =text       a raw line, carried as text
// Empty lines are dropped. Lines end at CR LF, LF or CR when read and are
// written with CR LF. A line longer than the 511 characters that a line
// field holds (line end included) is carried whole as a long line: it is
// written back unchanged and never taken for a header or a key.
//
// A line is written back from its fields (aligned or plain) when that keeps
// all of its text; otherwise, unless a save set its value, it is written as
// it was read. Every written line fits the line buffer, so that the next
// reading takes it as the same line. Files in UTF-16 or holding a zero byte
// are not read at all (ConfigReadUnsupported).
#pragma once

#include <cstddef>
#include <cstdint>

enum ConfigLineKind : int32_t {
    RawLine = -1,
    SectionLine = 0,
    KeyLine = 1,
    LongLine = 2, // a line too long for the fields; its text is in longText
};

constexpr size_t kConfigTextCapacity = 512; // characters, terminator included
// The longest line text (without its line end) that a reading takes whole:
// with its line end it fills the 511 characters of the line buffer.
constexpr size_t kConfigLongestLine = kConfigTextCapacity - 2;

struct ConfigRetainedBlock;
struct ConfigLineValueBlock;

// A line of the document. Its texts are held once, in one block with the
// line and allocated to size: the line as read, then its name, value and
// comment, each terminated. A value set later goes to a block of its own.
struct ConfigLine {
    int32_t kind;
    // Nonzero for a line that lies in one of its document's blocks of lines
    // (a document read from a stream), which are released whole with it.
    int32_t inBlock;
    const char* name;    // section name, key, or a raw line's text
    size_t nameLength;
    char* value;         // a key line's value text
    size_t valueLength;
    size_t valueCapacity; // characters value holds, terminator included
    const char* comment; // the text after "#", without it
    size_t commentLength;
    ConfigLine* next;
    // The line as the file holds it, without its line end; sourceLength is 0
    // for a line the program made or whose value was set since, which are
    // always written from their fields.
    const char* source;
    size_t sourceLength;
    char* longText;     // LongLine only: the line without its line end
    size_t longLength; // LongLine only: bytes in longText (it may hold zeros)
    ConfigRetainedBlock* retained; // first line only: blocks released with the document
    // Values set since the line was made, newest first; released with the
    // line, so that a value text handed out stays valid while the document
    // lives.
    ConfigLineValueBlock* values;
};
