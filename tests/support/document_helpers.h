// Building documents from text and describing them, for the engine's tests.
#pragma once

#include "document/config_document.h"

#include <memory>
#include <string>

struct DocumentDeleter {
    void operator()(ConfigDocument* d) const { ConfigDocumentFree(d); }
};
using DocumentPtr = std::unique_ptr<ConfigDocument, DocumentDeleter>;

// Reads a document from the bytes of a file.
DocumentPtr DocumentFromBytes(const std::string& bytes, ConfigReadStatus* status = nullptr);

// One line per document line: kind|name|value|comment.
std::string Describe(const ConfigDocument* document);

// The bytes that writing the document would put into its file.
std::string Serialize(const ConfigDocument* document, bool aligned = true);

size_t LineCount(const ConfigDocument* document);

// The settings file of the format's worked example: eight lines, the sixth
// of them empty.
extern const char kWorkedExampleFile[];
