// Reads a document from arbitrary bytes, finds and sets keys, writes it back
// and reads the result again, checking what the format guarantees.
#include "document/config_document.h"
#include "config/config_file_bytes.h"
#include "config/config_heap.h"
#include "config/config_line_writer.h"
#include "config/config_text_buffer_reserve.h"
#include "document/settings_document_pass.h"
#include "config/value_types.h"
#include "settings/settings_key_table.h"
#include "settings/settings_pass.h"
#include "settings/settings_save.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

bool HasWhiteSpace(const char* text) {
    for (; *text; ++text)
        if (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            return true;
    return false;
}

ConfigDocument* Read(const char* data, size_t size) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(data, size);
    ConfigReadStatus status;
    ConfigDocument* document = ConfigDocumentReadStream(stream, &status);
    ConfigInputStreamClose(stream);
    return document;
}

// What the reader promises of every line it builds.
void CheckLines(const ConfigDocument* document) {
    for (const ConfigLine* line = document; line; line = line->next) {
        Check(!std::strpbrk(line->name, "\r\n") && !std::strpbrk(line->value, "\r\n") &&
                  !std::strpbrk(line->comment, "\r\n"),
              "no text holds a line end");
        switch (line->kind) {
        case KeyLine:
            Check(!HasWhiteSpace(line->name), "a key has no white space");
            Check(!std::strchr(line->value, '#'), "a value holds no #");
            Check(!line->value[0] || (line->value[0] != ' ' && line->value[std::strlen(line->value) - 1] != ' '),
                  "a value neither begins nor ends with a blank");
            break;
        case SectionLine:
            Check(line->name[0] && !std::strchr(line->name, ']'), "a section name is not empty and holds no ]");
            break;
        case RawLine:
            Check(line->name[0] == '#' || line->name[0] == '=', "a raw line begins with # or =");
            break;
        case LongLine:
            Check(line->longLength >= 511, "a long line did not fit a field");
            break;
        default:
            Check(false, "a known kind");
        }
    }
}

bool SameText(const char* a, size_t aLength, const char* b, size_t bLength) {
    return aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength) == 0);
}

// Whether two documents hold the same lines, piece by piece: then they also
// write the same bytes (a line is written from its pieces alone).
bool SameLines(const ConfigLine* a, const ConfigLine* b) {
    for (; a && b; a = a->next, b = b->next)
        if (a->kind != b->kind || !SameText(a->name, a->nameLength, b->name, b->nameLength) ||
            !SameText(a->value, a->valueLength, b->value, b->valueLength) ||
            !SameText(a->comment, a->commentLength, b->comment, b->commentLength) ||
            !SameText(a->source, a->sourceLength, b->source, b->sourceLength) ||
            !SameText(a->longText, a->longLength, b->longText, b->longLength))
            return false;
    return !a && !b;
}

// Written bytes, held where the writer built them (a heap block) instead of
// copied: inputs run to 200,000 bytes, and each is written several times.
struct Written {
    char* data = nullptr;
    size_t size = 0;

    Written() = default;
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    Written(Written&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr; }
    ~Written() { ConfigHeapFree(data); }
    bool operator==(const Written& other) const { return SameText(data, size, other.data, other.size); }
};

Written Serialize(const ConfigDocument* document) {
    Written out;
    out.data = ConfigDocumentSerialize(document, 1, &out.size);
    Check(out.data != nullptr, "a document is written");
    return out;
}

// A save's new content, built in one block: room for every line padded to
// the aligned form, and for the keys a save adds.
Written SaveToBuffer(const char* bytes, size_t size, const unsigned char* record, int* result) {
    ConfigTextBuffer out;
    ConfigTextBufferReserve(&out, 2 * size + 16384);
    *result = SaveSettingsToBuffer(bytes, size, record, &out);
    Written saved;
    saved.data = out.data;
    saved.size = out.size;
    return saved;
}

Written SaveToString(const Written& bytes, const unsigned char* record) {
    int result = 1;
    Written saved = SaveToBuffer(bytes.data, bytes.size, record, &result);
    Check(result == 0, "a save of table values succeeds");
    return saved;
}

