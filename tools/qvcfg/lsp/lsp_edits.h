// The server's edits of a document: the fixes of check --fix as code
// actions, and the layout of qvcfg fmt as formatting. Both are computed from
// the buffer and sent as edits; the server never writes a file. Until the
// fixes and the layout are shared code that the server can call, these
// answer with no edits and the server does not offer them in its
// capabilities.
#pragma once

#include "qvcfg/lsp/lsp_document.h"

#include <string>

// Whether initialize tells the client that the server offers them.
constexpr bool kOffersCodeActions = false;
constexpr bool kOffersFormatting = false;

// The protocol's (CodeAction | Command)[] for the range, as JSON.
std::string CodeActionsJson(const LspDocument& document, const LspRange& range);

// The protocol's TextEdit[] that lay the document out, as JSON.
std::string FormattingJson(const LspDocument& document);
