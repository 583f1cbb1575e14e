// Reading a settings file into a document: every line kept, in file order.
#include "document/config_document.h"

namespace {

// The next kept line of the stream as a document line: null at the end
// (outcome ConfigLineAtEnd) or without memory (ConfigLineNoMemory).
ConfigLine* ReadNextLine(ConfigInputStream* stream, ConfigReadText* read, ConfigLineBlocks* blocks,
                         ConfigLineOutcome* outcome) {
    do
        *outcome = ConfigReadLine(stream, read, true);
    while (*outcome == ConfigLineDropped);
    if (*outcome != ConfigLineKept)
        return nullptr;
    ConfigLine* line = ConfigLineBlocksAdd(blocks, *read);
    if (!line)
        *outcome = ConfigLineNoMemory;
    return line;
}

} // namespace

ConfigLine* ConfigLineFromText(const char* text, size_t length) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(text, length);
    if (!stream)
        return nullptr;
    ConfigReadText read;
    ConfigLine* line = nullptr;
    ConfigLineOutcome outcome = ConfigReadLine(stream, &read, true);
    if (outcome == ConfigLineKept)
        line = NewLineFromRead(read);
    ConfigInputStreamClose(stream);
    return line;
}

ConfigDocument* ConfigDocumentReadStream(ConfigInputStream* stream, ConfigReadStatus* status) {
    ConfigLine* first = nullptr;
    ConfigLine* last = nullptr;
    ConfigReadText read; // one buffer for every line: each line's texts are copied out of it once
    // The lines go into blocks that the first line holds once the document
    // is whole (or is released): a block is only made for a line, so there
    // is a first line whenever there is a block.
    ConfigLineBlocks blocks;
    *status = ConfigReadOk;
    for (;;) {
        ConfigLineOutcome outcome;
        ConfigLine* line = ReadNextLine(stream, &read, &blocks, &outcome);
        if (outcome == ConfigLineNoMemory || outcome == ConfigLineAtEnd) {
            if (first)
                ConfigLineBlocksGive(&blocks, first);
        }
        if (outcome == ConfigLineNoMemory) {
            // A partial document must never be written back over the file.
            ConfigDocumentFree(first);
            *status = ConfigReadNoMemory;
            return ConfigDocumentNew();
        }
        if (outcome == ConfigLineAtEnd)
            break;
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