// Whether two records hold the same value in every field of the key table:
// a save reads nothing else of a record, so it writes the same bytes for
// both.
bool SameFields(const unsigned char* a, const unsigned char* b) {
    for (const SettingsKeyRow& row : SettingsKeyTable) {
        size_t size = FindValueType(row.typeName).width * static_cast<size_t>(row.elementCount);
        if (std::memcmp(a + row.offset, b + row.offset, size) != 0)
            return false;
    }
    return true;
}

// Whether a save writes over these bytes (they are text this format carries).
bool SavesOver(const char* bytes, size_t size) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes, size);
    bool carried = ConfigInputStreamStatus(stream) == ConfigReadOk;
    ConfigInputStreamClose(stream);
    return carried;
}

// The file the reader reads an input from: in a folder made for this input
// alone (mkdtemp, mode 0700, so no one else can plant a name in it) and
// removed with it, in memory where the system has one (/dev/shm), so that
// no input costs a disk write and its flush.
struct InputFile {
    std::string folder;
    std::string path;
};

InputFile WriteInputFile(const char* bytes, size_t size) {
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        return access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string(tmp && *tmp ? tmp : "/tmp");
    }();
    std::string folder = base + "/qv_document_fuzzer.XXXXXX";
    Check(mkdtemp(&folder[0]) != nullptr, "a folder of the harness's own for the input");
    InputFile file{folder, folder + "/input.cfg"};
    int fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    Check(fd >= 0, "the input file is made");
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        Check(n > 0, "the input file is written");
        done += static_cast<size_t>(n);
    }
    Check(close(fd) == 0, "the input file is closed");
    return file;
}

void RemoveInputFile(const InputFile& file) {
    Check(unlink(file.path.c_str()) == 0 && rmdir(file.folder.c_str()) == 0, "the input file is removed");
}

// The input read twice, from memory and from its file (the checks below go
// on with both, so that no input is read more often than it must be).
struct Readings {
    ConfigDocument* fromMemory;
    ConfigDocument* fromFile;
    Written written; // what writing either gives
};

// The same bytes read from a file, in the blocks a file is read in, give the
// same lines as from memory, piece by piece (so they write the same bytes):
// a line or a CR LF split across two blocks reads as if whole.
Readings CheckFileReading(const char* bytes, size_t size) {
    const InputFile input = WriteInputFile(bytes, size);
    const std::string& path = input.path;
    ConfigReadStatus fromFile = ConfigReadOk, fromMemory = ConfigReadOk;
    ConfigDocument* filed = ConfigDocumentRead(path.c_str(), &fromFile);
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes, size);
    ConfigDocument* inMemory = ConfigDocumentReadStream(stream, &fromMemory);
    ConfigInputStreamClose(stream);
    Check(inMemory != nullptr && filed != nullptr, "a document");
    Check(fromFile == fromMemory && SameLines(filed, inMemory), "a file reads as the same lines as its bytes in memory");
    Written written = Serialize(inMemory);

    char* whole = nullptr;
    size_t wholeSize = 0;
    ConfigReadStatus status = ConfigReadFileBytes(path.c_str(), &whole, &wholeSize);
    Check(status == fromMemory && (status != ConfigReadOk || (wholeSize == size && (size == 0 || std::memcmp(whole, bytes, size) == 0))),
          "a save reads the file's bytes exactly, or refuses them");
    ConfigHeapFree(whole);
    RemoveInputFile(input);
    return Readings{inMemory, filed, std::move(written)};
}

