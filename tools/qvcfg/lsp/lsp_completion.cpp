/*
 * Answers a completion request from the buffer's text. CompletionJson picks the section, key or
 * value list by the line and the cursor, and the function for that list works out the range that
 * the client replaces. ListJson then joins the items around this range. An item's JSON is kept in
 * two pieces, before and after the range, because the range is what differs between requests; this
 * lets the key items be built once and used again.
 */
#include "qvcfg/lsp/lsp_completion.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_key_notes.h"
#include "qvcfg/lsp/lsp_line_parts.h"

#include "qvcfg/stream/h264_limits.h"
#include "qvcfg/edit/json_text.h"

#include "config/ascii.h"
#include "settings/settings_key_table.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The protocol's CompletionItemKind values used here.
constexpr int kKindValue = 12;
constexpr int kKindProperty = 10;
constexpr int kKindModule = 9;

// label is also what the client filters by, as no filterText is sent. An empty sortText is left
// out, and the client then sorts by label.
struct Item {
    std::string label;
    int kind;
    std::string detail;
    std::string documentation; // markdown, may be empty
    std::string newText;
    std::string sortText;
};

// An item's JSON up to its edit's range, and from the range on: a list
// is the two around each item's range.
std::string ItemHead(const Item& item) {
    // The text stops in the middle of textEdit, so a range and then ItemTail have to follow it to
    // make valid JSON.
    std::string out = "{\"label\":";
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
    return out;
}

// The two braces close textEdit and the item itself, both opened in ItemHead.
std::string ItemTail(const Item& item) {
    return ",\"newText\":" + JsonQuote(item.newText) + "}}";
}

// The items' heads and tails around one range, appended to one string: a
// list of the 133 keys is the largest answer the server gives, and the one
// most often asked for.
template <class Parts>
std::string ListJson(size_t count, const LspRange& range, Parts parts) {
    const std::string rangeJson = RangeJson(range);
    std::string out = "{\"isIncomplete\":false,\"items\":[";
    // An estimate per item that saves reallocations; a longer list still grows as needed.
    out.reserve(count * 400);
    for (size_t i = 0; i < count; ++i) {
        // The pair holds references, so parts must name strings that outlive this turn of the
        // loop. Both callers spell out the pair type for that reason: std::make_pair would copy
        // the strings.
        const std::pair<const std::string&, const std::string&> item = parts(i);
        if (i)
            out += ',';
        out += item.first;
        out += rangeJson;
        out += item.second;
    }
    return out + "]}";
}

std::string ListJson(const std::vector<Item>& items, const LspRange& range) {
    std::vector<std::pair<std::string, std::string>> json;
    json.reserve(items.size());
    for (const Item& item : items)
        json.emplace_back(ItemHead(item), ItemTail(item));
    return ListJson(json.size(), range, [&](size_t i) {
        return std::pair<const std::string&, const std::string&>(json[i].first, json[i].second);
    });
}

std::string Empty() {
    return "{\"isIncomplete\":false,\"items\":[]}";
}

// Clients compare sortText as text, where "10" comes before "2". Four digits with leading zeros
// keep the table's order: "0002" comes before "0010".
std::string Order(size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(i));
    return text;
}

// After "[" at the start of a line: the one section the module reads.
std::string SectionCompletion(const LspDocument& document, size_t line, size_t cursor) {
    std::string text = DocumentLineText(document, line);
    size_t close = text.find(']');
    // A "]" before the cursor does not count. In "[ZO]" with the cursor at 3, bytes 1 to 3 are
    // replaced and the bracket stays; in "[ZO" the same bytes are replaced and the new text brings
    // its own "]".
    bool closed = close != std::string::npos && close >= cursor;
    LspRange range{PositionOfLineOffset(document, line, 1),
                   PositionOfLineOffset(document, line, closed ? close : cursor)};
    Item item{kSettingsSection, kKindModule, "the section that the module reads its 133 keys from", "",
              std::string(kSettingsSection) + (closed ? "" : "]"), ""};
    return ListJson({item}, range);
}

