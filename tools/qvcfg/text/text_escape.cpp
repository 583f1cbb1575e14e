#include "qvcfg/text/text_escape.h"

#include <cstdint>
#include <cstring>

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string* out, unsigned char c) {
    switch (c) {
    case '\t':
        *out += "\\t";
        return;
    case '\r':
        *out += "\\r";
        return;
    case '\n':
        *out += "\\n";
        return;
    default:
        *out += "\\x";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
}

// Which bytes each form escapes, looked up rather than compared: a message
// is mostly a run of bytes that stay, appended at once.
struct EscapedBytes {
    bool controls[256] = {};
    bool nonAscii[256] = {}; // the controls and the bytes from 0x80

    constexpr EscapedBytes() {
        for (int c = 0; c < 256; ++c) {
            controls[c] = c < 0x20 || c == 0x7F;
            nonAscii[c] = controls[c] || c >= 0x80;
        }
    }
};

constexpr EscapedBytes kEscaped;

// Eight bytes at a time: whether a word may hold a byte that a form escapes
// (a control, and for the form that escapes them the bytes from 0x80). It
// is never false for a word that holds one (the byte loop then decides);
// most words of a message hold none and are passed over whole. A byte is
// below 0x20 when subtracting 0x20 borrows into its high bit, which was
// clear; it is 0x7F when its XOR with 0x7F is zero, found the same way.
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

bool MayHoldEscaped(const char* bytes, bool highBytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    uint64_t below = (word - kOnes * 0x20) & ~word;
    uint64_t del = word ^ (kOnes * 0x7F);
    uint64_t isDel = (del - kOnes) & ~del;
    return ((below | isDel | (highBytes ? word : 0)) & kHighBits) != 0;
}

std::string Escape(const std::string& text, const bool (&escaped)[256], bool highBytes) {
    std::string out;
    out.reserve(text.size());
    const size_t size = text.size();
    size_t kept = 0; // the start of the run of bytes that stay
    for (size_t i = 0; i < size;) {
        if (size - i >= 8 && !MayHoldEscaped(text.data() + i, highBytes)) {
            i += 8;
            continue;
        }
        for (size_t end = size - i >= 8 ? i + 8 : size; i < end; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (!escaped[c])
                continue;
            out.append(text, kept, i - kept);
            AppendEscape(&out, c);
            kept = i + 1;
        }
    }
    out.append(text, kept, std::string::npos);
    return out;
}

} // namespace

std::string EscapeBytes(const std::string& text) {
    return Escape(text, kEscaped.nonAscii, true);
}

std::string EscapeControls(const std::string& text) {
    return Escape(text, kEscaped.controls, false);
}
