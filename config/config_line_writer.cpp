// Writing lines in their written forms into the new content of a file.
//
// Written forms, each line followed by CR LF:
//   section header  an empty line, then "[name]", then " #comment" if any
//   key line        aligned: the key padded with blanks to 31 characters,
//                   " = ", the value; plain: "key=value"; then " #comment"
//   raw line        its text; a long line, its whole text
#include "config/config_line_writer.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kAlignedKeyWidth = 31;
constexpr char kBlanks[] = "                                "; // 32

// count blanks, in pieces of the constant run above; either output takes them.
template <class Out>
void PutBlanks(Out& out, size_t count) {
    while (count > 0) {
        size_t n = count < 32 ? count : 32;
        out.Put(kBlanks, n);
        count -= n;
    }
}

struct Output {
    ConfigTextBuffer* buffer;

    void Put(const char* text, size_t length) { ConfigTextBufferAppend(buffer, text, length); }
    size_t Mark() const { return buffer->size; }
    size_t Since(size_t mark) const { return buffer->size - mark; }
    const char* At(size_t mark) const { return buffer->data + mark; }
    // Takes back what was written since mark (within the buffer).
    void Rewind(size_t mark) {
        if (!buffer->failed)
            buffer->size = mark;
    }
};

// Instead of writing, compares what would be written with a line's text as
// read: a line that a save wrote before is written the same way again, and
// is then copied whole instead of being built piece by piece and compared.
struct MatchOutput {
    const char* text;
    size_t length;
    size_t at = 0;
    bool same = true;

    void Put(const char* piece, size_t n) {
        if (same && (n > length - at || std::memcmp(text + at, piece, n) != 0))
            same = false;
        at += n;
    }
    bool Matches() const { return same && at == length; }
};

template <class Out>
void PutComment(Out& out, ConfigText comment) {
    if (comment.length > 0) {
        out.Put(" #", 2);
        out.Put(comment.text, comment.length);
    }
}

template <class Out>
void PutKey(Out& out, ConfigText key, ConfigText value, ConfigText comment, bool aligned) {
    size_t keyLength = key.length;
    out.Put(key.text, keyLength);
    if (aligned) {
        if (keyLength < kAlignedKeyWidth)
            PutBlanks(out, kAlignedKeyWidth - keyLength);
        out.Put(" = ", 3);
    } else {
        out.Put("=", 1);
    }
    out.Put(value.text, value.length);
    PutComment(out, comment);
}

// A key line whose value was set. It must read back as that key with that
// value, so it must fit the line buffer: when the aligned line with its
// comment is too long, the comment goes on a line of its own just before
// the key ("#" and the comment's text, a raw line), and when even the key
// line alone is too long aligned, it is written in the plain form.
void PutSetKey(Output& out, const ConfigLinePieces& line, ConfigText value, bool aligned) {
    size_t mark = out.Mark();
    PutKey(out, line.name, value, line.comment, aligned);
    if (out.Since(mark) <= kConfigLongestLine)
        return;
    out.Rewind(mark);
    if (line.comment.length > 0) {
        out.Put("#", 1);
        out.Put(line.comment.text, line.comment.length);
        out.Put("\r\n", 2);
        mark = out.Mark();
    }
    constexpr ConfigText kNone{"", 0};
    PutKey(out, line.name, value, kNone, aligned);
    if (aligned && out.Since(mark) > kConfigLongestLine) {
        out.Rewind(mark);
        PutKey(out, line.name, value, kNone, false);
    }
}

template <class Out>
void PutFromFields(Out& out, const ConfigLinePieces& line, bool aligned) {
    switch (line.kind) {
    case SectionLine:
        out.Put("[", 1);
        out.Put(line.name.text, line.name.length);
        out.Put("]", 1);
        PutComment(out, line.comment);
        break;
    case KeyLine:
        PutKey(out, line.name, line.value, line.comment, aligned);
        break;
    case LongLine:
        out.Put(line.longText.text, line.longText.length);
        break;
    default: // raw lines and any other kind: the text alone
        out.Put(line.name.text, line.name.length);
        break;
    }
}

// White space that the written forms add or remove: around "=" and before
// "#". A line that differs from its rewriting only there lost nothing.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Eight characters at a time: the high bit of each byte of the word that is
// white space the written forms add or remove (IsSpace). A byte equals c
// exactly when the same byte of word ^ (c in every byte) is zero, and the
// high bit of each zero byte is found without borrowing from its
// neighbours. The first character is the low byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first character is the low byte of a word");
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t ZeroBytes(uint64_t word) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

uint64_t SpaceBytes(const char* text) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    uint64_t word;
    std::memcpy(&word, text, 8);
    return ZeroBytes(word ^ (kOnes * ' ')) | ZeroBytes(word ^ (kOnes * '\t')) | ZeroBytes(word ^ (kOnes * '\v')) |
           ZeroBytes(word ^ (kOnes * '\f'));
}

