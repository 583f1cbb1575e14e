// qvcfg lsp through its standard input and output, as an editor drives it:
// golden transcripts (tests/fixtures/qvcfg/lsp/NAME.in, what the client
// sends; NAME.out, every message the server sends back, one body a line)
// over the whole session and the bad inputs, and the framing of every
// answer checked byte for byte.
//
// A transcript line is one of:
//   {...}                 a message, sent with its Content-Length header
//   open URI FILE         didOpen (version 1) of the fixture FILE's bytes
//   raw TEXT              TEXT as it is, after \r, \n and \\ are decoded
//   # ...                 a comment
#include "support/test_files.h"
#include "support/timed_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The bytes a transcript stands for.
std::string ClientBytes(const std::string& transcript) {
    std::istringstream in(transcript);
    std::string line, bytes;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '{') {
            bytes += Frame(line);
        } else if (line.compare(0, 4, "raw ") == 0) {
            bytes += Unescape(line.substr(4));
        } else if (line.compare(0, 5, "open ") == 0) {
            size_t space = line.find(' ', 5);
            std::string uri = line.substr(5, space - 5);
            std::string text = ReadBytes(FixturePath("qvcfg/lsp/" + line.substr(space + 1)));
            bytes += Frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
                           "{\"uri\":" + JsonString(uri) + ",\"languageId\":\"ini\",\"version\":1,\"text\":" +
                           JsonString(text) + "}}}");
        } else {
            ADD_FAILURE() << "transcript line not understood: " << line;
        }
    }
    return bytes;
}

// The bodies of the server's messages, one a line; a framing fault fails.
std::string ServerBodies(const std::string& output) {
    std::string bodies;
    size_t at = 0;
    while (at < output.size()) {
        const std::string prefix = "Content-Length: ";
        if (output.compare(at, prefix.size(), prefix) != 0) {
            ADD_FAILURE() << "no header at byte " << at << ": " << output.substr(at, 80);
            break;
        }
        size_t end = output.find("\r\n\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "header without its blank line at byte " << at;
            break;
        }
        size_t length = std::stoul(output.substr(at + prefix.size(), end - at - prefix.size()));
        bodies += output.substr(end + 4, length) + "\n";
        at = end + 4 + length;
        if (at > output.size())
            ADD_FAILURE() << "body shorter than its Content-Length";
    }
    return bodies;
}

struct Session {
    int exitCode;
    std::string bodies;
    std::string err;
};

class QvcfgLsp : public ::testing::Test {
protected:
    Session Run(const std::string& clientBytes) {
        WriteBytes(folder_.Path("in"), clientBytes);
        TimedProcess p;
        p.program = QV_TEST_QVCFG;
        p.arguments = {"lsp"};
        p.folder = folder_.Root();
        p.inputPath = folder_.Path("in");
        p.outputPath = folder_.Path("out"); // the raw bytes, header line ends included
        p.timeoutSeconds = 120;
        ProcessResult r = RunTimedProcess(p);
        return Session{r.exitCode, ServerBodies(ReadBytes(folder_.Path("out"))), r.err};
    }
    ScratchFolder folder_;
};

struct TranscriptCase {
    const char* name;
    int exitCode; // the protocol's: 0 after shutdown, 1 otherwise
};

const TranscriptCase kTranscripts[] = {
    {"session", 0},     // initialize, open, change, diagnostics, completion, hover, code action,
                        // formatting, shutdown, exit
    {"incremental", 0}, // incremental changes in UTF-16 positions, surrogate pairs and non-ASCII text
    {"completion", 0},  // sections, keys and the values of profile_id and level_id
    {"hover", 0},       // keys, values, the frame rate, profiles and levels
    {"bad_input", 1},   // malformed JSON-RPC and framing, unknown documents, positions past the end
    {"lifecycle", 0},   // requests before initialize and after shutdown, messages after exit
    {"suppressions", 0}, // the buffer's suppression comments, as check applies them
    {"code_action", 0},  // check --fix's fixes by code and all of them, as edits of the lines involved
    {"formatting", 0},   // qvcfg fmt's layout as edits; a buffer fmt leaves alone gets none
};

TEST_F(QvcfgLsp, TranscriptsMatchTheirGoldenAnswers) {
    for (const TranscriptCase& c : kTranscripts) {
        std::string in = ReadBytes(FixturePath(std::string("qvcfg/lsp/") + c.name + ".in"));
        Session s = Run(ClientBytes(in));
        EXPECT_EQ(s.exitCode, c.exitCode) << c.name << ": " << s.err;
        EXPECT_EQ(s.err, "") << c.name;
        EXPECT_EQ(s.bodies, ReadBytes(FixturePath(std::string("qvcfg/lsp/") + c.name + ".out"))) << c.name;
    }
}

