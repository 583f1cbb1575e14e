// qvcfg lsp over arbitrary input: every message the server sends is one
// JSON-RPC object with a well-formed frame, and every diagnostic's range
// runs forwards. The first byte chooses what the rest is:
//   even: a raw JSON-RPC stream after an initialize (and, when the byte's
//         bit 1 is set, the opening of a small preset, so that its requests
//         find a document);
//   odd:  the text of a document that is opened and asked for completion,
//         formatting, the code actions at a range and hover at positions
//         taken from the text itself (bit 1: and changed there first; in
//         one such input of 128, after a 70,000-byte line).
// Formatting's and the code actions' edits must be sorted, apart and within
// the document, and formatting's, applied to the text, must give exactly
// the bytes qvcfg fmt makes of it.
#include "qvcfg/edit/json_text.h"
#include "qvcfg/lsp/lsp_document.h"
#include "qvcfg/lsp/lsp_framing.h"
#include "qvcfg/lsp/lsp_server.h"
#include "qvcfg/edit/preset_format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

std::string Frame(const std::string& body) {
    return FrameLspMessage(body);
}

std::string Quote(const std::string& text) {
    return JsonQuote(text);
}

const char kInitialize[] = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}";
const char kPreset[] = "[ZOD IZE Settings]\nprofile_id = 66\nlevel_id = 41\nuse_b_slices = 1\nframe_rate = 29.97\n";

// The didOpen of a text given as a JSON string.
std::string OpenQuoted(const std::string& quoted) {
    return Frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":"
                 "\"file:///f.cfg\",\"languageId\":\"ini\",\"version\":1,\"text\":" +
                 quoted + "}}}");
}

std::string Open(const std::string& text) {
    return OpenQuoted(Quote(text));
}

std::string At(const char* method, int id, unsigned line, unsigned character) {
    return Frame("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                 "\",\"params\":{\"textDocument\":{\"uri\":\"file:///f.cfg\"},\"position\":{\"line\":" +
                 std::to_string(line) + ",\"character\":" + std::to_string(character) + "}}}");
}

std::string Change(unsigned line, unsigned character, const std::string& text) {
    std::string position = "{\"line\":" + std::to_string(line) + ",\"character\":" + std::to_string(character) + "}";
    return Frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{\"uri\":"
                 "\"file:///f.cfg\",\"version\":2},\"contentChanges\":[{\"range\":{\"start\":" +
                 position + ",\"end\":" + position + "},\"text\":" + Quote(text) + "}]}}");
}

std::string Formatting(int id) {
    return Frame("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                 ",\"method\":\"textDocument/formatting\",\"params\":{\"textDocument\":{\"uri\":\"file:///f.cfg\"},"
                 "\"options\":{\"tabSize\":4,\"insertSpaces\":true}}}");
}

std::string CodeActions(int id, unsigned line, unsigned character) {
    return Frame("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                 ",\"method\":\"textDocument/codeAction\",\"params\":{\"textDocument\":{\"uri\":\"file:///f.cfg\"},"
                 "\"range\":{\"start\":{\"line\":" + std::to_string(line) + ",\"character\":" +
                 std::to_string(character) + "},\"end\":{\"line\":" + std::to_string(line + 3) +
                 ",\"character\":0}},\"context\":{\"diagnostics\":[]}}}");
}

// The ids of the requests whose answers carry edits.
const int kFormattingId = 3, kCodeActionsId = 4;

bool Before(const JsonValue* a, const JsonValue* b) {
    long long al = std::atoll(a->Member("line")->text.c_str()), bl = std::atoll(b->Member("line")->text.c_str());
    long long ac = std::atoll(a->Member("character")->text.c_str());
    long long bc = std::atoll(b->Member("character")->text.c_str());
    return al < bl || (al == bl && ac <= bc);
}

LspPosition PositionOf(const JsonValue* p) {
    LspPosition position;
    position.line = std::atoll(p->Member("line")->text.c_str());
    position.character = std::atoll(p->Member("character")->text.c_str());
    return position;
}

// A TextEdit[]: each range forwards, within the document (whose text
// ends at a line end or not), after the one before it.
void CheckEdits(const JsonValue* edits, const LspDocument& document) {
    Check(edits && edits->type == JsonValue::Array, "edits are a list");
    const JsonValue* previous = nullptr;
    for (const JsonValue& e : edits->items) {
        const JsonValue* range = e.Member("range");
        const JsonValue* text = e.Member("newText");
        Check(range && text && text->type == JsonValue::String, "an edit has a range and a text");
        Check(Before(range->Member("start"), range->Member("end")), "an edit's range runs forwards");
        Check(!previous || Before(previous, range->Member("start")), "edits are sorted and apart");
        LspPosition end = PositionOf(range->Member("end"));
        Check(PositionInDocument(document, end), "an edit ends on a line of the document");
        size_t line = static_cast<size_t>(end.line);
        LspPosition lineEnd =
            PositionOfLineOffset(document, line, DocumentLineEnd(document, line) - DocumentLineBegin(document, line));
        Check(end.character <= lineEnd.character, "an edit ends within its line");
        previous = range->Member("end");
    }
}

