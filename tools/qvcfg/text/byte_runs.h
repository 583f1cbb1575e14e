// Runs of bytes that a text's reader or writer passes over unchanged,
// found eight bytes at a time: a protocol message carries a whole document
// as one string, and its lines are mostly printable ASCII. Each test says
// only whether a word holds a byte that ends the run (exactly: no word is
// passed over that holds one); the byte itself is then found one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_runs {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether a byte of w is below n (n at most 128).
constexpr uint64_t HasBelow(uint64_t w, uint64_t n) {
    return (w - kOnes * n) & ~w & kHighs;
}

// Whether a byte of w is c.
constexpr uint64_t HasByte(uint64_t w, unsigned char c) {
    return HasBelow(w ^ (kOnes * c), 1);
}

// Whether a byte of w is above n (n below 128).
constexpr uint64_t HasAbove(uint64_t w, uint64_t n) {
    return ((w + kOnes * (127 - n)) | w) & kHighs;
}

inline uint64_t Word(const char* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The first offset from at (up to end) whose byte ends the run: words
// while wordEnds says none of theirs does, then bytes while byteEnds does
// not.
template <class WordEnds, class ByteEnds>
size_t RunEnd(const char* text, size_t at, size_t end, WordEnds wordEnds, ByteEnds byteEnds) {
    while (end - at >= 8 && !wordEnds(Word(text + at)))
        at += 8;
    while (at < end && !byteEnds(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

} // namespace byte_runs

// The end of a run of ASCII bytes (below 0x80) from at.
inline size_t AsciiRunEnd(const char* text, size_t at, size_t end) {
    return byte_runs::RunEnd(
        text, at, end, [](uint64_t w) { return (w & byte_runs::kHighs) != 0; },
        [](unsigned char c) { return c >= 0x80; });
}

// The end of a run of bytes that a JSON string holds as they are and that
// are printable ASCII: no control character, DEL, '"', '\\' or byte from
// 0x80.
inline size_t JsonPlainAsciiRunEnd(const char* text, size_t at, size_t end) {
    using namespace byte_runs;
    return RunEnd(
        text, at, end,
        [](uint64_t w) { return (HasBelow(w, 0x20) | HasAbove(w, 0x7E) | HasByte(w, '"') | HasByte(w, '\\')) != 0; },
        [](unsigned char c) { return c < 0x20 || c >= 0x7F || c == '"' || c == '\\'; });
}

// The end of a run of bytes inside a JSON string that stand for
// themselves: no control character, '"' or '\\'.
inline size_t JsonStringRunEnd(const char* text, size_t at, size_t end) {
    using namespace byte_runs;
    return RunEnd(
        text, at, end, [](uint64_t w) { return (HasBelow(w, 0x20) | HasByte(w, '"') | HasByte(w, '\\')) != 0; },
        [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; });
}
