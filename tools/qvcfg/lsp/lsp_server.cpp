/*
 * Runs the language server: frames are read one at a time, parsed as JSON-RPC and dispatched as
 * requests, which are answered, or notifications, which are not. Open, change and close
 * notifications maintain the held documents, and opening or changing one publishes its findings.
 * Requests then work on the held text. A document that grows past the size limit is dropped and
 * only its URI and version are remembered, until a full text replaces it or it is closed. The
 * initialize request must come first, and after shutdown only the exit notification still has an
 * effect.
 */
#include "qvcfg/lsp/lsp_server.h"
#include "qvcfg/lsp/lsp_completion.h"
#include "qvcfg/lsp/lsp_diagnostics.h"
#include "qvcfg/lsp/lsp_edits.h"
#include "qvcfg/lsp/lsp_hover.h"
#include "qvcfg/lsp/lsp_json.h"
#include "qvcfg/lsp/lsp_project.h"

#include "qvcfg/edit/json_text.h"

#include "version/qv_version.h"

#include <charconv>

namespace {

// JSON-RPC's and the protocol's error codes.
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// A peer's messages nest deeper than qvcfg's own documents (the client's
// capabilities); no message of the protocol holds more than a few thousand
// values (a document is one string).
const JsonReadLimits kMessageLimits{64, 100000};

// The protocol's MessageType for window/logMessage.
constexpr int kLogWarning = 2;

// Change mode 2 is the protocol's incremental sync: the client sends edits with ranges, which
// DidChange applies to the held text. Code actions and formatting are announced only when their
// constants allow it, though OnRequest dispatches both methods either way.
std::string Capabilities() {
    std::string c = "{\"positionEncoding\":\"utf-16\","
                    "\"textDocumentSync\":{\"openClose\":true,\"change\":2},"
                    "\"completionProvider\":{\"triggerCharacters\":[\"[\",\"=\"]},"
                    "\"hoverProvider\":true";
    if (kOffersCodeActions)
        c += ",\"codeActionProvider\":true";
    if (kOffersFormatting)
        c += ",\"documentFormattingProvider\":true";
    return c + "}";
}

// Any whole number that fits is accepted, negative ones included, unlike the line and character
// numbers of a position.
bool ReadVersion(const JsonValue* value, long long* version) {
    if (!value || value->type != JsonValue::Number)
        return false;
    auto r = std::from_chars(value->text.data(), value->text.data() + value->text.size(), *version);
    return r.ec == std::errc() && r.ptr == value->text.data() + value->text.size();
}

} // namespace

// One message while it is being dispatched. The params pointer refers into the JsonValue that
// HandleMessage holds on its stack, so a handler must copy whatever it wants to keep.
struct LspServer::Request {
    std::string method;
    std::string id; // the id as JSON, empty for a notification
    const JsonValue* params = nullptr;

    // Params sent as an array pass the message check but have no named members, so this gives null
    // for them. The readers the handlers pass it to take null as a missing value.
    const JsonValue* Param(const char* name) const {
        return params && params->type == JsonValue::Object ? params->Member(name) : nullptr;
    }
};

const LspDocument* LspServer::Document(const std::string& uri) const {
    auto at = documents_.find(uri);
    return at == documents_.end() ? nullptr : &at->second;
}

// Both the id and the result are inserted as they are, so they must already be valid JSON: a
// string id comes with its quotes, and an empty result has to be "null" or "[]".
void LspServer::Respond(const std::string& id, const std::string& result) {
    // Built in one allocation: a result may carry a whole document's text.
    static const char kHead[] = "{\"jsonrpc\":\"2.0\",\"id\":";
    static const char kResult[] = ",\"result\":";
    std::string message;
    // Each sizeof also counts the literal's terminating zero, so the reserve is two bytes more
    // than the message needs and the appends do not reallocate.
    message.reserve(sizeof kHead + id.size() + sizeof kResult + result.size() + 1);
    message.append(kHead).append(id).append(kResult).append(result).append("}");
    send_(message);
}

// The message is plain text and is quoted here, while the id must already be JSON; callers pass
// "null" when no usable id was read.
void LspServer::RespondError(const std::string& id, int code, const std::string& message) {
    send_("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":" + std::to_string(code) +
          ",\"message\":" + JsonQuote(message) + "}}");
}

