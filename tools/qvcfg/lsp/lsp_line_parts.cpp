#include "qvcfg/lsp/lsp_line_parts.h"

#include "config/ascii.h"
#include "document/config_document.h"
#include "settings/settings_key_table.h"

#include <cstring>
#include <memory>

namespace {

struct LineDeleter {
    void operator()(ConfigLine* line) const { ConfigDocumentFree(line); }
};

} // namespace

LspLineParts ReadLineParts(const LspDocument& document, size_t line) {
    LspLineParts parts;
    std::string text = DocumentLineText(document, line);
    // The reader measures a line with its line end, as the file holds it.
    std::string withEnd = text;
    if (DocumentLineEnd(document, line) < document.text.size())
        withEnd += '\n';
    std::unique_ptr<ConfigLine, LineDeleter> read(ConfigLineFromText(withEnd.data(), withEnd.size()));
    if (!read)
        return parts;
    switch (read->kind) {
    case SectionLine:
        parts.kind = LspLineParts::Header;
        parts.name = read->name;
        parts.nameBegin = 1;
        parts.nameEnd = 1 + parts.name.size();
        return parts;
    case KeyLine:
        break;
    case LongLine:
        parts.kind = LspLineParts::Long;
        return parts;
    default:
        parts.kind = LspLineParts::Raw;
        return parts;
    }
    parts.kind = LspLineParts::Key;
    parts.name = read->name;
    parts.value = read->value;
    // The key is the first word after the line's leading white space.
    size_t begin = 0;
    while (begin < text.size() && IsWhiteSpace(text[begin]))
        ++begin;
    parts.nameBegin = begin;
    parts.nameEnd = begin + parts.name.size();
    size_t equals = text.find('=', parts.nameEnd);
    parts.hasEquals = equals != std::string::npos;
    if (!parts.hasEquals) {
        parts.valueBegin = parts.valueEnd = text.size();
        return parts;
    }
    parts.equals = equals;
    size_t value = parts.value.empty() ? std::string::npos : text.find(parts.value, equals + 1);
    if (value == std::string::npos) {
        value = equals + 1;
        while (value < text.size() && IsBlank(text[value]))
            ++value;
        parts.valueBegin = parts.valueEnd = value;
    } else {
        parts.valueBegin = value;
        parts.valueEnd = value + parts.value.size();
    }
    return parts;
}

bool LineInSettingsSection(const LspDocument& document, size_t line) {
    for (size_t above = line; above-- > 0;) {
        size_t begin = DocumentLineBegin(document, above);
        if (begin >= document.text.size() || document.text[begin] != '[')
            continue; // only a line that starts with "[" can be a header
        LspLineParts parts = ReadLineParts(document, above);
        if (parts.kind == LspLineParts::Header)
            return EqualIgnoringAsciiCase(parts.name.c_str(), kSettingsSection);
    }
    return false;
}
