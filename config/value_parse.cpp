// Parsing value texts into typed values.
#include "config/ascii.h"
#include "config/config_heap.h"
#include "config/value_text.h"

#include <charconv>
#include <limits>

namespace {

// Base 16 only when the text itself begins with "0x" or "0X": "-0x10" and
// " 0x10" are decimal (and read as 0), and there is no octal form.
bool HasHexPrefix(const char* text, const char* end) {
    return end - text >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The common steps of both integer parses. The magnitude sticks at the
// largest 64-bit value once it overflows, which is enough to saturate.
struct ParsedInteger {
    bool negative;
    bool any;
    uint64_t magnitude;
};

ParsedInteger ParseMagnitude(const char* text, const char* end) {
    ParsedInteger r{false, false, 0};
    int base = HasHexPrefix(text, end) ? 16 : 10;
    while (text < end && IsWhiteSpace(*text))
        ++text;
    if (text < end && (*text == '+' || *text == '-'))
        r.negative = *text++ == '-';
    if (base == 16)
        text += 2;
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    if (base == 10) {
        // Decimal digits, the common case, without the digit-value lookup.
        for (unsigned d; text < end && (d = static_cast<unsigned char>(*text) - static_cast<unsigned>('0')) < 10;
             ++text) {
            r.any = true;
            r.magnitude = r.magnitude > (kMost - d) / 10 ? kMost : r.magnitude * 10 + d;
        }
        return r;
    }
    for (; text < end; ++text) {
        int digit = HexDigitValue(*text);
        if (digit < 0)
            break;
        r.any = true;
        uint64_t d = static_cast<unsigned>(digit);
        r.magnitude = r.magnitude > (kMost - d) / 16 ? kMost : r.magnitude * 16 + d;
    }
    return r;
}

template <typename Int>
Int Saturate(const ParsedInteger& p) {
    using Limits = std::numeric_limits<Int>;
    if (!p.any)
        return 0;
    if (p.negative) {
        uint64_t most = static_cast<uint64_t>(Limits::max()) + 1;
        return p.magnitude >= most ? Limits::min() : static_cast<Int>(-static_cast<Int>(p.magnitude));
    }
    return p.magnitude > static_cast<uint64_t>(Limits::max()) ? Limits::max() : static_cast<Int>(p.magnitude);
}

// For a decimal text [text, end) out of the range of a double: whether it is
// too large (infinity) rather than too small (0), from the decimal exponent
// of its first significant digit.
bool OverflowsToInfinity(const char* text, const char* end) {
    long magnitude = 0;
    bool significant = false;
    const char* p = text;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        significant = significant || *p != '0';
        if (significant)
            ++magnitude;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (!significant && *p != '0')
                significant = true;
            if (!significant)
                --magnitude;
        }
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

int HexDigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        u = static_cast<unsigned char>(u - ('a' - 'A'));
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

int32_t ParseIntegerText(const char* text, size_t length) {
    return Saturate<int32_t>(ParseMagnitude(text, text + length));
}

int64_t ParseInteger64Text(const char* text, size_t length) {
    return Saturate<int64_t>(ParseMagnitude(text, text + length));
}

double ParseDecimalText(const char* text, size_t length) {
    const char* end = text + length;
    while (text < end && IsWhiteSpace(*text))
        ++text;
    bool negative = false;
    if (text < end && (*text == '+' || *text == '-'))
        negative = *text++ == '-';
    if (text < end && (*text == '+' || *text == '-'))
        return 0.0; // one sign only
    double value = 0.0;
    auto r = std::from_chars(text, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        value = OverflowsToInfinity(text, r.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}