// The method is plain text and is quoted here; params must already be JSON.
void LspServer::Notify(const std::string& method, const std::string& params) {
    static const char kHead[] = "{\"jsonrpc\":\"2.0\",\"method\":";
    static const char kParams[] = ",\"params\":";
    std::string quoted = JsonQuote(method);
    std::string message;
    message.reserve(sizeof kHead + quoted.size() + sizeof kParams + params.size() + 1);
    message.append(kHead).append(quoted).append(kParams).append(params).append("}");
    send_(message);
}

void LspServer::Publish(const LspDocument& document) {
    // The project file as check applies it: a file it excludes has no
    // findings; one that check cannot read is an error of its own, and the
    // findings follow as without it.
    LspProject project = ProjectOfDocument(document.uri);
    std::string list = "[";
    // This finding goes to the client only. It is not stored in published_, so the findings handed
    // on to CodeActionsJson do not contain it.
    if (!project.error.empty()) {
        LspDiagnostic d;
        d.severity = 1;
        d.finding.code = "project-file";
        d.finding.message = project.error;
        d.finding.kind = FindingKind::Error;
        list += DiagnosticJson(d);
    }
    // Erasing first means that an excluded file ends up with no stored findings. Its notification
    // still goes out with an empty list, which clears what the client showed before, because each
    // publish replaces the whole list for that URI.
    published_.erase(document.uri);
    if (!project.excluded) {
        Published& published = published_[document.uri];
        // The ignored codes are stored next to the findings made with them, so a code action
        // request can tell whether those findings still fit the project file.
        published.ignored = project.ignored;
        published.diagnostics = DocumentDiagnostics(document, project.ignored);
        // The list already holds "[", so a size above 1 means that an entry stands before this
        // one, which may be the project file's error.
        for (const LspDiagnostic& d : published.diagnostics)
            list += (list.size() > 1 ? "," : "") + DiagnosticJson(d);
    }
    Notify("textDocument/publishDiagnostics", "{\"uri\":" + JsonQuote(document.uri) + ",\"version\":" +
                                                  std::to_string(document.version) + ",\"diagnostics\":" + list + "]}");
}

// Sends a single error at the very start of the document in place of its findings. It takes the
// URI and version separately because the document is no longer held when it is called.
void LspServer::PublishTooLarge(const std::string& uri, long long version, size_t size) {
    Notify("textDocument/publishDiagnostics",
           "{\"uri\":" + JsonQuote(uri) + ",\"version\":" + std::to_string(version) +
               ",\"diagnostics\":[{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":0,"
               "\"character\":0}},\"severity\":1,\"code\":\"too-large\",\"source\":\"qvcfg\",\"message\":" +
               JsonQuote("document of " + std::to_string(size) + " bytes is larger than the " +
                         std::to_string(kMaxDocumentBytes) + " bytes that qvcfg lsp checks") +
               "}]}");
}

// A bad frame is answered with a null id, since no message could be read from it. Other statuses
// do nothing here; RunLspServer handles the end of input itself.
void LspServer::Handle(const LspFrame& frame) {
    if (frame.status == FrameStatus::Bad)
        RespondError("null", frame.errorCode, frame.problem);
    else if (frame.status == FrameStatus::Message)
        HandleMessage(frame.body);
}

// The id is read before the method and version are checked, so that later errors can be addressed
// to the request that caused them. Whether an id is present is also what separates a request from
// a notification.
void LspServer::HandleMessage(const std::string& body) {
    JsonValue message;
    std::string error;
    if (!ParseJson(body, &message, &error, kMessageLimits)) {
        RespondError("null", kParseError, error);
        return;
    }
    if (message.type != JsonValue::Object) {
        RespondError("null", kInvalidRequest, "a message is a JSON object");
        return;
    }
    Request request;
    const JsonValue* id = message.Member("id");
    // The id is kept in its JSON form so that the answer repeats it exactly in type: the number 7
    // stays 7 and the string "7" stays quoted. An id that is present but null is refused below.
    if (id && id->type == JsonValue::Number)
        request.id = id->text;
    else if (id && id->type == JsonValue::String)
        request.id = JsonQuote(id->text);
    else if (id) {
        RespondError("null", kInvalidRequest, "a request's id is a number or a string");
        return;
    }
    const std::string* method = StringMember(&message, "method");
    if (!method) {
        if (id && (message.Member("result") || message.Member("error")))
            return; // a response: the server sends no requests that it waits for
        RespondError(id ? request.id : "null", kInvalidRequest, "a message without a method");
        return;
    }
    request.method = *method;
    const std::string* version = StringMember(&message, "jsonrpc");
    request.params = message.Member("params");
    bool paramsOk = !request.params || request.params->type == JsonValue::Object ||
                    request.params->type == JsonValue::Array;
    if (!version || *version != "2.0" || !paramsOk) {
        if (id)
            RespondError(request.id, kInvalidRequest, !paramsOk ? "params must be an object or an array"
                                                                : "not a JSON-RPC 2.0 message");
        return; // a notification gets no answer, not even an error
    }
    if (id)
        OnRequest(request);
    else
        OnNotification(request);
}

