#include "qvcfg/lsp/lsp_completion.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_key_notes.h"
#include "qvcfg/lsp/lsp_line_parts.h"

#include "qvcfg/stream/h264_limits.h"
#include "qvcfg/edit/json_text.h"

#include "config/ascii.h"
#include "settings/settings_key_table.h"

#include <cstdio>
#include <vector>

namespace {

// The protocol's CompletionItemKind values used here.
constexpr int kKindValue = 12;
constexpr int kKindProperty = 10;
constexpr int kKindModule = 9;

struct Item {
    std::string label;
    int kind;
    std::string detail;
    std::string documentation; // markdown, may be empty
    std::string newText;
    std::string sortText;
};

// Built by appending to one string: a list of the 133 keys is the largest
// answer the server gives, and the one most often asked for.
std::string ListJson(const std::vector<Item>& items, const LspRange& range) {
    const std::string rangeJson = RangeJson(range);
    std::string out = "{\"isIncomplete\":false,\"items\":[";
    out.reserve(items.size() * 400);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        out += i ? ",{\"label\":" : "{\"label\":";
        out += JsonQuote(item.label);
        out += ",\"kind\":";
        out += std::to_string(item.kind);
        out += ",\"detail\":";
        out += JsonQuote(item.detail);
        if (!item.documentation.empty()) {
            out += ",\"documentation\":{\"kind\":\"markdown\",\"value\":";
            out += JsonQuote(item.documentation);
            out += '}';
        }
        if (!item.sortText.empty()) {
            out += ",\"sortText\":";
            out += JsonQuote(item.sortText);
        }
        out += ",\"textEdit\":{\"range\":";
        out += rangeJson;
        out += ",\"newText\":";
        out += JsonQuote(item.newText);
        out += "}}";
    }
    return out + "]}";
}

std::string Empty() {
    return "{\"isIncomplete\":false,\"items\":[]}";
}

std::string Order(size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(i));
    return text;
}

// After "[" at the start of a line: the one section the module reads.
std::string SectionCompletion(const LspDocument& document, size_t line, size_t cursor) {
    std::string text = DocumentLineText(document, line);
    size_t close = text.find(']');
    bool closed = close != std::string::npos && close >= cursor;
    LspRange range{PositionOfLineOffset(document, line, 1),
                   PositionOfLineOffset(document, line, closed ? close : cursor)};
    Item item{kSettingsSection, kKindModule, "the section that the module reads its 133 keys from", "",
              std::string(kSettingsSection) + (closed ? "" : "]"), ""};
    return ListJson({item}, range);
}

std::string KeyCompletion(const LspDocument& document, size_t line, size_t cursor, const LspLineParts& parts) {
    size_t begin = parts.kind == LspLineParts::Key && parts.nameBegin <= cursor ? parts.nameBegin : cursor;
    size_t end = parts.kind == LspLineParts::Key && parts.nameEnd > cursor ? parts.nameEnd : cursor;
    LspRange range{PositionOfLineOffset(document, line, begin), PositionOfLineOffset(document, line, end)};
    std::string after = parts.hasEquals ? "" : " = ";
    std::vector<Item> items;
    items.reserve(kSettingsKeyCount);
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKeyRow& row = SettingsKeyTable[i];
        std::string reading = KeyStreamReading(row);
        items.push_back(Item{row.key, kKindProperty, KeyDetail(row),
                             reading.empty() ? "" : "Stream rules: " + reading + ".", row.key + after, Order(i)});
    }
    return ListJson(items, range);
}

// After "=" of profile_id or level_id: the values the stream rules know.
std::string ValueCompletion(const LspDocument& document, size_t line, size_t cursor, const LspLineParts& parts) {
    const bool profile = EqualIgnoringAsciiCase(parts.name.c_str(), "profile_id");
    if (!profile && !EqualIgnoringAsciiCase(parts.name.c_str(), "level_id"))
        return Empty();
    size_t begin = parts.valueBegin <= cursor ? parts.valueBegin : cursor;
    size_t end = parts.valueEnd > cursor ? parts.valueEnd : cursor;
    LspRange range{PositionOfLineOffset(document, line, begin), PositionOfLineOffset(document, line, end)};
    std::vector<Item> items;
    if (profile) {
        for (size_t i = 0; i < kH264ProfileCount; ++i) {
            const H264Profile& p = kH264Profiles[i];
            std::string idc = std::to_string(p.profileIdc);
            items.push_back(Item{idc, kKindValue, std::string(p.name) + " profile",
                                 "profile_idc " + idc + ": the " + p.name + " profile (" + p.clause + ")", idc,
                                 Order(i)});
        }
    } else {
        for (size_t i = 0; i < kH264LevelCount; ++i) {
            const H264Level& l = kH264Levels[i];
            std::string idc = std::to_string(l.levelIdc);
            std::string note = l.levelIdc == 9 ? " (Baseline, Main and Extended code it as 11 with "
                                                 "constraint_set3_flag)"
                                               : "";
            items.push_back(Item{idc, kKindValue, std::string("level ") + l.name + note,
                                 "level_idc " + idc + ": level " + l.name + " (" + l.clause + ")", idc, Order(i)});
        }
    }
    return ListJson(items, range);
}

} // namespace

std::string CompletionJson(const LspDocument& document, const LspPosition& position) {
    if (!PositionInDocument(document, position))
        return Empty();
    size_t line = static_cast<size_t>(position.line);
    size_t cursor = OffsetOfPosition(document, position) - DocumentLineBegin(document, line);
    std::string text = DocumentLineText(document, line);
    if (!text.empty() && text[0] == '[' && cursor >= 1)
        return SectionCompletion(document, line, cursor);
    if (!LineInSettingsSection(document, line))
        return Empty();
    LspLineParts parts = ReadLineParts(document, line);
    if (parts.kind == LspLineParts::Key && parts.hasEquals && cursor > parts.equals)
        return ValueCompletion(document, line, cursor, parts);
    bool blank = text.find_first_not_of(" \t") == std::string::npos;
    if (parts.kind == LspLineParts::Key || blank || parts.kind == LspLineParts::Dropped)
        return KeyCompletion(document, line, cursor, parts);
    return Empty();
}
