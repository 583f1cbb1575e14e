// The findings of qvcfg check on an editor's buffer, as the protocol's
// diagnostics: the same rules over the same bytes (check's own functions),
// each placed on the span of the text it is about.
#pragma once

#include "qvcfg/check/check_finding.h"
#include "qvcfg/lsp/lsp_document.h"

#include <set>
#include <string>
#include <vector>

struct LspDiagnostic {
    LspRange range;
    int severity = 2; // the protocol's: 1 error, 2 warning, 3 information
    CheckFinding finding;
};

// Every finding of check for the document's text, in check's order,
// without those of the ignored codes (the project file's).
std::vector<LspDiagnostic> DocumentDiagnostics(const LspDocument& document,
                                               const std::set<std::string>& ignored = {});

// The protocol's Diagnostic object of one.
std::string DiagnosticJson(const LspDiagnostic& diagnostic);
