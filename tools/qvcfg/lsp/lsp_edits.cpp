#include "qvcfg/lsp/lsp_edits.h"
#include "qvcfg/lsp/lsp_json.h"

#include "qvcfg/check/check_codes.h"
#include "qvcfg/check/check_fixes.h"
#include "qvcfg/edit/preset_edit_lines.h"
#include "qvcfg/edit/preset_format.h"
#include "qvcfg/stream/stream_preset.h"

#include <map>
#include <utility>

namespace {

// The records of bytes as the module's load code leaves them: the server
// loads in its own process, as the diagnostics do.
bool LoadInProcess(const std::string& bytes, PresetState* state, std::string* error) {
    std::string reason = UnloadableReason(bytes);
    if (!reason.empty()) {
        *error = reason;
        return false;
    }
    state->zeros = LoadedRecordFromBytes(bytes, 0x00);
    state->ones = LoadedRecordFromBytes(bytes, 0xFF);
    return true;
}

// The buffer's bytes as every edit of it starts from: whether an edit may
// be made at all, and the records the module loads from them. Worked out
// once for all the edits of one request.
struct BufferBefore {
    bool editable = false;
    PresetState state;
};

BufferBefore BeforeEdits(const LspDocument& document, bool takesMark) {
    const std::string& bytes = document.text;
    bool mark = takesMark && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::string error;
    BufferBefore before;
    before.editable = RefusePresetContent(document.uri, mark ? bytes.substr(3) : bytes, &error) &&
                      LoadInProcess(bytes, &before.state, &error);
    return before;
}

// The text edits of one edit of the buffer, or "" when it changes nothing
// or cannot be made.
std::string EditOfBuffer(const LspDocument& document, const BufferBefore& before, const LineRewriter& rewrite,
                         bool takesMark) {
    if (!before.editable)
        return "";
    PresetEdit edit;
    edit.file = document.uri;
    edit.rewriteLines = rewrite;
    edit.rewriteTakesMark = takesMark;
    PresetEditResult result;
    if (ComputePresetEdit(edit, document.text, before.state, LoadInProcess, &result) != 0)
        return "";
    return LineEditsJson(document, result.original, result.lines);
}

// check --fix's edit of the buffer (of one line's findings, or of all with
// line 0). The fixes of one request share what they read off the buffer.
std::string FixEdits(const LspDocument& document, const BufferBefore& before, const std::set<std::string>& ignored,
                     int line, FixReadings* readings) {
    return EditOfBuffer(
        document, before,
        [&](std::vector<PresetLine>* lines, LineRewrite* rewrite) {
            FixPresetLines(lines, ignored, false, rewrite, line, readings);
        },
        true);
}

std::string ActionJson(const std::string& title, const char* kind, const std::string& diagnostics,
                       const std::string& uri, const std::string& edits) {
    return "{\"title\":" + JsonQuote(title) + ",\"kind\":\"" + kind + "\"" +
           (diagnostics.empty() ? "" : ",\"diagnostics\":[" + diagnostics + "],\"isPreferred\":true") +
           ",\"edit\":{\"changes\":{" + JsonQuote(uri) + ":" + edits + "}}}";
}

bool Before(const LspPosition& a, const LspPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Whether the diagnostic's range and the requested one meet (a cursor, an
// empty range, at either end of a span counts).
bool Touches(const LspRange& diagnostic, const LspRange& asked) {
    LspPosition start = Before(asked.end, asked.start) ? asked.end : asked.start;
    LspPosition end = Before(asked.end, asked.start) ? asked.start : asked.end;
    return !Before(end, diagnostic.start) && !Before(diagnostic.end, start);
}

// Where the byte offset of a line start, or the end of the text, is.
LspPosition PositionOfLine(const LspDocument& document, const std::vector<PresetLine>& lines, size_t line) {
    if (line < lines.size())
        return PositionOfLineOffset(document, line, 0);
    if (lines.empty())
        return LspPosition{};
    if (!lines.back().end.empty())
        return PositionOfLineOffset(document, lines.size(), 0);
    return PositionOfLineOffset(document, lines.size() - 1, lines.back().text.size());
}

} // namespace

std::string LineEditsJson(const LspDocument& document, const std::vector<PresetLine>& before,
                          const std::vector<PresetLine>& after) {
    std::string edits = "[";
    size_t next = 0; // the first line of before not yet kept or replaced
    std::string pending;
    bool changed = false;
    auto flush = [&](size_t upTo) {
        if (upTo == next && !changed)
            return;
        LspRange range{PositionOfLine(document, before, next), PositionOfLine(document, before, upTo)};
        edits += (edits.size() > 1 ? "," : "") + std::string("{\"range\":") + RangeJson(range) +
                 ",\"newText\":" + JsonQuote(pending) + "}";
        pending.clear();
        changed = false;
    };
    for (const PresetLine& line : after) {
        size_t origin = line.origin < 0 ? before.size() : static_cast<size_t>(line.origin);
        bool kept = origin < before.size() && origin >= next && before[origin].text == line.text &&
                    before[origin].end == line.end;
        if (kept) {
            flush(origin);
            next = origin + 1;
            continue;
        }
        pending += line.text;
        pending += line.end;
        changed = true;
    }
    flush(before.size());
    return edits + "]";
}

std::string CodeActionsJson(const LspDocument& document, const LspRange& range,
                            const std::set<std::string>& ignored) {
    return CodeActionsJson(document, range, ignored, DocumentDiagnostics(document, ignored));
}

std::string CodeActionsJson(const LspDocument& document, const LspRange& range, const std::set<std::string>& ignored,
                            const std::vector<LspDiagnostic>& diagnostics) {
    std::string actions = "[";
    auto add = [&](const std::string& action) { actions += (actions.size() > 1 ? "," : "") + action; };
    bool touched = false;
    int tried = 0;
    BufferBefore before;
    FixReadings readings;
    bool prepared = false;
    auto prepare = [&]() -> const BufferBefore& {
        if (!prepared)
            before = BeforeEdits(document, true);
        prepared = true;
        return before;
    };
    // A quick fix is check --fix of one code on one line: findings that
    // share both (the elements of one list) share its edits.
    std::map<std::pair<std::string, int>, std::string> fixes;
    for (const LspDiagnostic& d : diagnostics) {
        const std::string& code = d.finding.code;
        if (!Touches(d.range, range))
            continue;
        touched = true;
        // Each quick fix runs check --fix over the whole buffer: a range over
        // thousands of findings gets the first ones' fixes (and the fix of
        // all), not an answer that takes minutes.
        if (tried++ == kMaxQuickFixes)
            break;
        if (d.finding.line <= 0)
            continue;
        auto fix = fixes.find({code, d.finding.line});
        if (fix == fixes.end()) {
            // check --fix of the finding's line, with every other code left out.
            std::set<std::string> others = ignored;
            for (size_t i = 0; i < kCheckCodeCount; ++i)
                if (code != kCheckCodes[i].code)
                    others.insert(kCheckCodes[i].code);
            std::string made = FixEdits(document, prepare(), others, d.finding.line, &readings);
            fix = fixes.emplace(std::make_pair(code, d.finding.line), std::move(made)).first;
        }
        const std::string& edits = fix->second;
        if (edits.empty())
            continue;
        add(ActionJson("Fix '" + code + "' on line " + std::to_string(d.finding.line) + " as qvcfg check --fix does",
                       "quickfix", DiagnosticJson(d), document.uri, edits));
    }
    if (touched) {
        std::string edits = FixEdits(document, prepare(), ignored, 0, &readings);
        if (!edits.empty())
            add(ActionJson("Fix all that qvcfg check --fix mends", "source.fixAll.qvcfg", "", document.uri, edits));
    }
    return actions + "]";
}

std::string FormattingJson(const LspDocument& document) {
    std::string edits = EditOfBuffer(
        document, BeforeEdits(document, false), [](std::vector<PresetLine>* lines, LineRewrite*) { FormatPresetLines(lines); },
        false);
    return edits.empty() ? "[]" : edits;
}
