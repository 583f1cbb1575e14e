#include "qvcfg/check/check_settings_text.h"
#include "qvcfg/edit/setting_values.h"

#include "config/ascii.h"
#include "config/value_text.h"
#include "config/value_text_terminated.h"
#include "settings/settings_key_table_hosts.h"
#include "settings/settings_layout.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// One line of the file as the rules read it: its text with "\n" when it had
// a line end (CR LF, LF or CR, as the module splits them:
// config_line_view.h). The checker holds one, its buffer kept from line to
// line.
struct PhysicalLine {
    int number = 0;
    std::string text;
};

// The 1-based column of a byte of a line in characters: UTF-8 continuation
// bytes do not start one.
int ColumnOf(const std::string& text, size_t at) {
    int column = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i)
        column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return column;
}

// A finding's message from its pieces, in one allocation: a file of many
// findings builds many messages.
std::string Joined(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::string joined;
    joined.reserve(size);
    for (std::string_view piece : pieces)
        joined.append(piece.data(), piece.size());
    return joined;
}

// A line's kind and the texts of its pieces (buffers kept from line to
// line).
struct LineParts {
    int32_t kind = 0;
    std::string name;
    std::string value;
};

class Checker {
public:
    Checker(const std::string& file, std::vector<CheckFinding>* findings)
        : file_(file), findings_(findings), firstKeyLine_(kSettingsKeyCount, 0) {
        SettingsLayoutStart(&layout_);
    }

    void Report(int line, const char* code, std::string message) {
        findings_->push_back(CheckFinding{file_, line, code, std::move(message), FindingKind::Finding, column_});
    }

    void CheckLine(const PhysicalLine& physical) {
        const std::string& text = physical.text;
        int n = physical.number;
        column_ = 1;
        if (n == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            Report(n, "bom", "byte-order mark at the start of the file: the module reads it as part of the first line");
        column_ = 0;
        bool endsWithLineEnd = !text.empty() && text.back() == '\n';
        size_t length = text.size() - (endsWithLineEnd ? 1 : 0);
        ConfigLineView view;
        ConfigLayoutStep step;
        if (!ConfigLayoutAddLine(&layout_.layout, ConfigTextLine{text.data(), length, endsWithLineEnd}, &view, &step))
            return;
        if (step.loadRow >= 0)
            firstKeyLine_[static_cast<size_t>(step.loadRow)] = n;
        LineParts& line = parts_;
        line.kind = view.kind;
        line.name.assign(text, view.name.offset, view.name.length);
        line.value.assign(text, view.value.offset, view.value.length);
        switch (line.kind) {
        case LongLine:
            column_ = 0;
            Report(n, "long-line", "line longer than the module reads (511 characters with its line end): kept as text, "
                      "never read as a key or a header");
            break;
        case SectionLine:
            column_ = 1;
            CheckHeader(n, line.name);
            break;
        case KeyLine:
            CheckKeyLine(n, text, line, step);
            break;
        default:
            break;
        }
    }

    void Finish() {
        if (!sectionLine_)
            Report(0, "no-section", "no [ZOD IZE Settings] section: the module loads nothing from this file");
    }

private:
    void CheckHeader(int n, const std::string& name) {
        inSection_ = layout_.layout.inSection;
        if (!name.empty() && (IsWhiteSpace(name.front()) || IsWhiteSpace(name.back())))
            Report(n, "section-name-blanks", Joined({"section name '", name, "' has blanks inside its brackets, which are part of the name",
                                  EqualIgnoringAsciiCase(Trim(name).c_str(), kSettingsSection)
                                      ? ": it is not [ZOD IZE Settings]"
                                      : ""}));
        if (inSection_) {
            if (sectionLine_)
                Report(n, "section-again", Joined({"[ZOD IZE Settings] again (first at line ", std::to_string(sectionLine_),
                                      "): keys are read from both, but a save adds missing keys to the first only"}));
            else
                sectionLine_ = n;
        }
    }

    void CheckKeyLine(int n, const std::string& text, const LineParts& line, const ConfigLayoutStep& step) {
        size_t first = text.find_first_not_of(" \t\v\f");
        // Findings about the key start where it does; those about the value
        // (CheckValue) where the value does.
        column_ = first == std::string::npos ? 0 : ColumnOf(text, first);
        if (first != std::string::npos && first > 0 && text[first] == '[') {
            Report(n, "indented-header", "white space before '[': the line is not read as a section header");
            return;
        }
        const std::string& key = line.name;
        if (key.empty()) {
            if (first != std::string::npos && text[first] == '#')
                Report(n, "indented-comment", "white space before '#': not read as a comment (a save keeps the line as it is)");
            return;
        }
        if (!inSection_) {
            if (FindSettingRow(key))
                Report(n, "outside-section", Joined({"'", key, "' is outside [ZOD IZE Settings]: the module ignores it"}));
            return;
        }
        // Inside the section the layout has matched the key with the table.
        if (step.keyRow < 0) {
            Report(n, "unknown-key", UnknownKeyMessage(key, BeforeEquals(text)));
            return;
        }
        const SettingsKeyRow* row = &SettingsKeyTable[step.keyRow];
        if (step.loadRow < 0) { // the layout has the key's first line in the section already
            Report(n, "duplicate-key", Joined({"'", key, "' given again (first at line ",
                                     std::to_string(firstKeyLine_[static_cast<size_t>(step.keyRow)]),
                                     "): this copy is never read"}));
            return;
        }
        size_t equals = text.find('=');
        if (equals != std::string::npos) {
            size_t value = text.find_first_not_of(" \t", equals + 1);
            column_ = ColumnOf(text, value == std::string::npos ? equals + 1 : value);
        }
        CheckValue(n, key, line.value, *row);
    }

    static std::string Trim(const std::string& s) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }

    // What the module stores for one element text.
    static std::string ModuleReading(const SettingsKeyRow& row, const std::string& text) {
        SettingElement e;
        if (IsDoubleRow(row))
            e.real = ParseDecimalText(text.c_str());
        else if (SettingsElementSize(row) == 1)
            e.integer = static_cast<uint8_t>(ParseIntegerText(text.c_str()));
        else
            e.integer = ParseIntegerText(text.c_str());
        return FormatElementText(row, e);
    }

    void CheckElement(int n, const std::string& key, const std::string& text, const SettingsKeyRow& row,
                      const std::string& what) {
        SettingElement e;
        if (ParseElementStrictly(text, row, &e))
            return;
        Report(n, "bad-number", Joined({"'", key, "' ", what, " '", text, "' is not ", ExpectedForm(row, true), ": the module reads ",
                                  ModuleReading(row, text)}));
    }

    void CheckValue(int n, const std::string& key, const std::string& value, const SettingsKeyRow& row) {
        if (value.empty()) {
            Report(n, "no-value", Joined({"'", key, "' has no value: the module reads ",
                                    row.elementCount == 1 ? ModuleReading(row, "") : "nothing for it"}));
            return;
        }
        if (row.elementCount == 1) {
            CheckElement(n, key, value, row, "value");
            return;
        }
        if (value[0] != '{' || value.size() < 2 || value[1] == '}') {
            Report(n, "not-a-list", Joined({"'", key, "' value '", value, "' is not a list such as {1,2,3}: the module stores nothing"}));
            return;
        }
        size_t close = value.find('}');
        if (close != std::string::npos && close + 1 < value.size())
            Report(n, "text-after-list", Joined({"'", key, "' has text after '}': the module ignores '", std::string_view(value).substr(close + 1), "'"}));
        std::string list = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        int count = 0;
        for (const std::string& token : ListTokens(list)) {
            ++count;
            if (count <= row.elementCount)
                CheckElement(n, key, token, row, "element " + std::to_string(count));
        }
        if (count > row.elementCount)
            Report(n, "too-many-elements", Joined({"'", key, "' has ", std::to_string(count), " elements but holds ",
                                             std::to_string(row.elementCount), ": the module ignores the rest"}));
        else if (count < row.elementCount)
            Report(n, "too-few-elements", Joined({"'", key, "' has ", std::to_string(count), " of its ", std::to_string(row.elementCount),
                                            " elements: the others keep the host's values"}));
    }

    // The text of a key line before its "=", where a blank inside the key
    // shows.
    static std::string BeforeEquals(const std::string& text) {
        return text.substr(0, text.find('='));
    }

    const std::string& file_;
    std::vector<CheckFinding>* findings_;
    bool inSection_ = false;
    int sectionLine_ = 0;
    int column_ = 0; // of the findings being reported
    SettingsLayout layout_;
    std::vector<int> firstKeyLine_; // per table row: the line a load reads it from
    LineParts parts_;                // of the line being checked
};

} // namespace

namespace {

// The texts the module refuses to read at all: a load of them loads nothing
// and returns 1, a save leaves them alone. Nothing else about such a file
// says anything, so this is its one finding.
bool CheckRefusedText(const std::string& file, const std::string& bytes, std::vector<CheckFinding>* findings) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        findings->push_back(CheckFinding{file, 1, "utf16",
                                         "UTF-16 text: the module loads nothing from this file and a save leaves it "
                                         "alone; save it as 8-bit text",
                                         FindingKind::Finding});
        return true;
    }
    size_t zero = bytes.find('\0');
    if (zero == std::string::npos)
        return false;
    // The zero's line: one after each LF before it, and each CR that is
    // not the first half of a CR LF (the line ends found with memchr).
    int line = 1;
    const char* text = bytes.data();
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\n', text + zero - at))); ++at)
        ++line;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\r', text + zero - at))); ++at)
        if (at[1] != '\n') // the zero byte at worst: it comes after
            ++line;
    findings->push_back(CheckFinding{file, line, "zero-byte",
                                     "zero byte (at offset " + std::to_string(zero) +
                                         "): the module loads nothing from this file and a save leaves it alone",
                                     FindingKind::Finding});
    return true;
}

} // namespace

void CheckSettingsText(const std::string& file, const std::string& bytes, std::vector<CheckFinding>* findings) {
    if (CheckRefusedText(file, bytes, findings))
        return;
    Checker checker(file, findings);
    PhysicalLine physical;
    size_t position = 0;
    ConfigTextLine line;
    while (ConfigNextLine(bytes.data(), bytes.size(), &position, &line)) {
        ++physical.number;
        physical.text.assign(line.text, line.length);
        if (line.endsWithLineEnd)
            physical.text += '\n';
        checker.CheckLine(physical);
    }
    checker.Finish();
}
