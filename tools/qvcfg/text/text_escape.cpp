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

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::string EscapeBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (IsControl(c) || c >= 0x80)
            AppendEscape(&out, c);
        else
            out += ch;
    }
    return out;
}

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (IsControl(c))
            AppendEscape(&out, c);
        else
            out += ch;
    }
    return out;
}
