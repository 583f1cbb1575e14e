// The server's edits of a document: the fixes of check --fix as code
// actions, and the layout of qvcfg fmt as formatting. Both run the edit
// that qvcfg makes of a file (preset_edit_lines.h: the same fixes and
// layout, and the same check that the module loads from the new bytes what
// the edit means) on the buffer's bytes, and send the lines it changes as
// text edits; the server never writes a file.
#pragma once

#include "qvcfg/lsp/lsp_diagnostics.h"
#include "qvcfg/lsp/lsp_document.h"
#include "qvcfg/edit/preset_lines.h"

#include <set>
#include <string>
#include <vector>

// The most diagnostics of one request whose quick fixes are worked out.
constexpr int kMaxQuickFixes = 32;

// Whether initialize tells the client that the server offers them.
constexpr bool kOffersCodeActions = true;
constexpr bool kOffersFormatting = true;

// The protocol's (CodeAction | Command)[] for the range: for each
// diagnostic that the range touches, the fix that check --fix makes of it
// (its line's findings of its code; "quickfix"), when it has one; then, when
// the range touches a diagnostic, the fix of everything check --fix mends
// ("source.fixAll.qvcfg"). Only the first kMaxQuickFixes diagnostics that
// the range touches are offered their fixes. ignored holds the codes the
// project file leaves out.
std::string CodeActionsJson(const LspDocument& document, const LspRange& range,
                            const std::set<std::string>& ignored = {});
// The same with the document's diagnostics for those ignored codes given
// (as the server keeps them from when it published them).
std::string CodeActionsJson(const LspDocument& document, const LspRange& range, const std::set<std::string>& ignored,
                            const std::vector<LspDiagnostic>& diagnostics);

// The protocol's TextEdit[] that lay the document out, as JSON.
std::string FormattingJson(const LspDocument& document);

// The protocol's TextEdit[] that turn the document's lines (before, as
// SplitPresetLines reads its text) into after, where after keeps the origin
// of each line it has unchanged: one edit per run of changed lines.
std::string LineEditsJson(const LspDocument& document, const std::vector<PresetLine>& before,
                          const std::vector<PresetLine>& after);