std::string KeyCompletion(const LspDocument& document, size_t line, size_t cursor, const LspLineParts& parts) {
    // The protocol wants the range to contain the cursor, so it is the key's name, stretched to
    // the cursor where that lies outside. With a name at 2 to 6, a cursor at 4 gives 2 to 6, and
    // one at 1 gives 1 to 6. On a line without a key the range is empty and the text is inserted.
    size_t begin = parts.kind == LspLineParts::Key && parts.nameBegin <= cursor ? parts.nameBegin : cursor;
    size_t end = parts.kind == LspLineParts::Key && parts.nameEnd > cursor ? parts.nameEnd : cursor;
    LspRange range{PositionOfLineOffset(document, line, begin), PositionOfLineOffset(document, line, end)};
    // The keys' items are the table's: worked out once, with the text an
    // item inserts on a line with its "=" and on one without.
    struct KeyItems {
        std::string head[kSettingsKeyCount];
        // Index 0 inserts the key with " = " after it, index 1 the bare key, so that a line with
        // an "=" does not get a second one. The heads do not depend on this and are shared.
        std::string tail[2][kSettingsKeyCount]; // [has "="]
        KeyItems() {
            for (size_t i = 0; i < kSettingsKeyCount; ++i) {
                const SettingsKeyRow& row = SettingsKeyTable[i];
                std::string reading = KeyStreamReading(row);
                Item item{row.key, kKindProperty, KeyDetail(row),
                          reading.empty() ? "" : "Stream rules: " + reading + ".", "", Order(i)};
                head[i] = ItemHead(item);
                for (int equals = 0; equals < 2; ++equals) {
                    item.newText = row.key + std::string(equals ? "" : " = ");
                    tail[equals][i] = ItemTail(item);
                }
            }
        }
    };
    // Built by the first call and kept until the process ends, so the references handed to
    // ListJson stay valid.
    static const KeyItems keys;
    const std::string* tails = keys.tail[parts.hasEquals ? 1 : 0];
    return ListJson(kSettingsKeyCount, range, [&](size_t i) {
        return std::pair<const std::string&, const std::string&>(keys.head[i], tails[i]);
    });
}

// After "=" of profile_id or level_id: the values the stream rules know.
std::string ValueCompletion(const LspDocument& document, size_t line, size_t cursor, const LspLineParts& parts) {
    const bool profile = EqualIgnoringAsciiCase(parts.name.c_str(), "profile_id");
    if (!profile && !EqualIgnoringAsciiCase(parts.name.c_str(), "level_id"))
        return Empty();
    // Stretched to the cursor as for a key. In "level_id =  40" with the cursor at 10, right after
    // the "=", the value is at 12 to 14 and the range is 10 to 14, so the blanks are replaced too.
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
    // Has to come first: the cast and the offsets below rely on a position that exists in the
    // document.
    if (!PositionInDocument(document, position))
        return Empty();
    size_t line = static_cast<size_t>(position.line);
    size_t cursor = OffsetOfPosition(document, position) - DocumentLineBegin(document, line);
    std::string text = DocumentLineText(document, line);
    // Tested before the section check, because a header must be completed where no settings
    // section has begun yet. The cursor has to be past the "[", as the range starts at 1.
    if (!text.empty() && text[0] == '[' && cursor >= 1)
        return SectionCompletion(document, line, cursor);
    if (!LineInSettingsSection(document, line))
        return Empty();
    LspLineParts parts = ReadLineParts(document, line);
    // A cursor right before the "=" still completes the key: in "level_id=" offset 8 gives keys
    // and offset 9 gives values.
    if (parts.kind == LspLineParts::Key && parts.hasEquals && cursor > parts.equals)
        return ValueCompletion(document, line, cursor, parts);
    // True for an empty line as well, where a new key is about to be typed.
    bool blank = text.find_first_not_of(" \t") == std::string::npos;
    if (parts.kind == LspLineParts::Key || blank || parts.kind == LspLineParts::Dropped)
        return KeyCompletion(document, line, cursor, parts);
    return Empty();
}
