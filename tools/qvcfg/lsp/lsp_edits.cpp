#include "qvcfg/lsp/lsp_edits.h"

std::string CodeActionsJson(const LspDocument&, const LspRange&) {
    return "[]";
}

std::string FormattingJson(const LspDocument&) {
    return "[]";
}