// The first character at or after from (before length) that is white space
// (wanted true) or is not (wanted false); length when there is none.
size_t NextWhere(const char* text, size_t from, size_t length, bool wanted) {
    size_t n = from;
    while (length - n >= 8) {
        uint64_t found = SpaceBytes(text + n) ^ (wanted ? 0 : kHighBits);
        if (found != 0)
            return n + static_cast<size_t>(__builtin_ctzll(found)) / 8;
        n += 8;
    }
    while (n < length && IsSpace(text[n]) != wanted)
        ++n;
    return n;
}

// The text without its layout space, into out (room for length bytes);
// returns the length of what is kept. A run of white space is layout when
// "=" lies just before it or "=" or "#" just after it.
size_t WithoutLayoutSpace(const char* text, size_t length, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        size_t runStart = NextWhere(text, i, length, true);
        std::memcpy(out + n, text + i, runStart - i);
        n += runStart - i;
        i = runStart;
        if (i == length)
            break;
        size_t runEnd = NextWhere(text, i, length, false);
        bool layout = (i > 0 && text[i - 1] == '=') ||
                      (runEnd < length && (text[runEnd] == '=' || text[runEnd] == '#'));
        if (!layout) {
            std::memcpy(out + n, text + i, runEnd - i);
            n += runEnd - i;
        }
        i = runEnd;
    }
    return n;
}

// Whether the rewriting holds every character of the original, in order,
// apart from layout space (it may add characters: "=" after a lone key, the
// "]" of an unclosed header).
bool KeepsAllText(const char* original, size_t originalLength, const char* rewritten, size_t rewrittenLength) {
    // Both texts are short: a line of the file, and its rewriting (at most
    // the three fields with the padding and separators).
    char kept[kConfigTextCapacity];
    char have[3 * kConfigTextCapacity + 64];
    if (originalLength > sizeof kept || rewrittenLength > sizeof have)
        return false;
    size_t k = WithoutLayoutSpace(original, originalLength, kept);
    size_t h = WithoutLayoutSpace(rewritten, rewrittenLength, have);
    if (k == h)
        return std::memcmp(kept, have, k) == 0; // nothing can have been added
    size_t j = 0;
    for (size_t i = 0; i < k; ++i, ++j) {
        while (j < h && have[j] != kept[i])
            ++j;
        if (j == h)
            return false;
    }
    return true;
}

// A key that begins with "[" and then anything but "]" would turn its
// rewritten line into a section header.
bool RewritingKeepsKind(const ConfigLinePieces& line) {
    const ConfigText& name = line.name;
    return line.kind != KeyLine || name.length == 0 || name.text[0] != '[' || (name.length > 1 && name.text[1] == ']');
}

// Whether the line's rewriting is its text exactly as read, as it is for
// every line a save wrote before: such a line keeps its text, fits the line
// buffer and reads back as itself, and needs no closer comparison.
bool RewritesAsRead(const ConfigLinePieces& line, bool aligned) {
    MatchOutput match{line.source.text, line.source.length};
    PutFromFields(match, line, aligned);
    return match.Matches();
}

// One line in its written form, with its line end. A line as read that no
// one set is rewritten from its fields only when that keeps all its text,
// still fits the line buffer and reads back as the same kind of line;
// otherwise it is written as it was read.
//
// But a file's last line without a line end may take all 511 characters of
// the line buffer, and with the CR LF it gets here it would read back as a
// long line. For a header that would undo the section: the keys after it
// would lie outside any section. So a header as read without room for its
// line end is written in the header's own form ("[name]" and its comment),
// which leaves out only the text after "]" that a reading leaves out too;
// where even that form is too long (a name of 509 characters or more) it
// cannot stay a header, and is written as read, a long line, without the
// empty line before it that a header gets.
void PutLine(Output& out, const ConfigLinePieces& line, int aligned, const ConfigText* value) {
    const size_t lineStart = out.Mark();
    if (line.kind == SectionLine)
        out.Put("\r\n", 2); // every header follows an empty line
    if (value && line.kind == KeyLine) {
        PutSetKey(out, line, *value, aligned != 0);
    } else if (line.source.length > 0) { // a line as read (a long line keeps no source)
        // The rewriting is built once: when it is the text as read (as for
        // every line a save wrote before), it is what the text would give.
        size_t mark = out.Mark();
        PutFromFields(out, line, aligned != 0);
        const ConfigText& source = line.source;
        const bool fits = out.Since(mark) <= kConfigLongestLine;
        bool keep = (out.Since(mark) == source.length && std::memcmp(out.At(mark), source.text, source.length) == 0) ||
                    (fits && RewritingKeepsKind(line) &&
                     KeepsAllText(source.text, source.length, out.At(mark), out.Since(mark)));
        const bool headerWithoutRoom = line.kind == SectionLine && source.length > kConfigLongestLine;
        if (headerWithoutRoom)
            keep = fits;
        if (!out.buffer->failed && !keep) {
            out.Rewind(headerWithoutRoom ? lineStart : mark);
            out.Put(source.text, source.length);
        }
    } else if (line.kind == KeyLine) {
        PutSetKey(out, line, line.value, aligned != 0); // a line the program made
    } else {
        PutFromFields(out, line, aligned != 0);
    }
    out.Put("\r\n", 2);
}

} // namespace