// The checks run in a fixed order: initialize, then not yet initialized, then shut down, then the
// method's name, then the document, then the remaining parameters. The first that fails decides
// the error, so an unknown method is reported as such even when its parameters are wrong too.
void LspServer::OnRequest(const Request& request) {
    const std::string& m = request.method;
    if (m == "initialize") {
        // This comes before the shutdown check, so a second initialize gets the same error at any
        // time.
        if (initialized_)
            return RespondError(request.id, kInvalidRequest, "initialize was already received");
        initialized_ = true;
        return Respond(request.id, "{\"capabilities\":" + Capabilities() +
                                       ",\"serverInfo\":{\"name\":\"qvcfg\",\"version\":\"" QV_MODULE_VERSION_TEXT
                                       "\"}}");
    }
    if (!initialized_)
        return RespondError(request.id, kServerNotInitialized, "the server has not been initialized");
    if (shutdown_)
        return RespondError(request.id, kInvalidRequest, "the server is shutting down");
    if (m == "shutdown") {
        shutdown_ = true;
        return Respond(request.id, "null");
    }
    bool known = m == "textDocument/completion" || m == "textDocument/hover" || m == "textDocument/codeAction" ||
                 m == "textDocument/formatting";
    if (!known)
        return RespondError(request.id, kMethodNotFound, "unknown method '" + m + "'");
    std::string error;
    const LspDocument* document = RequestedDocument(request, &error);
    if (!document)
        return RespondError(request.id, kInvalidParams, error);
    if (m == "textDocument/formatting")
        return Respond(request.id, FormattingJson(*document));
    if (m == "textDocument/codeAction") {
        LspRange range;
        if (!ReadRange(request.Param("range"), &range))
            return RespondError(request.id, kInvalidParams, "codeAction needs a range");
        // The project file is read again because it may have changed since the findings were
        // published.
        LspProject project = ProjectOfDocument(document->uri);
        if (project.excluded)
            return Respond(request.id, "[]");
        auto published = published_.find(document->uri);
        // Stored findings are reused only when they were made with the same ignored codes.
        // Otherwise CodeActionsJson is called without them.
        if (published != published_.end() && published->second.ignored == project.ignored)
            return Respond(request.id,
                           CodeActionsJson(*document, range, project.ignored, published->second.diagnostics));
        return Respond(request.id, CodeActionsJson(*document, range, project.ignored));
    }
    LspPosition position;
    if (!ReadPosition(request.Param("position"), &position))
        return RespondError(request.id, kInvalidParams, m + " needs a position");
    Respond(request.id, m == "textDocument/hover" ? HoverJson(*document, position) : CompletionJson(*document, position));
}

// Null comes with the error filled in, and the text tells a document that was dropped for its size
// from one that was never opened.
const LspDocument* LspServer::RequestedDocument(const Request& request, std::string* error) const {
    const std::string* uri = StringMember(request.Param("textDocument"), "uri");
    if (!uri) {
        *error = "params.textDocument.uri is missing";
        return nullptr;
    }
    const LspDocument* document = Document(*uri);
    if (!document)
        *error = tooLarge_.count(*uri) ? "document '" + *uri + "' is too large to be held"
                                        : "unknown document '" + *uri + "' (not opened)";
    return document;
}

void LspServer::OnNotification(const Request& request) {
    const std::string& m = request.method;
    // Exit is taken before the state check below, so it ends the loop in RunLspServer even without
    // an initialize or a shutdown.
    if (m == "exit") {
        exited_ = true;
        return;
    }
    // Before initialize and after shutdown, notifications are dropped.
    if (!initialized_ || shutdown_)
        return;
    if (m == "textDocument/didOpen")
        DidOpen(request);
    else if (m == "textDocument/didChange")
        DidChange(request);
    else if (m == "textDocument/didClose")
        DidClose(request);
    // Others (initialized, didSave, $/cancelRequest, ...) need nothing.
}

