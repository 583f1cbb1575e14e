// qvcfg lsp's latency: from a one-character change of a buffer to the
// diagnostics that the server publishes for it (the change's message read,
// the buffer edited, check's rules run over it, the answer written), for
// examples/encoder.cfg and for a file of 10,000 lines. Targets: 5 ms and
// 50 ms; each is printed as met or not met.
#include "qvcfg/edit/json_text.h"
#include "qvcfg/lsp/lsp_framing.h"
#include "qvcfg/lsp/lsp_server.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string ReadExample() {
    std::ifstream in(QV_BENCH_EXAMPLE, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The example's settings, then other sections of key lines and comments up
// to 10,000 lines, as a preset that also carries a host's own sections.
std::string TenThousandLines(const std::string& example) {
    std::string text = example;
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    for (int i = 0; lines < 10000; ++i) {
        if (i % 50 == 0)
            text += "[Host Section " + std::to_string(i / 50) + "]\n";
        else if (i % 10 == 0)
            text += "# note " + std::to_string(i) + " about the host's own settings\n";
        else
            text += "host_setting_" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
        ++lines;
    }
    return text;
}

std::string Frame(const std::string& body) {
    return FrameLspMessage(body);
}

// A server with the text open, as an editor leaves it after didOpen.
struct OpenServer {
    std::string published; // the last message the server wrote
    LspServer server{[this](const std::string& body) { published = body; }};

    explicit OpenServer(const std::string& text) {
        Send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}");
        Send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":"
             "\"file:///bench.cfg\",\"languageId\":\"ini\",\"version\":1,\"text\":" +
             JsonQuote(text) + "}}}");
    }
    void Send(const std::string& body) {
        std::string framed = Frame(body);
        LspMemorySource source(framed.data(), framed.size());
        server.Handle(ReadLspFrame(&source));
    }
};

// One character typed into the value of level_id (line 6 of the example):
// "41" becomes "411" and back, so that the buffer does not grow.
std::string TypedCharacter(long long version) {
    bool insert = version % 2 == 0;
    return "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{\"uri\":"
           "\"file:///bench.cfg\",\"version\":" +
           std::to_string(version) + "},\"contentChanges\":[{\"range\":{\"start\":{\"line\":6,\"character\":36},"
           "\"end\":{\"line\":6,\"character\":" + (insert ? "36" : "37") + "}},\"text\":\"" + (insert ? "1" : "") +
           "\"}]}}";
}

void DiagnosticsAfterChange(benchmark::State& state, const std::string& text) {
    OpenServer open(text);
    long long version = 1;
    for (auto _ : state) {
        open.Send(TypedCharacter(++version));
        benchmark::DoNotOptimize(open.published.data());
    }
    if (open.published.find("publishDiagnostics") == std::string::npos)
        state.SkipWithError("the server published no diagnostics");
}

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> micros;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            micros[run.benchmark_name().substr(0, run.benchmark_name().find("/real_time"))] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string example = ReadExample();
    const std::string large = TenThousandLines(example);
    const std::string kExample = "diagnostics after a change (examples/encoder.cfg)";
    const std::string kLarge = "diagnostics after a change (10,000 lines)";
    benchmark::RegisterBenchmark(kExample.c_str(), [&](benchmark::State& s) { DiagnosticsAfterChange(s, example); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kLarge.c_str(), [&](benchmark::State& s) { DiagnosticsAfterChange(s, large); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto verdict = [&](const std::string& name, double limitMicros) {
        auto at = collector.micros.find(name);
        if (at == collector.micros.end())
            return;
        std::printf("%-52s %9.0f us  (target %6.0f us): %s\n", name.c_str(), at->second, limitMicros,
                    at->second <= limitMicros ? "met" : "NOT MET");
    };
    verdict(kExample, 5000);
    verdict(kLarge, 50000);
    return 0;
}
