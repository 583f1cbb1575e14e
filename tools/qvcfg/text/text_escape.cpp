#include "qvcfg/text/text_escape.h"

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

std::string Escape(const std::string& text, const bool (&escaped)[256]) {
    std::string out;
    out.reserve(text.size());
    size_t kept = 0; // the start of the run of bytes that stay
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!escaped[c])
            continue;
        out.append(text, kept, i - kept);
        AppendEscape(&out, c);
        kept = i + 1;
    }
    out.append(text, kept, std::string::npos);
    return out;
}

} // namespace

std::string EscapeBytes(const std::string& text) {
    return Escape(text, kEscaped.nonAscii);
}

std::string EscapeControls(const std::string& text) {
    return Escape(text, kEscaped.controls);
}