// The edits applied to the document's text in one pass: their ranges are
// all the text's as sent, sorted and apart (CheckEdits), so each is the
// text up to its start, then its new text.
std::string Applied(const JsonValue* edits, const LspDocument& document) {
    std::string out;
    size_t kept = 0; // the end of the last edit's range
    for (const JsonValue& e : edits->items) {
        const JsonValue* range = e.Member("range");
        size_t begin = OffsetOfPosition(document, PositionOf(range->Member("start")));
        size_t end = OffsetOfPosition(document, PositionOf(range->Member("end")));
        Check(kept <= begin && begin <= end, "edits lie apart in the text");
        out.append(document.text, kept, begin - kept);
        out += e.Member("newText")->text;
        kept = end;
    }
    out.append(document.text, kept, std::string::npos);
    return out;
}

// The document's text when the edits were asked for; null in a raw stream.
const std::string* g_opened = nullptr;
// That text as a document, made once for all the answers that carry edits.
LspDocument g_openedDocument;

void CheckEditAnswer(const JsonValue& message, long long id) {
    const JsonValue* result = message.Member("result");
    if (!result || !g_opened)
        return;
    const LspDocument& document = g_openedDocument;
    if (id == kFormattingId) {
        CheckEdits(result, document);
        if (!result->items.empty()) {
            std::vector<PresetLine> lines = SplitPresetLines(*g_opened);
            FormatPresetLines(&lines);
            Check(Applied(result, document) == JoinPresetLines(lines), "formatting's edits make fmt's bytes");
        }
        return;
    }
    Check(result->type == JsonValue::Array, "code actions are a list");
    for (const JsonValue& action : result->items) {
        const JsonValue* edit = action.Member("edit");
        const JsonValue* changes = edit ? edit->Member("changes") : nullptr;
        const JsonValue* edits = changes ? changes->Member("file:///f.cfg") : nullptr;
        CheckEdits(edits, document);
        Check(!edits->items.empty(), "a code action changes something");
    }
}

void CheckMessage(const std::string& body) {
    Check(body.compare(0, 16, "{\"jsonrpc\":\"2.0\"") == 0 && body.back() == '}', "a JSON-RPC 2.0 object");
    // The answers with edits carry text of the input: read back whole.
    long long id = body.compare(16, 6, ",\"id\":") == 0 ? std::atoll(body.c_str() + 22) : -1;
    bool edits = g_opened && (id == kFormattingId || id == kCodeActionsId);
    // A result is built from tables alone (a completion list's 133 items,
    // a hover's text); the messages that carry text of the input (findings,
    // errors that name a method or a document, log lines) are read back whole.
    size_t result = body.find("\"result\":");
    if (result != std::string::npos && result < 40 && !edits)
        return;
    JsonValue message;
    std::string error;
    Check(ParseJson(body, &message, &error, JsonReadLimits{64, 100000}), "the server sends valid JSON");
    Check(message.type == JsonValue::Object, "a message is an object");
    const JsonValue* version = message.Member("jsonrpc");
    Check(version && version->text == "2.0", "every message is JSON-RPC 2.0");
    if (edits)
        return CheckEditAnswer(message, id);
    const JsonValue* method = message.Member("method");
    if (!method || method->text != "textDocument/publishDiagnostics")
        return;
    const JsonValue* list = message.Member("params")->Member("diagnostics");
    Check(list && list->type == JsonValue::Array, "diagnostics are a list");
    for (const JsonValue& d : list->items) {
        const JsonValue* range = d.Member("range");
        Check(range && Before(range->Member("start"), range->Member("end")), "a range runs forwards");
    }
}

// FNV-1a of the input: which inputs run after the long line. A hash of all
// the bytes, not a byte of them, so that the inputs the fuzzer makes from
// such a run (which keep most of its bytes) are mostly ordinary runs again:
// a byte that mutations keep let those runs, each costing as much as twenty
// others, fill most of the corpus.
bool AfterLongLine(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return (hash & 127) == 127;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string input = Frame(kInitialize);
    g_opened = nullptr;
    std::string opened;
    if (data[0] % 2 == 0) {
        input += (data[0] & 2 ? Open(kPreset) : std::string()) + rest;
    } else {
        // Positions from the text's first bytes, so that they fall on, inside
        // and past its lines.
        unsigned line = size > 1 ? data[1] % 16 : 0, character = size > 2 ? data[2] % 64 : 0;
        // In one document of 128 (one input in 256), the text comes after a
        // comment line of 70,000 bytes, so that the module's reading of the
        // buffer crosses its 64 KiB blocks and a line longer than it reads.
        if (AfterLongLine(data, size))
            rest = "#" + std::string(70000, 'x') + "\n" + rest;
        std::string quoted = Quote(rest);
        input += OpenQuoted(quoted) + At("textDocument/completion", 1, line, character) + Formatting(kFormattingId) +
                 CodeActions(kCodeActionsId, line, character);
        // The text as the server reads it from the message (a byte that is
        // not UTF-8 is sent as U+FFFD).
        JsonValue sent;
        std::string error;
        Check(ParseJson(quoted, &sent, &error), "a quoted text reads back");
        opened = sent.text;
        g_opened = &opened;
        SetDocumentText(&g_openedDocument, opened);
        // Bit 1: an incremental change at that position, and a hover on the changed text.
        if (data[0] & 2)
            input += Change(line, character, rest.substr(0, 40)) + At("textDocument/hover", 2, line / 2, character + 1);
        else
            input += At("textDocument/hover", 2, line, character);
    }
    input += Frame("{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"shutdown\"}") + Frame("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
    LspMemorySource source(input.data(), input.size());
    RunLspServer(&source, [](const std::string& body) { CheckMessage(body); });
    return 0;
}
