/*
 * Checks and writes UTF-8, and encodes bytes as base64. IsUtf8 walks the string by the lengths
 * that Utf8SequenceLength returns and stops at the first 0, while AppendUtf8 and Base64 work on
 * their own. No state is kept between calls.
 */
#include "qvcfg/text/utf8_text.h"

size_t Utf8SequenceLength(const std::string& text, size_t at) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short fails the
    // range checks below.
    auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    unsigned c = byte(0);
    // Without this test the 0 from past the end would count as a one-byte character.
    if (at >= text.size())
        return 0;
    if (c < 0x80)
        return 1;
    size_t length;
    unsigned low = 0x80, high = 0xBF; // the allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // no overlong form
        if (c == 0xED)
            high = 0x9F; // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// An empty string counts as UTF-8.
bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        size_t n = Utf8SequenceLength(text, at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

// Does not check the code point. U+00E9 takes the second branch and becomes C3 A9.
void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes missing from the last group stay 0 and their digits become '='. The single byte
        // 0x4D gives 0x4D0000, digits 19 and 16, hence "TQ==".
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        if (n > 1)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += n > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += n > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}
