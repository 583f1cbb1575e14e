// qvcfg lsp: a language server for settings files over JSON-RPC. The server
// holds the editor's buffers (never the files on disk), answers requests
// and publishes check's findings as diagnostics when a buffer opens or
// changes. Every message is checked before it is acted on: what is not
// JSON-RPC gets the protocol's error, or is ignored where the protocol says
// so (a notification), and nothing a peer sends can stop the server but
// "exit" or the end of its input.
#pragma once

#include "qvcfg/lsp/lsp_diagnostics.h"
#include "qvcfg/lsp/lsp_document.h"
#include "qvcfg/lsp/lsp_framing.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// A document larger than this (after a change) is dropped, with one
// diagnostic that says why, until a full change makes it small again.
constexpr size_t kMaxDocumentBytes = kMaxMessageBytes;

class LspServer {
public:
    using Sender = std::function<void(const std::string& body)>;
    explicit LspServer(Sender send) : send_(std::move(send)) {}

    // Acts on one frame of the input.
    void Handle(const LspFrame& frame);

    bool Exited() const { return exited_; }
    // The protocol's exit code: 0 after shutdown, 1 otherwise.
    int ExitCode() const { return shutdown_ ? 0 : 1; }

    // For tests and the benchmark: the open document at uri, or null.
    const LspDocument* Document(const std::string& uri) const;

private:
    struct Request;
    void HandleMessage(const std::string& body);
    void Respond(const std::string& id, const std::string& result);
    void RespondError(const std::string& id, int code, const std::string& message);
    void Notify(const std::string& method, const std::string& params);
    void Publish(const LspDocument& document);
    void PublishTooLarge(const std::string& uri, long long version, size_t size);

    void OnRequest(const Request& request);
    void OnNotification(const Request& request);
    void DidOpen(const Request& request);
    void DidChange(const Request& request);
    void DidClose(const Request& request);
    const LspDocument* RequestedDocument(const Request& request, std::string* error) const;

    Sender send_;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;
    std::map<std::string, LspDocument> documents_;
    // The diagnostics last published for an open document's text, with the
    // project's ignored codes they were found with: a code action on the
    // same text and codes starts from them instead of checking it again.
    struct Published {
        std::set<std::string> ignored;
        std::vector<LspDiagnostic> diagnostics;
    };
    std::map<std::string, Published> published_;
    std::map<std::string, long long> tooLarge_; // uri -> version of a dropped document
};

// Reads frames from input until "exit" or its end; returns the exit code.
int RunLspServer(LspByteSource* input, const LspServer::Sender& send);