void ConfigTextBufferAppendPieces(ConfigTextBuffer* buffer, const ConfigLinePieces& line, int aligned,
                                  const ConfigText* value) {
    Output out{buffer};
    const bool first = ConfigTextBufferAtStart(buffer);
    PutLine(out, line, aligned, value);
    // A first line that begins as UTF-16 gets an empty line before it.
    if (first && !buffer->failed && ConfigTextBeginsAsUtf16(buffer->data, buffer->size)) {
        out.Rewind(0);
        out.Put("\r\n", 2);
        PutLine(out, line, aligned, value);
    }
    // Full blocks go on between lines (a line may still take back what it
    // wrote of itself, never what an earlier line wrote).
    if (buffer->sink && buffer->size >= kConfigTextBufferBlock)
        ConfigTextBufferFlush(buffer);
}

namespace {

// For a key line whose pieces lie in its text as read: whether each piece
// lies where the aligned form puts it, with the form's blanks, " = " and
// " #" between them. Then the form is the text, and the comparison piece by
// piece is not needed (when not, it still decides).
bool AlignedKeyLiesAsWritten(const ConfigLinePieces& line) {
    const char* text = line.source.text;
    size_t length = line.source.length;
    size_t key = line.name.length;
    size_t gapEnd = key < kAlignedKeyWidth ? kAlignedKeyWidth : key;
    size_t valueAt = gapEnd + 3;
    if (line.name.text != text || key == 0 || line.value.text != text + valueAt || valueAt > length)
        return false;
    if (std::memcmp(text + key, kBlanks, gapEnd - key) != 0 || std::memcmp(text + gapEnd, " = ", 3) != 0)
        return false;
    size_t valueEnd = valueAt + line.value.length;
    if (line.comment.length == 0)
        return valueEnd == length;
    return valueEnd + 2 + line.comment.length == length && line.comment.text == text + valueEnd + 2 &&
           text[valueEnd] == ' ' && text[valueEnd + 1] == '#';
}

// The same for a key line (kind by its first characters) from its marks:
// the first "=" just after the key's width, with " = " around it; the key
// the characters up to the first one at most " ", then blanks only up to
// the width; the value from just after " = " up to the end, or up to " #"
// and a comment of at least one character, with no blank at either end.
// Those are exactly where the classifier puts the key (the first word of
// the key part), the value (the value part without its blanks) and the
// comment, and where AlignedKeyLiesAsWritten wants them.
bool AlignedKeyLineLiesAsWritten(const ConfigTextLine& line) {
    const char* text = line.text;
    size_t length = line.length;
    size_t equals = line.equals, hash = line.hash;
    constexpr size_t valueAt = kAlignedKeyWidth + 3;
    if (equals != kAlignedKeyWidth + 1 || hash > length || hash <= equals || length <= valueAt)
        return false;
    if (text[kAlignedKeyWidth] != ' ' || text[equals + 1] != ' ')
        return false;
    size_t valueEnd = length;
    if (hash < length) {
        if (hash + 1 == length || text[hash - 1] != ' ')
            return false;
        valueEnd = hash - 1;
    }
    if (valueEnd <= valueAt || text[valueAt] == ' ' || text[valueEnd - 1] == ' ')
        return false;
    // The key's part, its width and the blank after it: characters above " "
    // (none is white space), then blanks only; at least one of the first.
    static_assert(kAlignedKeyWidth + 1 == 32, "the key's width and its blank are 32 characters");
    ConfigBlankBits bits = ConfigFindBlanks32(text);
    return bits.atMostBlank == bits.blanks && (bits.blanks & 1) == 0 &&
           (bits.blanks | (bits.blanks - 1)) == ~uint32_t{0};
}

} // namespace

bool ConfigTextLineWritesAsRead(const ConfigTextLine& line) {
    if (line.length == 0)
        return false;
    switch (ConfigLineKindOf(line.text, line.length, line.endsWithLineEnd)) {
    case LongLine:
    case RawLine:
        return true;
    case KeyLine:
        return AlignedKeyLineLiesAsWritten(line);
    default:
        return false;
    }
}

bool ConfigLineWritesAsRead(const ConfigLinePieces& line, int aligned) {
    if (line.kind == LongLine)
        return true; // written whole, as it was read
    if (line.source.length == 0)
        return false;
    if (line.kind == RawLine)
        return true; // its text alone
    if (aligned && line.kind == KeyLine && AlignedKeyLiesAsWritten(line))
        return true;
    return RewritesAsRead(line, aligned != 0);
}

ConfigLinePieces ConfigLinePiecesOfView(const char* text, size_t length, const ConfigLineView& view) {
    ConfigLinePieces pieces;
    pieces.kind = view.kind;
    pieces.name = ConfigText{ConfigSpanText(text, view.name), view.name.length};
    pieces.value = ConfigText{ConfigSpanText(text, view.value), view.value.length};
    pieces.comment = ConfigText{ConfigSpanText(text, view.comment), view.comment.length};
    bool isLong = view.kind == LongLine;
    pieces.source = ConfigText{text, isLong ? 0 : length};
    pieces.longText = ConfigText{text, isLong ? length : 0};
    return pieces;
}
