/*
 * Splits one line of a document into its parts and finds the section a line belongs to.
 * ConfigClassifyLine decides what kind of line it is and what its name and value are; the code
 * here then works out where those pieces stand in the line's bytes. The section search reuses that
 * reading on the lines above, going upward until it meets a header.
 */
#include "qvcfg/lsp/lsp_line_parts.h"

#include "config/ascii.h"
#include "config/config_line_view_alone.h"
#include "settings/settings_key_table.h"

#include <cstring>

LspLineParts ReadLineParts(const LspDocument& document, size_t line) {
    LspLineParts parts;
    std::string text = DocumentLineText(document, line);
    // A line is measured with its line end, as the file holds it.
    bool endsWithLineEnd = DocumentLineEnd(document, line) < document.text.size();
    ConfigLineView read;
    if (!ConfigClassifyLine(text.data(), text.size(), endsWithLineEnd, &read))
        return parts;
    switch (read.kind) {
    case SectionLine:
        parts.kind = LspLineParts::Header;
        parts.name = text.substr(read.name.offset, read.name.length);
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
    parts.name = text.substr(read.name.offset, read.name.length);
    parts.value = text.substr(read.value.offset, read.value.length);
    // The key is the first word after the line's leading white space.
    size_t begin = 0;
    while (begin < text.size() && IsWhiteSpace(text[begin]))
        ++begin;
    parts.nameBegin = begin;
    parts.nameEnd = begin + parts.name.size();
    size_t equals = text.find('=', parts.nameEnd);
    parts.hasEquals = equals != std::string::npos;
    if (!parts.hasEquals) {
        // Without an "=" the value range is empty and sits at the end of the line.
        parts.valueBegin = parts.valueEnd = text.size();
        return parts;
    }
    parts.equals = equals;
    // For "  width = 1920", with key "width" and value "1920", the key spans 2 to 7, the "=" is at
    // 8 and the value spans 10 to 14.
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
