#include "qvcfg/edit/preset_format.h"

#include "config/config_line_view_alone.h"
#include "config/config_line_writer.h"

#include <string>
#include <utility>

namespace {

// The text the module's writer gives a line, without its CR LF, and
// whether the writer puts an empty line before it (a section header);
// false when the reader drops the line. Each line is written on its own,
// as the first of a file would be, into the one buffer (emptied first) that
// serves every line; written, too, is kept from line to line.
bool WrittenForm(const PresetLine& line, ConfigTextBuffer* buffer, std::string* written, bool* emptyLineBefore) {
    const std::string& text = line.text;
    ConfigLineView view;
    if (!ConfigClassifyLine(text.data(), text.size(), !line.end.empty(), &view))
        return false;
    buffer->size = 0;
    ConfigTextBufferAppendPieces(buffer, ConfigLinePiecesOfView(text.data(), text.size(), view), 1, nullptr);
    if (buffer->failed) {
        *written = line.text;
        ConfigTextBufferFree(buffer); // the next line starts afresh
    } else {
        written->assign(buffer->data, buffer->size);
    }
    if (written->size() >= 2 && written->compare(written->size() - 2, 2, "\r\n") == 0)
        written->resize(written->size() - 2);
    *emptyLineBefore = written->compare(0, 2, "\r\n") == 0;
    if (*emptyLineBefore)
        written->erase(0, 2);
    return true;
}

std::string FirstLineEnd(const std::vector<PresetLine>& lines) {
    for (const PresetLine& line : lines)
        if (!line.end.empty())
            return line.end;
    return "\r\n";
}

} // namespace

int FormatPresetLines(std::vector<PresetLine>* lines) {
    int changes = 0;
    std::vector<PresetLine> out;
    out.reserve(lines->size());
    const PresetLine* dropped = nullptr; // the line just before, when the reader drops it
    ConfigTextBuffer buffer;
    std::string written;
    for (size_t i = 0; i < lines->size(); ++i) {
        PresetLine& line = (*lines)[i];
        // The module keeps the first line whole after a byte-order mark.
        if (i == 0 && line.text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            out.push_back(line);
            continue;
        }
        bool emptyLineBefore = false;
        if (!WrittenForm(line, &buffer, &written, &emptyLineBefore)) {
            dropped = &line;
            ++changes; // counted back if it stays as a header's empty line
            continue;
        }
        if (emptyLineBefore) {
            if (dropped && dropped->text.empty()) {
                out.push_back(*dropped);
                --changes;
            } else {
                std::string end = line.end.empty() ? FirstLineEnd(*lines) : line.end;
                out.push_back(PresetLine{"", end, -1});
                ++changes;
            }
        }
        dropped = nullptr;
        // The lines are replaced by out at the end: a line that stays gives
        // its text instead of a copy (only the lines' ends and origins are
        // read again).
        if (written != line.text) {
            out.push_back(PresetLine{written, line.end, -1});
            ++changes;
        } else {
            out.push_back(PresetLine{std::move(line.text), line.end, line.origin});
        }
    }
    ConfigTextBufferFree(&buffer);
    // A last line without a line end that went: the file still ends as it did.
    if (!lines->empty() && lines->back().end.empty() && !out.empty() && !out.back().end.empty() &&
        (out.back().origin != lines->back().origin || out.back().origin < 0)) {
        out.back().end.clear();
        out.back().origin = -1;
    }
    *lines = std::move(out);
    return changes;
}
