// Formatting typed values into value texts.
#include "config/value_text.h"

#include <charconv>
#include <cstring>

namespace {

// Gives the length without the terminator, or -1 when the conversion ran out of room. The
// terminator goes at r.ptr, so callers must end their range one character before the buffer's end.
long Finish(char* buffer, size_t capacity, std::to_chars_result r) {
    if (r.ec != std::errc() || static_cast<size_t>(r.ptr - buffer) >= capacity)
        return -1;
    *r.ptr = '\0';
    return r.ptr - buffer;
}

} // namespace

long FormatValueText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row) {
    // With no capacity, the subtraction below would put last before the buffer.
    if (capacity == 0)
        return -1;
    char* last = buffer + capacity - 1; // room for the terminator
    switch (row.kind) {
    case ValueUnsigned:
    case ValueSigned:
        // LoadInteger has applied the row's width and sign, so one signed 64-bit conversion serves
        // both kinds: a uint32 of 4294967295 stays positive.
        return Finish(buffer, capacity, std::to_chars(buffer, last, LoadInteger(storage, row)));
    case ValueInt64: {
        // Written as the nearest double with no decimals: exact up to 2^53.
        auto asDouble = static_cast<double>(LoadInteger(storage, row));
        // 9007199254740993, which is 2^53 + 1, comes out as 9007199254740992.
        return Finish(buffer, capacity, std::to_chars(buffer, last, asDouble, std::chars_format::fixed, 0));
    }
    case ValueDouble: {
        double v;
        std::memcpy(&v, storage, sizeof v);
        // Fixed notation can grow long: 1.5e308 takes 320 characters before the terminator.
        return Finish(buffer, capacity, std::to_chars(buffer, last, v, std::chars_format::fixed, 10));
    }
    case ValueText: {
        const char* text;
        std::memcpy(&text, storage, sizeof text);
        size_t n = text ? std::strlen(text) : 0;
        if (n >= capacity)
            return -1;
        std::memcpy(buffer, text ? text : "", n);
        buffer[n] = '\0';
        return static_cast<long>(n);
    }
    case ValueNone:
        break;
    }
    // The empty text counts as a success, so FormatScalarText reports it as written, not as
    // ValueTextNone.
    buffer[0] = '\0';
    return 0;
}

namespace {

// The array's text; its length, or -1 when it does not fit.
long ArrayText(char* text, size_t capacity, const void* storage, const ValueTypeRow& row, int32_t count) {
    size_t length = 0;
    text[length++] = '{';
    const auto* element = static_cast<const unsigned char*>(storage);
    for (int32_t i = 0; i < count; ++i, element += row.width) {
        if (row.kind == ValueText) {
            const char* address;
            std::memcpy(&address, element, sizeof address);
            if (!address)
                continue; // a null text adds nothing, not even its comma
        }
        if (i > 0) {
            if (length + 1 >= capacity)
                return -1;
            text[length++] = ',';
        }
        // n leaves out the element's terminator, so the next comma or the closing brace overwrites
        // it. For {16,16,20} length goes 1, 3, 4, 6, 7, 9, and the brace makes 10.
        long n = FormatValueText(text + length, capacity - length, element, row);
        if (n < 0)
            return -1;
        length += static_cast<size_t>(n);
    }
    if (length + 1 >= capacity)
        return -1;
    text[length++] = '}';
    text[length] = '\0';
    return static_cast<long>(length);
}

} // namespace

ValueTextResult FormatScalarText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row) {
    return FormatValueText(buffer, capacity, storage, row) < 0 ? ValueTextTooLong : ValueTextWritten;
}

ValueTextResult FormatArrayText(char* buffer, size_t capacity, const void* storage, const ValueTypeRow& row,
                                int32_t count) {
    // Tested before the capacity, so an array with nothing to write is never reported as too long.
    if (count <= 0 || !storage || row.kind == ValueNone)
        return ValueTextNone;
    // ArrayText stores its "{" unchecked and relies on this test.
    if (capacity < 2)
        return ValueTextTooLong;
    return ArrayText(buffer, capacity, storage, row, count) < 0 ? ValueTextTooLong : ValueTextWritten;
}
