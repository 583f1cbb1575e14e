// Reads a document from arbitrary bytes, finds and sets keys, writes it back
// and reads the result again, checking what the format guarantees.
#include "config/config_document.h"
#include "config/config_heap.h"
#include "settings/settings_pass.h"
#include "settings/settings_save.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

std::string Serialize(const ConfigDocument* document) {
    size_t size = 0;
    char* bytes = ConfigDocumentSerialize(document, 1, &size);
    std::string out(bytes ? bytes : "", bytes ? size : 0);
    ConfigHeapFree(bytes);
    return out;
}

bool KeyBeginsWithBracket(const ConfigDocument* document) {
    for (const ConfigLine* line = document; line; line = line->next)
        if (line->kind == KeyLine && line->name[0] == '[')
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    ConfigDocument* document = Read(bytes, size);
    Check(document != nullptr, "a document");
    CheckLines(document);

    // What the reader built survives a write and a second read: the second
    // writing is the same as the first, unless a key begins with "[" (it
    // reads back as a header) or a line held a zero byte (the text ends there).
    std::string first = Serialize(document);
    if (!KeyBeginsWithBracket(document) && std::memchr(data, 0, size) == nullptr) {
        ConfigDocument* reread = Read(first.data(), first.size());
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

        // Likewise the save: two scans of the old bytes write what setting
        // every key in the document writes. (The record: whatever the load
        // gave, over a pattern.)
        ConfigTextBuffer out;
        int built = SaveSettingsToBuffer(bytes, size, scanned, &out);
        ConfigDocument* copy = Read(bytes, size);
        int set = SaveSettingsThroughDocument(copy, scanned);
        Check(built == 0 && set == 0, "a save of table values always succeeds");
        Check(std::string(out.data ? out.data : "", out.size) == Serialize(copy),
              "the scanning save writes what the document writes");
        ConfigDocumentFree(copy);
        ConfigTextBufferFree(&out);
    }

    // Look up and set the names the document itself holds, plus a few others;
    // the index must answer what the walk answers.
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
        Check(ConfigDocumentFind(document, section.c_str(), key.c_str()) ==
                  ConfigDocumentFindByWalk(document, section.c_str(), key.c_str()),
              "index and walk agree");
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
    std::string written = Serialize(document);
    ConfigDocumentFree(document);
    ConfigDocument* again = Read(written.data(), written.size());
    CheckLines(again);
    ConfigDocumentFree(again);
    return 0;
}
