// What a save through the export keeps of the file it rewrites: every line it
// does not set comes back with all of its text, every key line it writes reads
// back, and files this format cannot carry are left alone.
#include "support/settings_helpers.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The key lines of a saved zeroed record, in table order, each with its CR LF.
std::vector<std::string> ZeroedKeyLines() {
    std::string all = ReadBytes(FixturePath("zeroed_record.cfg"));
    const std::string header = "[ZOD IZE Settings]\r\n";
    std::vector<std::string> lines;
    for (size_t at = all.find(header) + header.size(); at < all.size();) {
        size_t end = all.find("\r\n", at) + 2;
        lines.push_back(all.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The zeroed key lines but those of the keys given.
std::string ZeroedKeysExcept(const std::set<std::string>& keys) {
    std::string out;
    for (const std::string& line : ZeroedKeyLines())
        if (!keys.count(line.substr(0, line.find(' '))))
            out += line;
    return out;
}

std::string AllZeroedKeys() {
    return ZeroedKeysExcept({});
}

struct SaveCase {
    const char* name;
    std::string before;
    void (*change)(EncoderSettings&);
    std::string after;
};

void NoChange(EncoderSettings&) {}

void Scaling200(EncoderSettings& s) {
    std::memset(s.intra_y_8x8_scaling_list, 200, sizeof s.intra_y_8x8_scaling_list);
}

std::string List64(const char* element) {
    std::string out = "{";
    for (int i = 0; i < 64; ++i)
        out += std::string(i ? "," : "") + element;
    return out + "}";
}

TEST(SaveKeepsText, LinesTheSaveDoesNotSetComeBackWhole) {
    const std::string note(300, 'n');
    const SaveCase cases[] = {
        // A byte-order mark makes the header an ordinary key line without
        // "="; it is written as it was, and the section is added at the end.
        {"byte-order mark",
         "\xEF\xBB\xBF[ZOD IZE Settings]\r\nprofile_id = 77\r\n  # indented note\r\ntwo words = 5\r\n"
         "f # after f\r\n[Other] junk # c\r\nc=# gone\r\nname = clip\r\n",
         NoChange,
         "\xEF\xBB\xBF[ZOD IZE Settings]\r\nprofile_id                      = 77\r\n  # indented note\r\n"
         "two words = 5\r\nf # after f\r\n\r\n[Other] junk # c\r\nc=# gone\r\n"
         "name                            = clip\r\n\r\n[ZOD IZE Settings]\r\n" +
             AllZeroedKeys()},
        // Inside the section: the key the save sets is rewritten with its
        // comment, the lines around it keep their text.
        {"odd lines in the section",
         "[ZOD IZE Settings]\r\nprofile_id = 77 # mine\r\n  # indented note\r\ntwo words = 5\r\n\t[Other]\r\n",
         NoChange,
         "\r\n[ZOD IZE Settings]\r\nprofile_id                      = 0 # mine\r\n  # indented note\r\n"
         "two words = 5\r\n\t[Other]\r\n" +
             ZeroedKeysExcept({"profile_id"})},
        // Aligned with its comment the key line would pass the 511
        // characters a reading takes: the comment goes on a line of its own
        // just before it.
        {"long comment",
         "[ZOD IZE Settings]\r\nintra_y_8x8_scaling_list[16] = {1} #" + note + "\r\n",
         Scaling200,
         "\r\n[ZOD IZE Settings]\r\n#" + note + "\r\nintra_y_8x8_scaling_list[16]    = " + List64("200") + "\r\n" +
             ZeroedKeysExcept({"intra_y_8x8_scaling_list[16]"})},
        // A line that is rewritten would grow past the limit: it stays as
        // it was, and so still reads as the same key.
        {"line at the limit",
         "[Other]\r\nk=" + std::string(500, 'v') + "#c\r\n",
         NoChange,
         "\r\n[Other]\r\nk=" + std::string(500, 'v') + "#c\r\n\r\n[ZOD IZE Settings]\r\n" + AllZeroedKeys()},
        // A last line without a line end may take all 511 characters; with
        // the CR LF a save gives it, a header written as read would read
        // back as a long line and the keys after it as outside any section.
        // It is written in the header's form, which keeps its comment.
        {"header of 511 characters at the end",
         "# c\r\n[ZOD IZE Settings]" + std::string(511 - 18, ' '),
         NoChange,
         "# c\r\n\r\n[ZOD IZE Settings]\r\n" + AllZeroedKeys()},
        {"header of 511 characters with a comment at the end",
         "[ZOD IZE Settings] x #" + std::string(511 - 22, 'c'),
         NoChange,
         "\r\n[ZOD IZE Settings] #" + std::string(511 - 22, 'c') + "\r\n" + AllZeroedKeys()},
        // A name too long for any header that fits: the line can only be a
        // long line, and is written as one, without an empty line before it.
        {"header that cannot stay one",
         "[" + std::string(510, 'n'),
         NoChange,
         "[" + std::string(510, 'n') + "\r\n\r\n[ZOD IZE Settings]\r\n" + AllZeroedKeys()},
    };
    auto save = ExportedSave();
    auto load = ExportedLoad();
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::string path = folder.Path("keep.cfg");
        WriteBytes(path, c.before);
        EncoderSettings s{};
        c.change(s);
        ASSERT_EQ(save(&s, path.c_str()), 0);
        EXPECT_EQ(ReadBytes(path), c.after);
        // What was saved reads back, and a second save writes the same bytes.
        CanaryRecord back(0x5A);
        load(back.Settings(), path.c_str());
        for (size_t i = 0; i < sizeof s; ++i)
            if (IsPersistedByte(i)) {
                ASSERT_EQ(back.bytes[i], reinterpret_cast<const unsigned char*>(&s)[i]) << "byte " << i;
            }
        ASSERT_EQ(save(&s, path.c_str()), 0);
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(folder.Listing(), "keep.cfg\n");
    }
}

std::string Utf16(const std::string& text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text)
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST(SaveKeepsText, FilesInUtf16OrWithAZeroByteAreLeftAlone) {
    const std::string text = "# mine\r\n[Other]\r\nx = 1\r\n[ZOD IZE Settings]\r\nprofile_id = 77\r\n";
    std::string padding;
    while (padding.size() < 70000)
        padding += "# " + std::string(70, 'p') + "\r\n";
    const std::string cases[] = {
        Utf16(text, true),
        Utf16(text, false),
        "# mine\r\n" + std::string(1, '\0') + "\r\n" + text,
        padding + text + std::string(1, '\0'), // the zero well past the first read block
    };
    auto save = ExportedSave();
    auto load = ExportedLoad();
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        ScratchFolder folder;
        std::string path = folder.Path("wide.cfg");
        WriteBytes(path, bytes);
        // A rate that a successful load would normalise to 30000/1001: a
        // refused file must not even do that.
        CanaryRecord record(0x5A);
        record.Settings()->frame_rate = 29.97;
        const std::vector<unsigned char> before = record.bytes;
        EXPECT_EQ(load(record.Settings(), path.c_str()), 1);
        EXPECT_EQ(record.bytes, before);
        EXPECT_EQ(save(record.Settings(), path.c_str()), 1);
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(folder.Listing(), "wide.cfg\n");
    }
}

} // namespace