// The save's splitter, which keeps the marks from line to line, finds the
// lines and marks that ConfigNextLine, looking afresh at each line, finds;
// and the save's quick look at a line's written form says yes only where the
// classified pieces do.
void CheckSaveLines(const char* bytes, size_t size) {
    ConfigBufferLines lines{bytes, size, 0, ConfigMarkWindows{}};
    size_t position = 0;
    ConfigTextLine expected, found;
    for (;;) {
        bool more = ConfigNextLine(bytes, size, &position, &expected);
        Check(ConfigBufferNextLine(&lines, &found) == more, "the save's splitter finds as many lines");
        if (!more)
            return;
        Check(found.text == expected.text && found.length == expected.length &&
                  found.endsWithLineEnd == expected.endsWithLineEnd && found.hash == expected.hash &&
                  found.equals == expected.equals && lines.position == position,
              "the save's splitter finds the same line and marks");
        if (ConfigTextLineWritesAsRead(found)) {
            ConfigLineView view;
            Check(ConfigClassifyTextLine(found, &view) &&
                      ConfigLineWritesAsRead(ConfigLinePiecesOfView(found.text, found.length, view), 1),
                  "a line the marks call written as read is written as read");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    Readings readings = CheckFileReading(bytes, size);
    ConfigDocument* document = readings.fromMemory;
    CheckLines(document);
    CheckSaveLines(bytes, size);

    // What the reader built survives a write and a second read: the second
    // writing is the same as the first.
    const Written& first = readings.written;
    {
        ConfigDocument* reread = Read(first.data, first.size);
        Check(Serialize(reread) == first, "writing what was read back gives the same bytes");
        ConfigDocumentFree(reread);
    }

    // The load pass scans the file once; it must store what looking up every
    // key in the document stores, byte for byte, with the same result.
    {
        unsigned char scanned[8192], walked[8192];
        std::memset(scanned, 0x5A, sizeof scanned);
        std::memset(walked, 0x5A, sizeof walked);
        ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes, size);
        int scanResult = LoadSettingsFromStream(stream, scanned);
        ConfigInputStreamClose(stream);
        int walkResult = LoadSettingsFromDocument(document, walked);
        Check(scanResult == walkResult && std::memcmp(scanned, walked, sizeof scanned) == 0,
              "the scanning load stores what the document lookups store");

        // Likewise the save: one scan of the old bytes writes what setting
        // every key in the document writes. (The record: whatever the load
        // gave, over a pattern.)
        int built = 1;
        Written saved = SaveToBuffer(bytes, size, scanned, &built);
        ConfigDocument* copy = readings.fromFile; // the same lines, read from the file
        int set = SaveSettingsThroughDocument(copy, scanned);
        // A save refuses bytes that the format cannot carry (UTF-16, a zero
        // byte); it builds the new content of any other file.
        bool carried = SavesOver(bytes, size);
        Check(built == (carried ? 0 : 1) && set == 0, "a save of table values succeeds unless it refuses the file");
        Check(!carried || saved == Serialize(copy), "the scanning save writes what the document writes");

        // What a save writes reads back: every key is found with the value
        // just written (saving what was loaded gives the same bytes), and a
        // second save of the same record gives the same bytes. A file the
        // format cannot carry is never saved over, so there is nothing to
        // read back.
        if (carried) {
            unsigned char back[8192];
            std::memset(back, 0xA5, sizeof back);
            ConfigInputStream* savedStream = ConfigInputStreamFromMemory(saved.data, saved.size);
            Check(LoadSettingsFromStream(savedStream, back) == 0, "a load finds every key a save wrote");
            ConfigInputStreamClose(savedStream);
            Check(SaveToString(saved, back) == saved, "saving what was loaded back writes the same bytes");
            // When the load gave back every field of the record, that save was
            // also the second save of the record.
            Check(SameFields(back, scanned) || SaveToString(saved, scanned) == saved,
                  "a second save of the record writes the same bytes");
        }
        ConfigDocumentFree(copy);
    }

    // Look up and set the names the document itself holds, plus a few others.
    const char* sections[] = {"ZOD IZE Settings", "S", ""};
    std::string section = sections[size % 3];
    for (const ConfigLine* line = document; line; line = line->next)
        if (line->kind == SectionLine && (size & 4)) {
            section = line->name;
            break;
        }
    int n = 0;
    for (ConfigLine* line = document; line && n < 40; line = line->next, ++n) {
        std::string key = line->name;
        std::string value = std::to_string(n) + (line->value[0] ? " was " : "") + line->value;
        if (value.size() > 511)
            value.resize(511);
        if (n % 3 == 0)
            key += "_new";
        if (ConfigDocumentSet(document, section.c_str(), key.c_str(), value.c_str()) == 0) {
            const char* found = ConfigDocumentFind(document, section.c_str(), key.c_str());
            Check(found && value == found, "a find after a set returns the text just set");
        }
    }

    // Written with the new values and read again, the lines keep the
    // reader's guarantees (every key without white space, ...).
    Written written = Serialize(document);
    ConfigDocumentFree(document);
    ConfigDocument* again = Read(written.data, written.size);
    CheckLines(again);
    ConfigDocumentFree(again);
    return 0;
}
