// Reading a settings file into a document: every line kept, in file order.
#include "document/config_document.h"

ConfigLine* ConfigLineFromText(const char* text, size_t length) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(text, length);
    ConfigLine* line = stream ? NewRawLine("") : nullptr;
    if (line && ConfigReadLine(stream, line, true) != ConfigLineKept) {
        ConfigDocumentFree(line);
        line = nullptr;
    }
    ConfigInputStreamClose(stream);
    return line;
}

ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status) {
    ConfigLine* first = nullptr;
    ConfigLine* last = nullptr;
    ConfigLine* spare = nullptr; // a line allocated for a line that was dropped
    *status = ConfigReadOk;
    for (;;) {
        ConfigLine* line = spare ? spare : NewRawLine("");
        spare = nullptr;
        ConfigLineOutcome outcome = line ? ConfigReadLine(stream, line, true) : ConfigLineNoMemory;
        if (outcome == ConfigLineNoMemory) {
            // A partial document must never be written back over the file.
            ConfigDocumentFree(line);
            ConfigDocumentFree(first);
            *status = ConfigReadNoMemory;
            return ConfigDocumentNew();
        }
        if (outcome != ConfigLineKept) {
            if (outcome == ConfigLineAtEnd) {
                ConfigDocumentFree(line);
                break;
            }
            spare = line;
            continue;
        }
        if (last)
            last->next = line;
        else
            first = line;
        last = line;
    }
    if (ConfigInputStreamStatus(stream) != ConfigReadOk) {
        ConfigDocumentFree(first);
        *status = ConfigInputStreamStatus(stream);
        return ConfigDocumentNew();
    }
    return first ? first : ConfigDocumentNew();
}

ConfigDocument* ConfigDocumentRead(const char* path, ConfigReadStatus* status) {
    ConfigReadStatus ignored;
    if (!status)
        status = &ignored;
    ConfigInputStream* stream = ConfigInputStreamOpen(path, status);
    if (!stream)
        return ConfigDocumentNew();
    ConfigDocument* document = ConfigDocumentReadStream(stream, status);
    ConfigInputStreamClose(stream);
    return document;
}

