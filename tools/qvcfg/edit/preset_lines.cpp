#include "qvcfg/edit/preset_lines.h"

#include "config/ascii.h"
#include "config/config_line_view.h"
#include "settings/settings_key_table_hosts.h"
#include "settings/settings_layout.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using LineRole = PresetLineRole;

std::string PieceOf(const std::string& text, ConfigSpan span) {
    return text.substr(span.offset, span.length);
}

} // namespace

std::vector<PresetLineRole> ClassifyPresetLines(const std::vector<PresetLine>& lines) {
    std::vector<LineRole> roles(lines.size());
    SettingsLayout settings;
    SettingsLayoutStart(&settings);
    const ConfigLayout& layout = settings.layout;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        ConfigLineView view;
        ConfigLayoutStep step;
        LineRole& role = roles[i];
        if (!ConfigLayoutAddLine(&settings.layout, ConfigTextLine{text.data(), text.size(), !lines[i].end.empty()},
                                 &view, &step))
            continue;
        role.kept = true;
        role.loadRow = step.loadRow;
        role.keyRow = step.keyRow;
        if (view.kind == SectionLine) {
            role.header = true;
        } else if (view.kind == KeyLine) {
            role.key = PieceOf(text, view.name);
            role.value = PieceOf(text, view.value);
        }
        role.inFirstSettings = layout.place == ConfigInFirstOccurrence;
    }
    return roles;
}

namespace {

std::vector<LineRole> Classify(const std::vector<PresetLine>& lines) {
    return ClassifyPresetLines(lines);
}

// Whether the line holds the key of the table row inside a settings
// section, as the layout matches keys.
bool HoldsKey(const LineRole& role, int tableRow) {
    return tableRow >= 0 && role.keyRow == tableRow;
}

// The line end new lines take: the file's first, or CR LF as the module writes.
std::string LineEndOf(const std::vector<PresetLine>& lines) {
    for (const PresetLine& line : lines)
        if (!line.end.empty())
            return line.end;
    return "\r\n";
}

// A key line in the aligned form the module writes.
std::string NewKeyText(const char* key, const std::string& value) {
    char padded[64];
    std::snprintf(padded, sizeof padded, "%-31s", key);
    return std::string(padded) + " = " + value;
}

// The line with its value text replaced. Only the text between the "=" and
// the comment changes: the key as written, the blanks around "=" and the
// comment stay.
std::string WithValue(const std::string& text, const std::string& value) {
    size_t keyEnd = text.find_first_of("#=");
    if (keyEnd != std::string::npos && text[keyEnd] == '=') {
        size_t partEnd = text.find('#', keyEnd + 1);
        if (partEnd == std::string::npos)
            partEnd = text.size();
        size_t begin = keyEnd + 1;
        while (begin < partEnd && IsBlank(text[begin]))
            ++begin;
        size_t end = partEnd;
        while (end > begin && IsBlank(text[end - 1]))
            --end;
        std::string insert = value;
        if (begin == end) {
            if (begin == keyEnd + 1)
                insert = " " + insert;
            if (end < text.size() && text[end] == '#')
                insert += " "; // so that the comment stays a comment
        }
        return text.substr(0, begin) + insert + text.substr(end);
    }
    // A key without "=": the reader drops what follows a "#", so the value
    // goes before it and the text after it becomes the line's comment.
    size_t cut = keyEnd == std::string::npos ? text.size() : keyEnd;
    size_t keyTextEnd = cut;
    while (keyTextEnd > 0 && IsWhiteSpace(text[keyTextEnd - 1]))
        --keyTextEnd;
    std::string out = text.substr(0, keyTextEnd) + " = " + value;
    if (keyEnd != std::string::npos)
        out += " " + text.substr(keyEnd);
    return out;
}

// Gives the line before a new last line the line end it lacked; the new
// line takes over the missing end, so the file still ends as it did.
void AppendLine(std::vector<PresetLine>* lines, size_t at, const std::string& text, const std::string& end) {
    std::string newEnd = end;
    if (at > 0 && (*lines)[at - 1].end.empty()) {
        (*lines)[at - 1].end = end;
        (*lines)[at - 1].origin = -1;
        newEnd.clear();
    }
    lines->insert(lines->begin() + static_cast<long>(at), PresetLine{text, newEnd, -1});
}

} // namespace

