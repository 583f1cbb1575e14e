// One line of a document read as the module reads it (its own line reader),
// with where the key, the "=" and the value stand in the line's bytes, so
// that diagnostics, completion and hover can point at them.
#pragma once

#include "qvcfg/lsp/lsp_document.h"

#include <string>

struct LspLineParts {
    enum Kind { Dropped, Header, Key, Raw, Long } kind = Dropped;
    std::string name;  // the section's name or the key, as the reader takes it
    std::string value; // a key line's value text
    // Byte offsets in the line's text (without its line end).
    size_t nameBegin = 0, nameEnd = 0;
    bool hasEquals = false;
    size_t equals = 0;
    size_t valueBegin = 0, valueEnd = 0; // after the "=" and its blanks when there is no value
};

LspLineParts ReadLineParts(const LspDocument& document, size_t line);

// Whether the line lies in a [ZOD IZE Settings] section: the nearest header
// above it names that section (ignoring case, as the module does).
bool LineInSettingsSection(const LspDocument& document, size_t line);
