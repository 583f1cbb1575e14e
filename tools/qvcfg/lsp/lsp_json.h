// The protocol's JSON objects that the server writes, and the reading of
// the positions it is sent.
#pragma once

#include "qvcfg/edit/json_text.h"
#include "qvcfg/lsp/lsp_document.h"

#include <string>

std::string PositionJson(const LspPosition& position);
std::string RangeJson(const LspRange& range);

// Reads {"line": L, "character": C}; false unless both are whole numbers
// from 0 to 2^31-1 (the protocol's uinteger).
bool ReadPosition(const JsonValue* value, LspPosition* out);
bool ReadRange(const JsonValue* value, LspRange* out);

// Text for the client, which reads UTF-8 only: valid UTF-8 as it is (the
// buffer's own letters in a message), control characters and bytes that
// are not UTF-8 as escapes ("\t", "\xE9"), as check prints them.
std::string TextForClient(const std::string& text);

// A member that must be a string; null when it is missing or not one.
const std::string* StringMember(const JsonValue* object, const char* name);
