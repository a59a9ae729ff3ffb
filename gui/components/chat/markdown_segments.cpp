// The cutting of a prepared message into Markdown stretches, captions and
// pipe tables.
#include "components/chat/markdown_segments.hpp"

#include <algorithm>
#include <optional>

#include "components/chat/markdown_text.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace utf8 = ordyn_velk::utf8;
using md_text::text_lines;

// All outer bars are stripped before splitting, so "| a | b |" gives "a" and "b". Inner empty
// cells survive: "|a||b|" gives "a", "", "b".
std::vector<std::string> split_table_row(std::string_view line) {
    auto t = utf8::trim(line);
    while (t.starts_with('|'))
        t.remove_prefix(1);
    while (t.ends_with('|'))
        t.remove_suffix(1);
    std::vector<std::string> cells;
    std::size_t start = 0;
    // At least one cell is always pushed: a blank or bar-only line gives a single empty string.
    while (true) {
        const auto bar = t.find('|', start);
        const auto piece = t.substr(start, bar == std::string_view::npos ? t.npos : bar - start);
        cells.emplace_back(utf8::trim(piece));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return cells;
}

std::vector<ColumnAlign> column_alignments(std::string_view separator_line) {
    std::vector<ColumnAlign> out;
    for (const std::string& cell : split_table_row(separator_line)) {
        const bool left = cell.starts_with(':');
        // The size check keeps a lone ":" as Left. It starts and ends with a colon but counts only
        // as a left mark.
        const bool right = cell.size() > 1 && cell.ends_with(':');
        out.push_back(left && right ? ColumnAlign::Center
                      : right       ? ColumnAlign::Right
                      : left        ? ColumnAlign::Left
                                    : ColumnAlign::Default);
    }
    return out;
}

namespace {

bool is_row_line(std::string_view line) {
    const auto t = utf8::trim(line);
    // Three characters at least, so "|" and "||" are not rows, while "|a|" and "| |" are.
    return t.size() >= 3 && t.starts_with('|') && t.ends_with('|');
}

bool is_separator_line(std::string_view line) {
    const auto t = utf8::trim(line);
    // A leading bar and at least one dash are required, and a trailing bar is not. "|---|:--:|"
    // qualifies; "| a |" does not.
    if (t.empty() || !t.starts_with('|') || t.find('-') == t.npos) return false;
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return c == ' ' || c == '-' || c == ':' || c == '|'; });
}

// The caption a line makes, if it makes one.
std::optional<std::string> caption_of(std::string_view line) {
    auto t = utf8::trim(line);
    // List items and block quotes never become captions.
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ") || t.starts_with('>'))
        return std::nullopt;
    if (t.find('|') != t.npos || t.find('`') != t.npos) return std::nullopt;
    // Heading marks are dropped and then one wrapping of bold or italic is removed: "### **Q3
    // results**" becomes "Q3 results".
    while (t.starts_with('#'))
        t.remove_prefix(1);
    t = utf8::trim(t);
    if (t.size() > 4 && ((t.starts_with("**") && t.ends_with("**")) ||
                         (t.starts_with("__") && t.ends_with("__")))) {
        t = t.substr(2, t.size() - 4);
    } else if (t.size() >= 3 && (t.front() == '*' || t.front() == '_') && t.back() == t.front()) {
        t = t.substr(1, t.size() - 2);
    }
    t = utf8::trim(t);
    // The limit counts bytes, not code points.
    if (t.empty() || t.size() > 48) return std::nullopt;
    // A caption is drawn as it stands: a line that still holds emphasis or
    // a link after that is a sentence with Markdown in it, which the
    // Markdown above the table shows as such.
    if (t.find('*') != t.npos || t.find("__") != t.npos || t.find("](") != t.npos)
        return std::nullopt;
    return std::string(t);
}

}  // namespace

std::vector<Segment> segment_markdown(std::string_view text) {
    const auto lines = text_lines(text);
    std::vector<Segment> segs;
    std::string buffer;
    auto flush = [&] {
        // Blank buffers are dropped, so adjacent tables produce no empty Markdown segment between
        // them.
        if (!utf8::blank(buffer)) segs.push_back({Segment::Kind::Markdown, buffer, {}});
        buffer.clear();
    };
    std::size_t j = 0;
    while (j < lines.size()) {
        // A table starts only where a row line is directly followed by a separator line.
        if (is_row_line(lines[j]) && j + 1 < lines.size() && is_separator_line(lines[j + 1])) {
            TableData table;
            table.header = split_table_row(lines[j]);
            table.align = column_alignments(lines[j + 1]);
            std::size_t k = j + 2;
            while (k < lines.size() && is_row_line(lines[k])) {
                table.rows.push_back(split_table_row(lines[k]));
                ++k;
            }
            // At least two header cells and one body row are required. Otherwise the lines go back
            // into the buffer verbatim and are shown as ordinary Markdown.
            if (table.header.size() > 1 && !table.rows.empty()) {
                flush();
                segs.push_back({Segment::Kind::Table, {}, std::move(table)});
            } else {
                for (std::size_t i = j; i < k; ++i)
                    buffer.append(lines[i]).push_back('\n');
            }
            // j moves past the rejected lines as well, so they are not rescanned as a new table
            // start.
            j = k;
            continue;
        }
        buffer.append(lines[j]).push_back('\n');
        ++j;
    }
    flush();

    // Captions: the last line of a stretch right above a table.
    std::vector<Segment> out;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        Segment& s = segs[i];
        if (s.kind == Segment::Kind::Markdown && i + 1 < segs.size() &&
            segs[i + 1].kind == Segment::Kind::Table) {
            const auto seg_lines = text_lines(s.text);
            std::size_t last = seg_lines.size();
            // Trailing blank lines are skipped, so a blank line between the caption and the table
            // does not stop it from being a caption.
            while (last > 0 && utf8::blank(seg_lines[last - 1]))
                --last;
            if (last > 0) {
                if (auto caption = caption_of(seg_lines[last - 1])) {
                    std::string before;
                    // The lines before the caption are rejoined with "\n" and, unlike the buffer,
                    // get no final line break.
                    for (std::size_t k = 0; k + 1 < last; ++k) {
                        if (k > 0) before += '\n';
                        before.append(seg_lines[k]);
                    }
                    if (!utf8::blank(before)) out.push_back({Segment::Kind::Markdown, before, {}});
                    out.push_back({Segment::Kind::Caption, std::move(*caption), {}});
                    // The original segment is not pushed: it is replaced by its head and the
                    // caption.
                    continue;
                }
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace ordyn_gui::components::chat
