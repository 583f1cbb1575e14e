// The configuration document: a settings file held in memory as a chain of
// lines in file order, handed around as a pointer to its first line (the
// format of each line: config_line.h).
//
// The document is the straightforward reading of the format: every line
// kept, keys found by walking the chain. The module itself loads and saves
// by scanning (config_line_reader.h, config_line_writer.h) and does not ship
// this; the tests and the fuzzer check the scanning load and save against
// it, and qvcfg reads single lines with ConfigLineFromText.
#pragma once

#include "config/config_input_stream.h"
#include "config/config_line.h"
#include "config/config_line_reader.h"
#include "config/config_line_writer.h"

#include <cstddef>
#include <cstdint>

// A document is its first line.
using ConfigDocument = ConfigLine;

// Reads the file at path. A missing, unreadable or empty file gives the fresh
// document, one raw line "# config file". Only when even that line cannot be
// allocated is the result null. status (optional) tells which case it was,
// so that a save never writes over a file that it could not read whole.
ConfigDocument* ConfigDocumentRead(const char* path, ConfigReadStatus* status = nullptr);

// The fresh document, one raw line "# config file"; null without memory.
ConfigDocument* ConfigDocumentNew();

// Writes the document over the file at path (aligned: keys padded to 31
// characters before " = "; plain: "key=value") and releases the document in
// every case. The old file is replaced in one step or not at all. Returns 0
// when the new file is in place, 1 otherwise.
int ConfigDocumentWrite(ConfigDocument* document, const char* path, int aligned);

// The bytes that ConfigDocumentWrite puts into the file. Returns a heap block
// (ConfigHeapFree) and its size, or null without memory.
char* ConfigDocumentSerialize(const ConfigDocument* document, int aligned, size_t* size);

void ConfigDocumentFree(ConfigDocument* document);

// The value text of the first line, in file order, that lies in any
// occurrence of the section and has the key; null when there is none. The
// text belongs to the document and changes with a later ConfigDocumentSet of
// the same key. Section and key compare ignoring the case of A to Z.
const char* ConfigDocumentFind(ConfigDocument* document, const char* section, const char* key);

// Sets the value text of the key in the first occurrence of the section,
// adding the key at the end of that occurrence, or the section and the key at
// the end of the document. Returns 0 when set; 1, with the document
// unchanged, for a null argument, a text longer than 511 characters, or when
// memory for a new line cannot be had.
int ConfigDocumentSet(ConfigDocument* document, const char* section, const char* key, const char* value);

// Line constructors. Texts longer than 511 characters are cut to 511 (the
// reader never passes such texts; it carries long lines whole). A null or
// empty comment leaves the comment empty. Null when memory cannot be had.
ConfigLine* NewRawLine(const char* text);
ConfigLine* NewSectionLine(const char* name, const char* comment);
ConfigLine* NewKeyLine(const char* key, const char* value, const char* comment);
// Gives an existing line a new value text (cut to 511 characters); from then
// on the line is written from its fields. A value text handed out before
// stays valid while the document lives. Returns 0, or 1 with the line
// unchanged when memory for a longer text cannot be had.
int ConfigLineSetValue(ConfigLine* line, const char* value);
// A long line; takes ownership of text, a ConfigHeapAlloc block (released
// at once when the line cannot be had).
ConfigLine* NewLongLine(char* text, size_t length);
// The line as ConfigReadLine read it, its texts copied once; a long line
// takes ownership of read's longText.
ConfigLine* NewLineFromRead(const ConfigReadText& read);

// The lines of a document being read, placed one after another in blocks
// of 32 KiB instead of a heap block each: a document of many lines costs a
// few allocations. A long line's text stays a block of its own.
struct ConfigLineBlocks {
    ConfigRetainedBlock* newest = nullptr;
    char* cursor = nullptr; // where the next line goes in the newest block
    size_t left = 0;        // bytes free there
};
// The line as ConfigReadLine read it, placed in the blocks; null without
// memory. A long line takes ownership of read's longText, as
// NewLineFromRead does.
ConfigLine* ConfigLineBlocksAdd(ConfigLineBlocks* blocks, const ConfigReadText& read);
// Hands the blocks to the document, which releases them (after its lines)
// in ConfigDocumentFree. Every line placed in them must be one of the
// document's.
void ConfigLineBlocksGive(ConfigLineBlocks* blocks, ConfigDocument* document);

// Keeps a heap block (ConfigHeapAlloc) alive for as long as the document
// lives; it is released with the document. Returns 0, or 1 without memory
// (the block is then released at once).
int ConfigDocumentRetain(ConfigDocument* document, void* block);

// Classifies the text of one line as the reader does (length bytes; a line
// end at its end is optional): a header, key, raw or, when the line with its
// line end is longer than 511 characters, long line. Null when the reader
// drops such a line, or without memory. Release it with ConfigDocumentFree.
ConfigLine* ConfigLineFromText(const char* text, size_t length);

// Reads a whole document from a stream (ConfigDocumentRead uses it).
ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status);
