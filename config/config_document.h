// The configuration document: a settings file held in memory as a chain of
// lines in file order, handed around as a pointer to its first line.
//
// File format, line by line (each line is classified on its own):
//   [name] #comment      a section header; "[" must be the first character
//   key = value #comment a key line; the key is the first word before "="
//   #text or =text       a raw line, carried as text
// Empty lines are dropped. Lines end at CR LF, LF or CR when read and are
// written with CR LF. A line longer than the 511 characters that a line
// field holds (line end included) is carried whole as a long line: it is
// written back unchanged and never taken for a header or a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum ConfigLineKind : int32_t {
    RawLine = -1,
    SectionLine = 0,
    KeyLine = 1,
    LongLine = 2, // a line too long for the fields; its text is in longText
};

constexpr size_t kConfigTextCapacity = 512; // characters, terminator included

struct ConfigIndex;

struct ConfigLine {
    int32_t kind;
    char name[kConfigTextCapacity];    // section name, key, or a raw line's text
    char value[kConfigTextCapacity];   // a key line's value text
    char comment[kConfigTextCapacity]; // the text after "#", without it
    ConfigLine* next;
    char* longText;     // LongLine only: the line without its line end
    size_t longLength;  // LongLine only: bytes in longText (it may hold zeros)
    ConfigIndex* index; // first line only: lookup index of one section
};

// A document is its first line.
using ConfigDocument = ConfigLine;

enum ConfigReadStatus {
    ConfigReadOk = 0,
    ConfigReadMissing = 1,  // no such file: the fresh document stands for it
    ConfigReadFailed = 2,   // the file exists but could not be read
    ConfigReadNoMemory = 3, // lines could not be allocated
};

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

// A growing block of file bytes (ConfigHeap memory). failed is set, and
// later appends do nothing, once memory could not be had.
struct ConfigTextBuffer {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;
};
void ConfigTextBufferFree(ConfigTextBuffer* buffer);
void ConfigTextBufferAppend(ConfigTextBuffer* buffer, const char* bytes, size_t size);

// Appends a line in its written form with its CR LF, as ConfigDocumentWrite
// writes it; with value non-null, a key line is written with that value in
// place of its own.
void ConfigTextBufferAppendLine(ConfigTextBuffer* buffer, const ConfigLine* line, int aligned, const char* value);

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

// The same lookups by walking the chain from its first line, without the
// index. ConfigDocumentFind and ConfigDocumentSet fall back on them when the
// index cannot be built; tests and the fuzzer compare the two.
const char* ConfigDocumentFindByWalk(ConfigDocument* document, const char* section, const char* key);
int ConfigDocumentSetByWalk(ConfigDocument* document, const char* section, const char* key, const char* value);

// Line constructors. Texts longer than 511 characters are cut to 511 (the
// reader never passes such texts; it carries long lines whole). A null or
// empty comment leaves the comment empty. Null when memory cannot be had.
ConfigLine* NewRawLine(const char* text);
ConfigLine* NewSectionLine(const char* name, const char* comment);
ConfigLine* NewKeyLine(const char* key, const char* value, const char* comment);
// A long line; takes ownership of text, a ConfigHeapAlloc block.
ConfigLine* NewLongLine(char* text, size_t length);

// Keeps a heap block (ConfigHeapAlloc) alive for as long as the document
// lives; it is released with the document. Returns 0, or 1 without memory
// (the block is then released at once).
int ConfigDocumentRetain(ConfigDocument* document, void* block);

// ---- Reading lines -------------------------------------------------------

// An input stream that hands CR LF on as a single LF, as a text-mode stream
// does, on every platform alike. Reads the file in large blocks.
struct ConfigInputStream;

ConfigInputStream* ConfigInputStreamOpen(const char* path, ConfigReadStatus* status);
// A stream over bytes in memory (the bytes must outlive the stream).
ConfigInputStream* ConfigInputStreamFromMemory(const char* data, size_t size);
void ConfigInputStreamClose(ConfigInputStream* stream);
// The next character as an unsigned byte, or EOF.
int ConfigInputStreamGet(ConfigInputStream* stream);
int ConfigInputStreamPeek(ConfigInputStream* stream);
// Up to capacity bytes exactly as the file holds them (no line-end
// translation); 0 at the end of the file.
size_t ConfigInputStreamReadRaw(ConfigInputStream* stream, char* buffer, size_t capacity);
// Whether a read error (other than the end of the file) stopped the stream.
bool ConfigInputStreamFailed(const ConfigInputStream* stream);

// Reads characters into buffer until a line end (LF or CR, stored) or the end
// of the file, or until capacity - 1 characters are stored; terminates the
// text. Returns null when the file ended before any character, else buffer.
char* ReadTextLine(char* buffer, int capacity, ConfigInputStream* stream);
// The same, also telling how many characters were stored (a line may hold
// zero bytes, so the text's length does not tell).
char* ReadTextLineCounted(char* buffer, int capacity, ConfigInputStream* stream, int* stored);

// Classifies the text of one line as the reader does (length bytes; a line
// end at its end is optional): a header, key, raw or, when the line with its
// line end is longer than 511 characters, long line. Null when the reader
// drops such a line, or without memory. Release it with ConfigDocumentFree.
ConfigLine* ConfigLineFromText(const char* text, size_t length);

// Reads a stream line by line as ConfigDocumentRead does, but keeps no line:
// each line that a document would hold is handed to visit, in file order,
// in a line object that is reused for the next (a long line carries only its
// length, longText is null). With keepLongText, a long line carries its text
// during its visit (and the scan reports ConfigReadNoMemory when it cannot).
// Returns how the reading went.
using ConfigLineVisitor = void (*)(const ConfigLine* line, void* context);
ConfigReadStatus ConfigScanStream(ConfigInputStream* stream, ConfigLineVisitor visit, void* context,
                                  bool keepLongText = false);

// Reads the whole file into memory (ConfigHeapFree the bytes).
ConfigReadStatus ConfigReadFileBytes(const char* path, char** bytes, size_t* size);

// Reads a whole document from a stream (ConfigDocumentRead uses it).
ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status);
