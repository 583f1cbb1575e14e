// Writing a line in its written form into the new content of a file.
#pragma once

#include "config/config_line.h"
#include "config/config_line_view.h"
#include "config/config_text_buffer.h"

// A piece of text and its length (it need not be terminated).
struct ConfigText {
    const char* text;
    size_t length;
};

// A line as the writer takes it, wherever its pieces lie: in a line
// object's fields, or in the bytes of the file it was read from.
struct ConfigLinePieces {
    int32_t kind;
    ConfigText name;
    ConfigText value;
    ConfigText comment;
    ConfigText source;   // the line as read, without its line end; empty for a line made or set since
    ConfigText longText; // LongLine only: its whole text
};

// The pieces of a line that lies in the bytes (length characters at text,
// as ConfigClassifyLine saw it).
ConfigLinePieces ConfigLinePiecesOfView(const char* text, size_t length, const ConfigLineView& view);

// Whether a line that no one set is written exactly as it was read (its
// text; a header's empty line and every line's CR LF aside): true for every
// line a save wrote before.
bool ConfigLineWritesAsRead(const ConfigLinePieces& line, int aligned);

// The same for a line as the splitter found it, with its marks, decided from
// the marks and the line's first characters without classifying it, where
// they settle it: true for a long line, a raw line, and a key line whose
// pieces lie where the aligned form puts them (a key of at most 31
// characters), each of which ConfigLineWritesAsRead (aligned) calls written
// as read too. False where they do not settle it (a header among them, whose
// empty line before it counts too): the line's classified pieces decide.
bool ConfigTextLineWritesAsRead(const ConfigTextLine& line);

// Appends a line in its written form with its CR LF; with value non-null, a
// key line is written with that value in place of its own.
void ConfigTextBufferAppendPieces(ConfigTextBuffer* buffer, const ConfigLinePieces& line, int aligned,
                                  const ConfigText* value);
