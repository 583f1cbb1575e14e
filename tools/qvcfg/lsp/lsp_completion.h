// Completion in a settings file: the section's name after "[" at the start
// of a line, the 133 keys on a key line inside [ZOD IZE Settings], and after
// "=" the profile_idc and level_idc values of profile_id and level_id with
// their profiles' and levels' names.
#pragma once

#include "qvcfg/lsp/lsp_document.h"

#include <string>

// The protocol's CompletionList for the position, as JSON.
std::string CompletionJson(const LspDocument& document, const LspPosition& position);
