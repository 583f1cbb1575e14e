// The classifier of a line (ConfigClassifyTextLine) and the search for the
// marks (ConfigMarkWindow), inline: the load steps through every line with
// them, and each reading of the format reaches them through
// config_line_view.h, which includes this at its end (include that one).
//
// The kinds, by the first rule that applies:
//   "[name] rest"        a section header: "[" first, then anything but "]".
//                        The name runs to the first "]" (or the line's end);
//                        a comment is what follows the first "#" after the
//                        "]". Other text after "]" is dropped.
//   "key part = value part #comment"
//                        a key line: any line that does not begin with "#"
//                        or "=". The key is the first word of the key part
//                        (up to the first "=" or "#"); the value is the value
//                        part (up to the first "#") without its trailing and
//                        then leading blanks (tabs stay). A comment needs a
//                        non-empty value part and at least one character
//                        after its "#". Without "=", or with an empty value
//                        part, the rest of the line is dropped.
//   "#text", "=text"     a raw line, carried as its text.
// An empty line is dropped.
#pragma once

#include "config/ascii.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace config_line_view_detail {

inline size_t FirstOf(const char* text, size_t length, char wanted) {
    const void* at = std::memchr(text, wanted, length);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text) : length;
}

// Sixteen characters at a time, in one vector register (SSE2 on every
// build of the module).
typedef unsigned char Chunk __attribute__((vector_size(16)));
constexpr size_t kChunk = sizeof(Chunk);

inline Chunk Splat(unsigned char c) {
    return Chunk{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
}

// A comparison of two chunks gives a byte of all ones where it held and
// zero elsewhere: bit i of the result is set when it held for character i.
template <typename Held>
inline uint32_t HeldBits(Held held) {
    static_assert(sizeof(Held) == kChunk, "one result byte per character");
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(held)));
#else
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first character is the low byte of a word");
    uint64_t half[2];
    std::memcpy(half, &held, sizeof half);
    constexpr uint64_t kHigh = 0x8080808080808080u, kGather = 0x0002040810204081u;
    return static_cast<uint32_t>(((half[0] & kHigh) * kGather) >> 56) |
           static_cast<uint32_t>(((half[1] & kHigh) * kGather) >> 56) << 8;
#endif
}

// The end of the word that starts at from: the first white space before
// limit, or limit. White space is never above " ", so sixteen characters at
// a time are passed over while none of them is at most " "; from the first
// that is, the word is looked at character by character.
inline size_t WordEnd(const char* text, size_t from, size_t limit) {
    const Chunk blank = Splat(' ');
    size_t n = from;
    for (; limit - n >= kChunk; n += kChunk) {
        Chunk c;
        std::memcpy(&c, text + n, kChunk);
        uint32_t atMostBlank = HeldBits(c <= blank);
        if (atMostBlank != 0) {
            n += static_cast<size_t>(__builtin_ctz(atMostBlank));
            break;
        }
    }
    while (n < limit && !IsWhiteSpace(text[n]))
        ++n;
    return n;
}

inline void Clear(ConfigLineView* view, int32_t kind) {
    view->kind = kind;
    view->name = view->value = view->comment = ConfigSpan{0, 0};
}

inline void Section(const char* text, size_t length, ConfigLineView* view) {
    Clear(view, SectionLine);
    size_t close = 1 + FirstOf(text + 1, length - 1, ']');
    view->name = ConfigSpan{1, close - 1};
    if (close < length) {
        size_t hash = close + FirstOf(text + close, length - close, '#');
        if (hash < length)
            view->comment = ConfigSpan{hash + 1, length - hash - 1};
    }
}

// hash and equals: the line's first "#" and "=" (length for none), or
// kConfigUnmarked.
inline void Key(const char* text, size_t length, size_t hash, size_t equals, ConfigLineView* view) {
    Clear(view, KeyLine);
    // The key part ends at the first "=" or "#"; the value part, after an
    // "=", at the first "#" (none lies before the "=").
    if (hash == kConfigUnmarked || equals == kConfigUnmarked) {
        hash = FirstOf(text, length, '#');
        equals = FirstOf(text, hash, '=');
    }
    size_t keyPart = equals < hash ? equals : hash;
    size_t keyStart = 0;
    while (keyStart < keyPart && IsWhiteSpace(text[keyStart]))
        ++keyStart;
    view->name = ConfigSpan{keyStart, WordEnd(text, keyStart, keyPart) - keyStart};
    if (keyPart == hash) // no "=" before the first "#" or the end
        return;
    size_t valueStart = keyPart + 1;
    size_t valuePartEnd = hash;
    if (valuePartEnd == valueStart)
        return;
    size_t end = valuePartEnd;
    while (end > valueStart && IsBlank(text[end - 1]))
        --end;
    size_t start = valueStart;
    while (start < end && IsBlank(text[start]))
        ++start;
    view->value = ConfigSpan{start, end - start};
    if (valuePartEnd + 1 < length) // a "#" and at least one character after it
        view->comment = ConfigSpan{valuePartEnd + 1, length - valuePartEnd - 1};
}

inline bool Classify(const char* text, size_t length, bool endsWithLineEnd, size_t hash, size_t equals,
                     ConfigLineView* view) {
    if (length == 0)
        return false;
    switch (ConfigLineKindOf(text, length, endsWithLineEnd)) {
    case LongLine:
        Clear(view, LongLine);
        break;
    case SectionLine:
        Section(text, length, view);
        break;
    case RawLine:
        Clear(view, RawLine);
        view->name = ConfigSpan{0, length};
        break;
    default:
        Key(text, length, hash, equals, view);
        break;
    }
    return true;
}

} // namespace config_line_view_detail

inline bool ConfigClassifyTextLine(const ConfigTextLine& line, ConfigLineView* view) {
    return config_line_view_detail::Classify(line.text, line.length, line.endsWithLineEnd, line.hash, line.equals,
                                             view);
}

inline ConfigBlankBits ConfigFindBlanks32(const char* text) {
    using namespace config_line_view_detail;
    const Chunk blank = Splat(' ');
    ConfigBlankBits bits{0, 0};
    for (size_t at = 0; at < 32; at += kChunk) {
        Chunk c;
        std::memcpy(&c, text + at, kChunk);
        bits.atMostBlank |= HeldBits(c <= blank) << at;
        bits.blanks |= HeldBits(c == blank) << at;
    }
    return bits;
}

inline ConfigMarkBits ConfigMarkWindow(const char* text, size_t count) {
    using namespace config_line_view_detail;
    unsigned char padded[kConfigMarkWindow];
    if (count < kConfigMarkWindow) { // zero bytes are none of the four
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, text, count);
        text = reinterpret_cast<const char*>(padded);
    }
    const Chunk lf = Splat('\n'), cr = Splat('\r'), hash = Splat('#'), equals = Splat('=');
    ConfigMarkBits bits{0, 0, 0};
    for (size_t at = 0; at < kConfigMarkWindow; at += kChunk) {
        Chunk c;
        std::memcpy(&c, text + at, kChunk);
        bits.ends |= static_cast<uint64_t>(HeldBits((c == lf) | (c == cr))) << at;
        bits.hashes |= static_cast<uint64_t>(HeldBits(c == hash)) << at;
        bits.equalSigns |= static_cast<uint64_t>(HeldBits(c == equals)) << at;
    }
    return bits;
}