void LspServer::DidOpen(const Request& request) {
    const JsonValue* item = request.Param("textDocument");
    const std::string* uri = StringMember(item, "uri");
    const std::string* text = StringMember(item, "text");
    long long version = 0;
    // A non-null uri proves that item is an object, so item can be used without a check of its
    // own.
    if (!uri || !text || !ReadVersion(item->Member("version"), &version)) {
        Notify("window/logMessage", "{\"type\":" + std::to_string(kLogWarning) +
                                        ",\"message\":\"didOpen without uri, version and text: ignored\"}");
        return;
    }
    // Keeps a URI from being listed as too large and held as a document at the same time. Opening
    // a URI that is already held replaces its text.
    tooLarge_.erase(*uri);
    LspDocument& document = documents_[*uri];
    document.uri = *uri;
    document.version = version;
    SetDocumentText(&document, *text);
    Publish(document);
}

// Applies the changes in the order sent, each range counted in the text left by the changes before
// it, and publishes once at the end. The dropped flag says that the text is not known at that
// point: range edits are then skipped, and a full text clears it. With a dropped document and the
// changes range, full, range, the first is skipped, the second sets the text and the third is
// applied to it.
void LspServer::DidChange(const Request& request) {
    const JsonValue* item = request.Param("textDocument");
    const std::string* uri = StringMember(item, "uri");
    const JsonValue* changes = request.Param("contentChanges");
    long long version = 0;
    if (!uri || !ReadVersion(item->Member("version"), &version) || !changes || changes->type != JsonValue::Array) {
        Notify("window/logMessage", "{\"type\":" + std::to_string(kLogWarning) +
                                        ",\"message\":\"didChange without uri, version and contentChanges: ignored\"}");
        return;
    }
    auto at = documents_.find(*uri);
    bool dropped = tooLarge_.count(*uri) > 0;
    if (at == documents_.end() && !dropped) {
        Notify("window/logMessage", "{\"type\":" + std::to_string(kLogWarning) + ",\"message\":" +
                                        JsonQuote("didChange of unknown document '" + *uri + "': ignored") + "}");
        return;
    }
    // The document is edited out of its place, which the end of this
    // function fills again or erases.
    LspDocument document = dropped ? LspDocument() : std::move(at->second);
    // Needed when the document had been dropped, since it then starts out as an empty LspDocument
    // without a URI.
    document.uri = *uri;
    document.version = version;
    for (const JsonValue& change : changes->items) {
        const std::string* text = StringMember(&change, "text");
        if (!text)
            continue; // not a change: nothing to apply
        const JsonValue* rangeValue = change.Member("range");
        LspRange range;
        if (!rangeValue) {
            SetDocumentText(&document, *text);
            dropped = false;
        } else if (!dropped && ReadRange(rangeValue, &range)) {
            ApplyDocumentEdit(&document, range, *text); // at most one message larger than the limit
        }
        // Checked after each change and not once at the end, so a run of insertions cannot grow
        // the text far past the limit.
        if (!dropped && document.text.size() > kMaxDocumentBytes)
            dropped = true;
    }
    if (dropped) {
        size_t size = document.text.size();
        documents_.erase(*uri);
        published_.erase(*uri);
        // Remembering the URI lets later changes be recognised, so that a full text can bring the
        // document back, and lets requests be told why it is not held.
        tooLarge_[*uri] = version;
        PublishTooLarge(*uri, version, size);
        return;
    }
    tooLarge_.erase(*uri);
    // The text moves back into its place first, and Publish works on the stored document.
    Publish(documents_[*uri] = std::move(document));
}

void LspServer::DidClose(const Request& request) {
    const std::string* uri = StringMember(request.Param("textDocument"), "uri");
    if (!uri)
        return;
    published_.erase(*uri);
    // The sum makes both erases run; with "||" the second would be skipped whenever the first
    // removed something.
    bool known = documents_.erase(*uri) + tooLarge_.erase(*uri) > 0;
    if (known) // the client's list of its findings goes with it
        Notify("textDocument/publishDiagnostics", "{\"uri\":" + JsonQuote(*uri) + ",\"diagnostics\":[]}");
}

// Handles one frame completely before reading the next, so answers go out in the order of the
// requests. The loop ends on an exit notification or when the input ends, and in both cases the
// server's state decides the exit code.
int RunLspServer(LspByteSource* input, const LspServer::Sender& send) {
    LspServer server(send);
    while (!server.Exited()) {
        LspFrame frame = ReadLspFrame(input);
        if (frame.status == FrameStatus::End)
            break;
        server.Handle(frame);
    }
    return server.ExitCode();
}
