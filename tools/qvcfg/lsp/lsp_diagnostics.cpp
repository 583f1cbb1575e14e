#include "qvcfg/lsp/lsp_diagnostics.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_line_parts.h"

#include "qvcfg/check/check_bytes.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/edit/setting_values.h"

#include <cstdlib>
#include <cstring>

namespace {

// The part of its line that a finding is about.
enum class Span {
    Line,      // the whole line
    FirstByte, // the first character (a byte-order mark)
    Key,       // the key as the reader takes it
    Value,     // the value text (for an element's finding, that element)
    AfterList, // the text after a list's "}"
    Start,     // the start of the document (a finding without a line)
};

struct CodeSpan {
    const char* code;
    Span span;
};

// Each code of check with the text it points at; a code not listed (a new
// rule) points at its whole line.
const CodeSpan kCodeSpans[] = {
    {"no-section", Span::Start},         {"bom", Span::FirstByte},
    {"outside-section", Span::Key},      {"unknown-key", Span::Key},
    {"duplicate-key", Span::Key},        {"no-value", Span::Key},
    {"bad-number", Span::Value},         {"not-a-list", Span::Value},
    {"too-many-elements", Span::Value},  {"too-few-elements", Span::Value},
    {"text-after-list", Span::AfterList},
};

// Severity by kind: a stream finding names a stream that decoders refuse;
// any other finding a file that loads, though not as written.
int SeverityOf(FindingKind kind) {
    return kind == FindingKind::Finding ? 2 : 1;
}

Span SpanOf(const CheckFinding& finding) {
    if (finding.kind == FindingKind::Stream)
        return Span::Value; // on the line of the setting that it is about
    for (const CodeSpan& c : kCodeSpans)
        if (finding.code == c.code)
            return c.span;
    return Span::Line;
}

// The element a bad-number finding of a list names ("'key' element 3 '...'"),
// or 0 when it names the whole value.
int ElementNumber(const std::string& message) {
    size_t at = message.find("' element ");
    return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + 10);
}

// Byte offsets in the line of element n (from 1) of a brace list, split as
// the module splits it; false when the value has no such element.
bool FindElement(const std::string& line, const LspLineParts& parts, int n, size_t* begin, size_t* end) {
    size_t open = parts.valueBegin;
    if (n <= 0 || open >= parts.valueEnd || line[open] != '{')
        return false;
    size_t close = line.find('}', open);
    size_t stop = close == std::string::npos || close > parts.valueEnd ? parts.valueEnd : close;
    std::vector<std::string> tokens = ListTokens(line.substr(open + 1, stop - open - 1));
    if (static_cast<size_t>(n) > tokens.size())
        return false;
    size_t at = open + 1;
    for (int i = 0; i < n; ++i) {
        at = line.find(tokens[i], at);
        if (at == std::string::npos)
            return false;
        *begin = at;
        at += tokens[i].size();
        *end = at;
    }
    return true;
}

LspRange RangeOf(const LspDocument& document, const CheckFinding& finding) {
    LspRange range;
    if (finding.line <= 0)
        return range;
    size_t line = static_cast<size_t>(finding.line - 1);
    std::string text = DocumentLineText(document, line);
    size_t begin = 0, end = text.size();
    Span span = SpanOf(finding);
    LspLineParts parts;
    if (span == Span::Key || span == Span::Value || span == Span::AfterList)
        parts = ReadLineParts(document, line);
    bool keyLine = parts.kind == LspLineParts::Key;
    switch (span) {
    case Span::Start:
    case Span::Line:
        break;
    case Span::FirstByte:
        end = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        break;
    case Span::Key:
        if (keyLine) {
            begin = parts.nameBegin;
            end = parts.nameEnd;
        }
        break;
    case Span::Value:
        if (keyLine && parts.valueEnd > parts.valueBegin &&
            !FindElement(text, parts, finding.code == "bad-number" ? ElementNumber(finding.message) : 0, &begin,
                         &end)) {
            begin = parts.valueBegin;
            end = parts.valueEnd;
        }
        break;
    case Span::AfterList:
        if (keyLine) {
            size_t close = text.find('}', parts.valueBegin);
            begin = close == std::string::npos ? parts.valueBegin : close + 1;
            end = parts.valueEnd;
        }
        break;
    }
    range.start = PositionOfLineOffset(document, line, begin);
    range.end = PositionOfLineOffset(document, line, end);
    return range;
}

} // namespace

std::vector<LspDiagnostic> DocumentDiagnostics(const LspDocument& document, const std::set<std::string>& ignored) {
    // check's rules over the buffer's bytes, as check runs them on a file
    // (without --assume-zero).
    std::vector<CheckFinding> findings;
    CheckPresetBytes(document.uri, document.text, false, ignored, &findings);
    std::vector<LspDiagnostic> diagnostics;
    diagnostics.reserve(findings.size());
    for (CheckFinding& f : findings) {
        LspDiagnostic d;
        d.range = RangeOf(document, f);
        d.severity = SeverityOf(f.kind);
        d.finding = std::move(f);
        diagnostics.push_back(std::move(d));
    }
    return diagnostics;
}

std::string DiagnosticJson(const LspDiagnostic& d) {
    return "{\"range\":" + RangeJson(d.range) + ",\"severity\":" + std::to_string(d.severity) +
           ",\"code\":" + JsonQuote(d.finding.code) + ",\"source\":\"qvcfg\",\"message\":" +
           JsonQuote(TextForClient(d.finding.message)) + "}";
}
