// qvcfg lsp: the language server on standard input and output.
#include "qvcfg/cli/command_table.h"
#include "qvcfg/cli/commands.h"
#include "qvcfg/lsp/lsp_server.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace {

const char kHelp[] =
    "usage: qvcfg lsp\n"
    "\n"
    "Runs a language server for .cfg and .ini settings files on standard\n"
    "input and output (the Language Server Protocol 3.17, JSON-RPC with\n"
    "Content-Length headers), for editors to start. It publishes the findings\n"
    "of qvcfg check for each open buffer as diagnostics whenever the buffer\n"
    "opens or changes, completes the section name, the 133 keys and the values\n"
    "of profile_id and level_id, and shows on hover what the module reads.\n"
    "Code actions are the fixes of qvcfg check --fix (of the diagnostic's line,\n"
    "or all of them), formatting is the layout of qvcfg fmt, both as edits of\n"
    "the lines that change. The nearest .qvcfg upward from the file a buffer's\n"
    "URI names applies as in check. It works on the editor's buffers and\n"
    "writes no file.\n"
    "\n";

} // namespace

// Help and argument errors are settled first. From then on standard output is for the framed
// messages of send, since other text between them would break the client's reading of the stream.
int CommandLsp(const CommandLine& line) {
    // The joined help text is a temporary that lives until the whole condition is evaluated, so
    // the pointer holds for the call.
    if (WantsHelp(line.arguments, (kHelp + OptionsHelp("lsp")).c_str()))
        return 0;
    ParsedArguments parsed;
    if (!ParseArguments("lsp", line.arguments, &parsed))
        return 2;
    if (!parsed.operands.empty())
        return Fail("lsp takes no arguments (see qvcfg lsp --help)");
#if defined(_WIN32)
    // The header's byte counts hold only for bytes passed through unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A client that goes away is the end of the session, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    bool writable = true;
    auto send = [&](const std::string& body) {
        std::string message = FrameLspMessage(body);
        // After a short write, the client would count later bytes into the message that was cut
        // off. So the first failure clears writable, and && then skips every later write. The
        // flush is needed because stdout may be buffered while the client waits for the answer.
        writable = writable && std::fwrite(message.data(), 1, message.size(), stdout) == message.size() &&
                   std::fflush(stdout) == 0;
    };
    LspFileSource input(stdin);
    return RunLspServer(&input, send);
}
