/*
 * Turns file text into an owned document and renders documents as strings that tests can compare.
 * The document pointer is also the first line of a linked list, so a null document describes as an
 * empty string and counts zero lines.
 */
#include "support/document_helpers.h"

#include "config/config_heap.h"

DocumentPtr DocumentFromBytes(const std::string& bytes, ConfigReadStatus* status) {
    ConfigInputStream* stream = ConfigInputStreamFromMemory(bytes.data(), bytes.size());
    // Gives the reader somewhere to write its status when the caller passed null.
    ConfigReadStatus ignored;
    if (!stream) {
        (status ? *status : ignored) = ConfigReadNoMemory;
        return nullptr;
    }
    DocumentPtr document(ConfigDocumentReadStream(stream, status ? status : &ignored));
    ConfigInputStreamClose(stream);
    return document;
}

std::string Describe(const ConfigDocument* document) {
    std::string out;
    for (const ConfigLine* line = document; line; line = line->next) {
        switch (line->kind) {
        case RawLine: out += "raw"; break;
        case SectionLine: out += "section"; break;
        case KeyLine: out += "key"; break;
        // A longLength of 300 prints as "long(300)", so the length shows up in comparisons too.
        case LongLine: out += "long(" + std::to_string(line->longLength) + ")"; break;
        default: out += "?"; break;
        }
        out += std::string("|") + line->name + "|" + line->value + "|" + line->comment + "\n";
    }
    return out;
}

std::string Serialize(const ConfigDocument* document, bool aligned) {
    size_t size = 0;
    char* bytes = ConfigDocumentSerialize(document, aligned ? 1 : 0, &size);
    // Copies by size rather than up to a terminator, before the buffer is freed; a null result
    // becomes an empty string.
    std::string out(bytes ? bytes : "", bytes ? size : 0);
    ConfigHeapFree(bytes);
    return out;
}

size_t LineCount(const ConfigDocument* document) {
    size_t n = 0;
    for (; document; document = document->next)
        ++n;
    return n;
}

const char kWorkedExampleFile[] =
    "# encoder settings for the archive\n"
    "[ZOD IZE Settings] # tuned by hand\n"
    "profile_id=77 # main profile\n"
    "Level_ID = 40\n"
    "num_threads\n"
    "\n"
    "[Output]\n"
    "name = clip\n";
