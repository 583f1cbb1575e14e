// check's stream findings over arbitrary bytes, past the 64 KiB read block:
// the rules judge whatever the module loads without overflowing, every
// finding has a listed code, stands on a line of the file (or none, for a
// value judged as zero) and says something in printable ASCII.
#include "qvcfg/check/check_codes.h"
#include "qvcfg/check/check_stream_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken guarantee: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                       std::count(bytes.begin(), bytes.end(), '\r')) + 1;
    for (bool assumeZero : {false, true}) {
        std::vector<CheckFinding> findings;
        CheckStreamRulesText("f.cfg", bytes, assumeZero, &findings);
        for (const CheckFinding& f : findings) {
            Check(f.kind == FindingKind::Stream || (f.kind == FindingKind::Finding && f.code == "qp-min-above-max"),
                  "stream findings are of the stream kind, the one consistency check an ordinary finding");
            Check(IsCheckCode(f.code.c_str()), "every code is listed");
            Check(f.line >= 0 && static_cast<size_t>(f.line) <= lines, "a finding's line is one of the file's");
            Check(assumeZero || f.line > 0, "without --assume-zero a finding is about a line of the file");
            Check(!f.message.empty(), "a finding says something");
            for (char c : f.message)
                Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
                      "a stream message is printable ASCII");
        }
    }
    return 0;
}