// A message far larger than the server reads is read past, answered with
// an error, and the session goes on with the next message.
TEST_F(QvcfgLsp, HugeMessageIsReadPastWithAnError) {
    const std::string open = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
                             "{\"uri\":\"file:///huge.cfg\",\"languageId\":\"ini\",\"version\":1,\"text\":\"";
    std::string huge = open + std::string(100u << 20, '#') + "\"}}}";
    Session s = Run(Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}") + Frame(huge) +
                    Frame("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/hover\",\"params\":{\"textDocument\":"
                          "{\"uri\":\"file:///huge.cfg\"},\"position\":{\"line\":0,\"character\":0}}}") +
                    Frame("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"shutdown\"}") +
                    Frame("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}"));
    EXPECT_EQ(s.exitCode, 0) << s.err;
    std::istringstream lines(s.bodies);
    std::string initialize, tooLarge, hover, shutdown, rest;
    std::getline(lines, initialize);
    std::getline(lines, tooLarge);
    std::getline(lines, hover);
    std::getline(lines, shutdown);
    EXPECT_EQ(tooLarge, "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"message of " +
                            std::to_string(huge.size()) + " bytes is larger than the 16777216 bytes the server reads\"}}");
    EXPECT_EQ(hover, "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32602,\"message\":\"unknown document "
                     "'file:///huge.cfg' (not opened)\"}}");
    EXPECT_EQ(shutdown, "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":null}");
    EXPECT_FALSE(std::getline(lines, rest));
}

// A message of many small values (each costs far more memory than its text)
// is refused as a whole, and the session goes on.
TEST_F(QvcfgLsp, MessageOfTooManyValuesIsRefused) {
    std::string values = "0";
    for (int i = 0; i < 100000; ++i)
        values += ",0";
    Session s = Run(Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}") +
                    Frame("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"x\",\"params\":[" + values + "]}") +
                    Frame("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"shutdown\"}") +
                    Frame("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}"));
    EXPECT_EQ(s.exitCode, 0) << s.err;
    size_t refused = s.bodies.find('\n') + 1;
    EXPECT_EQ(s.bodies.substr(refused, s.bodies.find('\n', refused) - refused),
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"not valid JSON: more "
              "than 100000 values at offset 200037\"}}");
    EXPECT_NE(s.bodies.find("{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":null}"), std::string::npos);
}

// Input that ends inside a header or a body ends the session: no hang.
TEST_F(QvcfgLsp, InputCutShortEndsTheServer) {
    const std::string initialize = Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}");
    for (const std::string& tail : {std::string("Content-Length: 50\r\n\r\n{\"jsonrpc\""),
                                    std::string("Content-Len"), std::string("Content-Length: 99999999999999\r\n\r\n")}) {
        Session s = Run(initialize + tail);
        EXPECT_EQ(s.exitCode, 1) << tail;
        EXPECT_EQ(s.bodies.substr(0, 26), "{\"jsonrpc\":\"2.0\",\"id\":1,\"r") << tail;
    }
}

// The file: URI of a path, as an editor writes it: '/' separators, a drive
// after "file:///", blanks and '%' escaped.
std::string FileUri(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string uri = path.size() > 1 && path[1] == ':' ? "file:///" : "file://";
    for (char c : path) {
        if (c == ' ' || c == '%' || c == '#' || c == '?') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            uri += escape;
        } else {
            uri += c;
        }
    }
    return uri;
}

// "URI: code code ..." for each publishDiagnostics of the session.
std::string PublishedCodes(const std::string& bodies) {
    std::istringstream in(bodies);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find("\"textDocument/publishDiagnostics\"") == std::string::npos)
            continue;
        size_t uri = line.find("\"uri\":\"") + 7;
        out += line.substr(uri, line.find('"', uri) - uri) + ":";
        for (size_t at = line.find("\"code\":\""); at != std::string::npos; at = line.find("\"code\":\"", at)) {
            at += 8;
            out += " " + line.substr(at, line.find('"', at) - at);
        }
        out += "\n";
    }
    return out;
}

// The nearest .qvcfg upward from the file a buffer's URI names applies as
// in check: its ignored codes go, its excludes get no diagnostics, and one
// check cannot read is an error diagnostic of its own. A URI that names no
// local file has no project file.
TEST_F(QvcfgLsp, ProjectFileAppliesToBuffersByTheirUri) {
    std::filesystem::create_directories(folder_.Path("proj/sub dir"));
    std::filesystem::create_directories(folder_.Path("bad"));
    WriteBytes(folder_.Path("proj/.qvcfg"), "[check]\nignore = unknown-key\nexclude = skipped.cfg\n");
    WriteBytes(folder_.Path("bad/.qvcfg"), "[other]\n");
    const std::string text = "[ZOD IZE Settings]\\nprofle_id = 1\\nnum_threads =\\n";
    const std::vector<std::string> uris = {FileUri(folder_.Path("proj/sub dir/a.cfg")),
                                           FileUri(folder_.Path("proj/skipped.cfg")),
                                           FileUri(folder_.Path("bad/b.cfg")), "untitled:Untitled-1"};
    std::string client = Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}");
    for (const std::string& uri : uris)
        client += Frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":" +
                        JsonString(uri) + ",\"languageId\":\"ini\",\"version\":1,\"text\":\"" + text + "\"}}}");
    // No quick fix for a finding the project file leaves out.
    client += Frame("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/codeAction\",\"params\":{\"textDocument\":"
                    "{\"uri\":" + JsonString(uris[0]) + "},\"range\":{\"start\":{\"line\":1,\"character\":0},\"end\":"
                    "{\"line\":1,\"character\":0}},\"context\":{\"diagnostics\":[]}}}");
    client += Frame("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"shutdown\"}") +
              Frame("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
    Session s = Run(client);
    EXPECT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(PublishedCodes(s.bodies), uris[0] + ": no-value\n" + uris[1] + ":\n" + uris[2] +
                                            ": project-file unknown-key no-value\n" + uris[3] +
                                            ": unknown-key no-value\n");
    EXPECT_NE(s.bodies.find("{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":[]}"), std::string::npos);
    EXPECT_NE(s.bodies.find("unknown section [other]"), std::string::npos);
}

} // namespace