namespace {

// The lines a text can hold at most: one after each CR and each LF.
size_t MostLines(const std::string& bytes) {
    size_t count = 1;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    for (char mark : {'\n', '\r'})
        for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, mark, end - at))); ++at)
            ++count;
    return count;
}

} // namespace

std::vector<PresetLine> SplitPresetLines(const std::string& bytes) {
    std::vector<PresetLine> lines;
    // Room for every line at once: a line's texts then move in only once.
    lines.reserve(MostLines(bytes));
    size_t position = 0;
    ConfigTextLine line;
    while (ConfigNextLine(bytes.data(), bytes.size(), &position, &line)) {
        size_t start = static_cast<size_t>(line.text - bytes.data());
        size_t end = start + line.length;
        lines.push_back({bytes.substr(start, line.length), bytes.substr(end, position - end),
                         static_cast<int>(lines.size())});
    }
    return lines;
}

std::string JoinPresetLines(const std::vector<PresetLine>& lines) {
    // One allocation for the whole text: a file of long lines is joined
    // for every edit and every check of one.
    size_t size = 0;
    for (const PresetLine& line : lines)
        size += line.text.size() + line.end.size();
    std::string out;
    out.reserve(size);
    for (const PresetLine& line : lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

bool PresetSetsKey(const std::vector<PresetLine>& lines, const SettingsKeyRow& row) {
    int tableRow = FindSettingsKey(row.key);
    for (const LineRole& role : Classify(lines))
        if (HoldsKey(role, tableRow))
            return true;
    return false;
}

void SetPresetValue(std::vector<PresetLine>* lines, const SettingsKeyRow& row, const std::string& value) {
    std::vector<LineRole> roles = Classify(*lines);
    int wanted = FindSettingsKey(row.key);
    for (size_t i = 0; i < roles.size(); ++i) {
        if (wanted >= 0 && roles[i].loadRow == wanted) { // the line a load reads the key from
            PresetLine& line = (*lines)[i];
            std::string text = WithValue(line.text, value);
            if (text != line.text) {
                line.text = text;
                line.origin = -1;
            }
            return;
        }
    }
    if (AddSettingsLine(lines, NewKeyText(row.key, value)))
        return;
    // No settings section: a new one at the end, after an empty line as
    // the module writes every section header.
    std::string end = LineEndOf(*lines);
    size_t at = lines->size();
    if (at > 0)
        AppendLine(lines, at++, "", end);
    AppendLine(lines, at, std::string("[") + kSettingsSection + "]", end);
    AppendLine(lines, at + 1, NewKeyText(row.key, value), end);
}

bool AddSettingsLine(std::vector<PresetLine>* lines, const std::string& text) {
    std::vector<LineRole> roles = Classify(*lines);
    // After the last line the reader keeps in the first settings section,
    // so that blank lines before the next section stay where they are.
    size_t last = roles.size();
    for (size_t i = 0; i < roles.size(); ++i)
        if (roles[i].inFirstSettings)
            last = i;
    if (last == roles.size())
        return false;
    AppendLine(lines, last + 1, text, LineEndOf(*lines));
    return true;
}

std::vector<int> PresetKeyLines(const std::vector<PresetLine>& lines, const std::vector<PresetLineRole>& roles) {
    std::vector<int> at(kSettingsKeyCount, -1);
    for (size_t i = 0; i < lines.size() && i < roles.size(); ++i)
        if (roles[i].loadRow >= 0)
            at[static_cast<size_t>(roles[i].loadRow)] = static_cast<int>(i);
    return at;
}

int RemovePresetKey(std::vector<PresetLine>* lines, const SettingsKeyRow& row) {
    std::vector<LineRole> roles = Classify(*lines);
    int tableRow = FindSettingsKey(row.key);
    std::vector<PresetLine> kept;
    int removed = 0;
    for (size_t i = 0; i < lines->size(); ++i) {
        if (HoldsKey(roles[i], tableRow))
            ++removed;
        else
            kept.push_back((*lines)[i]);
    }
    *lines = kept;
    return removed;
}
