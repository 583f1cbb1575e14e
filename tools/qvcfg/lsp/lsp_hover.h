// Hover on a key or its value inside [ZOD IZE Settings]: the key's type and
// range, what the module reads from the buffer (through the module's own
// load code, frame-rate adjustment included), what the stream rules read the
// setting as, and for profile_id and level_id the profile's features and
// the level's limits that the preset is judged against.
#pragma once

#include "qvcfg/lsp/lsp_document.h"

#include <string>

// The protocol's Hover as JSON, or "null" where there is nothing to say.
std::string HoverJson(const LspDocument& document, const LspPosition& position);
