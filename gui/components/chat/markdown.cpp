/*
 * Turns a chat message's Markdown into drawn text in stages. `prepare_message_markdown` rewrites
 * the raw text, turning bare addresses into links and mermaid blocks into a diagram image or a
 * quoted summary. `segment_markdown` splits the result into Markdown stretches, pipe tables and
 * table captions, `parse_markdown` runs md4c over each stretch to collect flat blocks of styled
 * inlines, and `Flow` lays everything out into positioned pieces, decorations, image slots and
 * registry items. `MarkdownCache` keeps the prepared text and the layout per message, redoes only
 * what a change of text, width, font, highlighter or diagram generation requires, and sweeps what
 * no frame used. `render_markdown` draws a cached layout at the cursor, handles link clicks and
 * records items.
 */
#include "components/chat/markdown.hpp"

#include <md4c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>

#include <imgui_internal.h>

#include "components/chat/mermaid.hpp"
#include "components/fonts.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace utf8 = ordyn_velk::utf8;

namespace {

// Only backtick fences count in these rewrites, and the mermaid marker is searched for anywhere in
// the text, not only at the start of a line.
constexpr std::string_view kFence = "```";
constexpr std::string_view kMermaidMarker = "```mermaid";

// ---- Small text helpers ---------------------------------------------------

// Lines split at "\n" with one "\r" before it removed; a final line break
// ends the last line rather than starting an empty one.
std::vector<std::string_view> text_lines(std::string_view text) {
    // Example: "a\r\nb\n" gives "a" and "b"; "\n\n" gives two empty lines; an empty text gives
    // none.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line =
            nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Blank means nothing is left after utf8::trim.
bool is_blank(std::string_view s) {
    return utf8::trim(s).empty();
}

// The code point at `i` and its length in bytes (invalid bytes count as one).
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    // The length comes from the lead byte alone; continuation bytes are not checked. A sequence
    // that would run past the end yields U+FFFD for one byte. Example: 0xC3 0xA9 has length 2 and
    // mask 0xFF >> 3 = 0x1F, so (0x03 << 6) | 0x29 gives U+00E9.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > s.size()) return {0xFFFD, 1};
    char32_t cp = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, len};
}

// The Unicode white-space code points; they end a bare address and delimit the diagram kind word.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Counts the bytes that are not continuation bytes, which is the number of code points in valid
// UTF-8: "héllo" is 6 bytes and 5 characters.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// "```" alone and "```lang" both count; each such line toggles the fenced state in
// link_bare_addresses.
bool is_fence_line(std::string_view line) {
    const auto t = utf8::trim(line);
    return t.size() > 2 && t.starts_with(kFence);
}

// Bare addresses become links; an address that is already part of a link,
// in its text or in its target, is copied as it is: a link inside a link is
// no Markdown, and md4c links a bare address by itself anyway.
void copy_line_with_links(std::string_view line, std::string& out) {
    int link_text = 0;    // "[" opened on this line and not closed yet
    int link_target = 0;  // parentheses open since "](", 0 outside a target
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // An escaped bracket is copied as a pair so that it neither opens nor closes link text.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '[' || line[i + 1] == ']')) {
            out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        // Inside a target, parentheses nest: the target closes only on the ")" that brings the
        // depth back to 0, so an address holding balanced parentheses stays whole.
        if (link_target > 0) {
            if (c == '(') ++link_target;
            if (c == ')') --link_target;
        } else if (c == '[') {
            ++link_text;
        } else if (c == ']') {
            // A stray "]" never makes the count negative.
            link_text = std::max(link_text - 1, 0);
            // "](" starts a target at depth 1; both characters are copied and skipped, so the next
            // step's scheme check sees the target's address.
            if (i + 1 < line.size() && line[i + 1] == '(') {
                out.append("](");
                i += 2;
                link_target = 1;
                continue;
            }
        }
        // A code span is copied whole up to its closing backtick on this line, so addresses inside
        // it stay plain text; an unmatched backtick is copied alone.
        if (c == '`') {
            const auto close = line.find('`', i + 1);
            if (close != std::string_view::npos) {
                out.append(line.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        const std::string_view rest = line.substr(i);
        std::size_t scheme = 0;
        if (rest.starts_with("https://"))
            scheme = 8;
        else if (rest.starts_with("http://"))
            scheme = 7;
        if (scheme == 0) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Inside link text or a target only the scheme is copied here; the rest of the address
        // follows character by character, untouched.
        if (link_text > 0 || link_target > 0 || out.ends_with("](")) {
            out.append(rest.substr(0, scheme));
            i += scheme;
            continue;
        }
        // The address runs to the first white space, quote, ")" or ">".
        std::size_t end = 0;
        while (end < rest.size()) {
            const auto [cp, len] = decode_at(rest, end);
            if (is_unicode_space(cp) || cp == '"' || cp == '\'' || cp == ')' || cp == '>') break;
            end += len;
        }
        std::string_view address = rest.substr(0, end);
        // Trailing ",", ".", ":" and ";" are taken as sentence punctuation and left out; they are
        // copied by the following iterations. Example: an address ending a sentence is linked
        // without its full stop.
        while (!address.empty() && (address.back() == ',' || address.back() == '.' ||
                                    address.back() == ':' || address.back() == ';')) {
            address.remove_suffix(1);
        }
        // Right after "(", the address is copied bare instead of wrapped.
        if (out.ends_with('(')) {
            out.append(address);
        } else {
            // Wrapped as [address](address), so the link shows the address and leads to it.
            out.append("[").append(address).append("](").append(address).append(")");
        }
        // Only the address is consumed; whatever stopped the scan or was trimmed is handled by the
        // next iteration.
        i += address.size();
    }
}

// ---- Mermaid blocks -------------------------------------------------------

void append_summary(std::string_view block_content, std::string& out) {
    // The kind is the first white-space-delimited word of the first line, or "diagram" when there
    // is none. The output is a blockquote with the bold kind and the line count, then at most 20
    // lines, each cut at 100 bytes on a character boundary with "..." added. Each line ends in two
    // spaces so that Markdown keeps the line break. Example: 25 lines show 20 and "...5 more
    // lines".
    const auto content = utf8::trim(block_content);
    const auto lines = text_lines(content);
    std::string kind = "diagram";
    if (!lines.empty()) {
        const auto first = lines.front();
        std::size_t b = 0;
        while (b < first.size()) {
            const auto [cp, len] = decode_at(first, b);
            if (!is_unicode_space(cp)) break;
            b += len;
        }
        std::size_t e = b;
        while (e < first.size()) {
            const auto [cp, len] = decode_at(first, e);
            if (is_unicode_space(cp)) break;
            e += len;
        }
        if (e > b) kind = std::string(first.substr(b, e - b));
    }
    out += "\n> **" + kind + "** (" + std::to_string(lines.size()) + " lines)\n>\n";
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) {
        const auto line = lines[i];
        out += "> ";
        if (line.size() <= 100) {
            out.append(line);
        } else {
            out.append(line.substr(0, utf8::floor_char_boundary(line, 100)));
            out += "...";
        }
        out += "  \n";
    }
    if (lines.size() > 20) out += "> *..." + std::to_string(lines.size() - 20) + " more lines*\n";
    out += "\n";
}

}  // namespace

// ---- Rewriting ------------------------------------------------------------

std::string link_bare_addresses(std::string_view text) {
    // Up to an eighth more room is reserved for the text that wrapping addresses adds.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool in_fence = false;
    // Fence lines and lines inside a fence are copied unchanged, so code keeps its addresses
    // literal and mermaid sources stay as written.
    for (const auto line : text_lines(text)) {
        if (is_fence_line(line)) {
            out.append(line).push_back('\n');
            in_fence = !in_fence;
        } else if (in_fence) {
            out.append(line).push_back('\n');
        } else {
            copy_line_with_links(line, out);
            out.push_back('\n');
        }
    }
    // Each line was given a "\n", so the last one is removed unless the input ended with one: "a"
    // stays "a" and "a\n" stays "a\n". Lines that ended in "\r\n" come back with "\n" only.
    if (out.ends_with('\n') && (text.empty() || !text.ends_with('\n'))) out.pop_back();
    return out;
}

// Replaces each "```mermaid" block, from the marker to the next "```", with its summary, copying
// the text before, between and after. An unclosed block is copied unchanged with the rest of the
// text and ends the scan.
std::string summarize_mermaid_blocks(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const auto m = text.find(kMermaidMarker, pos);
        if (m == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, m - pos));
        const auto close = text.find(kFence, m + kMermaidMarker.size());
        if (close == std::string_view::npos) {
            out.append(text.substr(m));
            break;
        }
        append_summary(text.substr(m + kMermaidMarker.size(), close - m - kMermaidMarker.size()),
                       out);
        pos = close + kFence.size();
    }
    return out;
}

std::string prepare_message_markdown(std::string_view text, MermaidRenderer& mermaid) {
    // Links come first; since fence lines are left alone, the mermaid blocks pass through this
    // step unchanged.
    std::string first = link_bare_addresses(text);
    // Text without a mermaid block returns after the address pass alone.
    if (first.find(kMermaidMarker) == std::string::npos) return first;
    // Without a working renderer every block becomes a summary and no diagram is requested.
    if (mermaid.availability() != MermaidRenderer::Availability::Yes) {
        return summarize_mermaid_blocks(first);
    }
    const std::string_view t = first;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const auto m = t.find(kMermaidMarker, pos);
        if (m == std::string_view::npos) {
            out.append(t.substr(pos));
            break;
        }
        out.append(t.substr(pos, m - pos));
        const auto close = t.find(kFence, m + kMermaidMarker.size());
        if (close == std::string_view::npos) {
            out.append(t.substr(m));
            break;
        }
        const auto source =
            utf8::trim(t.substr(m + kMermaidMarker.size(), close - m - kMermaidMarker.size()));
        // Each block is requested by its trimmed source, and the renderer reports whether its
        // picture is ready.
        const auto d = mermaid.diagram(source);
        if (d.state == MermaidRenderer::State::Ready) {
            out += "\n![Mermaid Diagram](file://" + d.png_path + ")\n";
        } else {
            // Until the picture exists (or when it failed) the block reads
            // as its summary.
            out += summarize_mermaid_blocks(t.substr(m, close + kFence.size() - m));
        }
        pos = close + kFence.size();
    }
    return out;
}

// Uses the shared renderer from mermaid_renderer().
std::string prepare_message_markdown(std::string_view text) {
    return prepare_message_markdown(text, mermaid_renderer());
}

// ---- Segments and tables --------------------------------------------------

std::vector<std::string> split_table_row(std::string_view line) {
    // After trimming, all leading and trailing bars are stripped; every remaining "|" then
    // separates cells, each trimmed. Example: "| a | b |" gives "a" and "b"; "||" gives one empty
    // cell.
    auto t = utf8::trim(line);
    while (t.starts_with('|'))
        t.remove_prefix(1);
    while (t.ends_with('|'))
        t.remove_suffix(1);
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const auto bar = t.find('|', start);
        const auto piece = t.substr(start, bar == std::string_view::npos ? t.npos : bar - start);
        cells.emplace_back(utf8::trim(piece));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return cells;
}

namespace {

// A row line is at least 3 characters after trimming and starts and ends with "|".
bool is_row_line(std::string_view line) {
    const auto t = utf8::trim(line);
    return t.size() >= 3 && t.starts_with('|') && t.ends_with('|');
}

// A separator starts with "|", holds at least one "-", and contains nothing but spaces, "-", ":"
// and "|", as in "|---|:-:|".
bool is_separator_line(std::string_view line) {
    const auto t = utf8::trim(line);
    if (t.empty() || !t.starts_with('|') || t.find('-') == t.npos) return false;
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return c == ' ' || c == '-' || c == ':' || c == '|'; });
}

// The caption a line makes, if it makes one.
std::optional<std::string> caption_of(std::string_view line) {
    // A list item, a quote, or a line holding "|" or a backtick never becomes a caption.
    auto t = utf8::trim(line);
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ") || t.starts_with('>'))
        return std::nullopt;
    if (t.find('|') != t.npos || t.find('`') != t.npos) return std::nullopt;
    // Heading marks are dropped, then one level of emphasis: "**…**" or "__…__" when longer than
    // 4, else a single "*" or "_" pair. Example: "## **Results**" gives "Results".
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
    // The 48 limit counts bytes, not characters.
    if (t.empty() || t.size() > 48) return std::nullopt;
    return std::string(t);
}

}  // namespace

// The first pass starts a table at a row line followed by a separator and runs it over the row
// lines after that; all other lines collect into Markdown stretches. The second pass lets the
// stretch right before a table give its last line to a Caption segment.
std::vector<Segment> segment_markdown(std::string_view text) {
    const auto lines = text_lines(text);
    std::vector<Segment> segs;
    std::string buffer;
    // A blank stretch produces no segment, so two adjacent tables have no empty Markdown between
    // them.
    auto flush = [&] {
        if (!is_blank(buffer)) segs.push_back({Segment::Kind::Markdown, buffer, {}});
        buffer.clear();
    };
    std::size_t j = 0;
    while (j < lines.size()) {
        if (is_row_line(lines[j]) && j + 1 < lines.size() && is_separator_line(lines[j + 1])) {
            TableData table;
            table.header = split_table_row(lines[j]);
            std::size_t k = j + 2;
            while (k < lines.size() && is_row_line(lines[k])) {
                table.rows.push_back(split_table_row(lines[k]));
                ++k;
            }
            // A table needs at least two header cells and one body row; otherwise its lines,
            // separator included, go back into the Markdown text unchanged.
            if (table.header.size() > 1 && !table.rows.empty()) {
                flush();
                segs.push_back({Segment::Kind::Table, {}, std::move(table)});
            } else {
                for (std::size_t i = j; i < k; ++i)
                    buffer.append(lines[i]).push_back('\n');
            }
            // Lines consumed by a table, kept or not, are not examined again.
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
            // Trailing blank lines are skipped to find the caption candidate.
            const auto seg_lines = text_lines(s.text);
            std::size_t last = seg_lines.size();
            while (last > 0 && is_blank(seg_lines[last - 1]))
                --last;
            if (last > 0) {
                if (auto caption = caption_of(seg_lines[last - 1])) {
                    std::string before;
                    // The text before the caption line is rejoined with "\n" and dropped when
                    // blank, so a stretch holding only the caption becomes only a Caption.
                    for (std::size_t k = 0; k + 1 < last; ++k) {
                        if (k > 0) before += '\n';
                        before.append(seg_lines[k]);
                    }
                    if (!is_blank(before)) out.push_back({Segment::Kind::Markdown, before, {}});
                    out.push_back({Segment::Kind::Caption, std::move(*caption), {}});
                    continue;
                }
            }
        }
        // Everything else passes through unchanged, including a stretch whose last line makes no
        // caption.
        out.push_back(std::move(s));
    }
    return out;
}

// Widths are estimated from character counts, 7 px per character plus 10, not from a font, and
// clamped to 56–460 px per column. When they exceed the room left after the 12 px gaps, all scale
// down proportionally, none below 56. Example: three 460 px columns in 800 px leave 776 px of
// room, so each becomes about 258.7 and the total width is 800.
TableWidths table_column_widths(const TableData& table, float max_width) {
    const std::size_t c = table.header.size();
    TableWidths out;
    out.columns.assign(c, 0.0f);
    auto measure = [](const std::string& cell) {
        return static_cast<float>(char_count(cell)) * 7.0f + 10.0f;
    };
    for (std::size_t i = 0; i < c; ++i) {
        float w = measure(table.header[i]);
        // Cells missing from short rows are left out of the measurement.
        for (const auto& row : table.rows)
            if (i < row.size()) w = std::max(w, measure(row[i]));
        out.columns[i] = std::clamp(w, 56.0f, 460.0f);
    }
    // With no header cells there are no columns and the width is left as constructed.
    if (c == 0) return out;
    const float spacing = static_cast<float>(c - 1) * 12.0f;
    // The room never drops below 56 px per column, so many columns can make the columns wider than
    // max_width; the reported width is still capped at max_width.
    const float avail = std::max(max_width - spacing, static_cast<float>(c) * 56.0f);
    float sum = 0;
    for (float w : out.columns)
        sum += w;
    if (sum > avail) {
        for (float& w : out.columns)
            w = std::max(w * avail / sum, 56.0f);
    }
    sum = 0;
    for (float w : out.columns)
        sum += w;
    out.width = std::min(spacing + sum, max_width);
    return out;
}

// ---- Parsing --------------------------------------------------------------

namespace {

// Named entities other than these six are returned as written. Numeric ones are decimal or, after
// "x" or "X", hex, and stoul stops at the closing ";". Example: "&#x41;" and "&#65;" both give
// "A".
std::string decode_entity(std::string_view e) {
    if (e == "&amp;") return "&";
    if (e == "&lt;") return "<";
    if (e == "&gt;") return ">";
    if (e == "&quot;") return "\"";
    if (e == "&apos;") return "'";
    if (e == "&nbsp;") return "\u00a0";
    if (e.size() > 3 && e[1] == '#') {
        unsigned long cp = 0;
        try {
            cp = (e[2] == 'x' || e[2] == 'X') ? std::stoul(std::string(e.substr(3)), nullptr, 16)
                                              : std::stoul(std::string(e.substr(2)), nullptr, 10);
        } catch (...) {
            return std::string(e);
        }
        // Zero, values beyond U+10FFFF and surrogates become U+FFFD.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "\uFFFD";
        std::string out;
        // UTF-8 encoding by range: 1, 2, 3 or 4 bytes.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return out;
    }
    return std::string(e);
}

// md4c splits an attribute into pieces at substr_offsets, whose list ends with an offset equal to
// size; each piece's type says whether it is plain text, an entity or a NUL character. Without
// offsets the text is taken whole; without text the result is empty.
std::string attribute_text(const MD_ATTRIBUTE& a) {
    std::string out;
    if (!a.text) return out;
    if (!a.substr_offsets) return std::string(a.text, a.size);
    for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
        const auto b = a.substr_offsets[i];
        const auto e = a.substr_offsets[i + 1];
        const std::string_view piece(a.text + b, e - b);
        switch (a.substr_types[i]) {
            case MD_TEXT_ENTITY:
                out += decode_entity(piece);
                break;
            case MD_TEXT_NULLCHAR:
                out += "\uFFFD";
                break;
            default:
                out.append(piece);
                break;
        }
    }
    return out;
}

// An address that names no scheme gets "https://".
std::string with_scheme(std::string href) {
    std::size_t i = 0;
    while (i < href.size() && (std::isalnum(static_cast<unsigned char>(href[i])) ||
                               href[i] == '+' || href[i] == '.' || href[i] == '-'))
        ++i;
    const bool has_scheme = i > 0 && i < href.size() && href[i] == ':' &&
                            std::isalpha(static_cast<unsigned char>(href[0]));
    return has_scheme ? href : "https://" + href;
}

// One per open list: whether it is numbered and the next number to give; unordered lists keep 1.
struct ListState {
    bool ordered = false;
    unsigned next = 1;
};

// The state behind md4c's callbacks. Blocks are appended flat to `doc`, each carrying the list
// depth, quote depth, alert and bullet in force when it opened. `cur` indexes the block receiving
// inline text, with -1 meaning the next text opens a paragraph; `flags` holds the open span
// styles, and the table fields collect a table until it closes.
struct Parser {
    MdDoc doc;
    int quote = 0;
    std::vector<ListState> lists;
    std::vector<AlertKind> alerts;  // per open quote
    std::vector<bool> alert_check;  // per open quote: the first paragraph is not seen yet
    std::string pending_bullet;
    int cur = -1;
    std::uint8_t flags = 0;
    int link = -1;                // the outermost open link
    std::vector<int> link_spans;  // per open link span: its link, -1 when nested
    std::string link_text;
    bool in_code = false;
    // The image nesting depth; while it is above 0, text goes to the alt text and other spans are
    // ignored.
    int in_img = 0;
    std::string img_src, img_alt;
    // While in_table, text and strong or code marks go to `cell` instead of to blocks.
    bool in_table = false, in_head = false;
    TableData table;
    std::vector<std::string> row;
    std::string cell;

    // The new block takes the pending bullet, so only the first block of a list item shows it. The
    // returned reference is valid only until the next push.
    MdBlock& open(MdBlock::Kind kind) {
        MdBlock b;
        b.kind = kind;
        b.list_depth = static_cast<int>(lists.size());
        b.quote_depth = quote;
        b.alert = alerts.empty() ? AlertKind::None : alerts.back();
        b.bullet = std::move(pending_bullet);
        pending_bullet.clear();
        doc.blocks.push_back(std::move(b));
        cur = static_cast<int>(doc.blocks.size()) - 1;
        return doc.blocks.back();
    }

    void add_inline(std::string_view text) {
        // Text with no open block, as in a list item without a paragraph of its own, opens a
        // paragraph.
        if (cur < 0) open(MdBlock::Kind::Paragraph);
        auto& in = doc.blocks[static_cast<std::size_t>(cur)].inlines;
        // Consecutive text with the same style and link joins one run, so soft breaks and entities
        // do not split inlines.
        if (!in.empty() && in.back().flags == flags && in.back().link == link) {
            in.back().text.append(text);
        } else {
            in.push_back({std::string(text), flags, link});
        }
    }

    // Runs once per quote, on its first paragraph, and only when that paragraph starts with
    // unstyled text. A case-insensitive "[!KIND]" marker is removed with the spaces and line
    // breaks after it. The quote's alert is then set for blocks opened later, and a bold
    // AlertTitle block is inserted before the paragraph. Example: "> [!NOTE]" followed by "> text"
    // gives a "Note" title and a paragraph "text", both marked Note.
    void check_alert(std::size_t index) {
        if (alert_check.empty() || !alert_check.back()) return;
        alert_check.back() = false;
        MdBlock& b = doc.blocks[index];
        if (b.inlines.empty() || b.inlines.front().flags != 0) return;
        std::string& t = b.inlines.front().text;
        struct Mark {
            const char* word;
            AlertKind kind;
            const char* title;
        };
        static constexpr Mark kMarks[] = {
            {"[!NOTE]", AlertKind::Note, "Note"},
            {"[!TIP]", AlertKind::Tip, "Tip"},
            {"[!IMPORTANT]", AlertKind::Important, "Important"},
            {"[!WARNING]", AlertKind::Warning, "Warning"},
            {"[!CAUTION]", AlertKind::Caution, "Caution"},
        };
        for (const Mark& m : kMarks) {
            const std::size_t n = std::strlen(m.word);
            if (t.size() < n || !utf8::ascii_iequals(std::string_view(t).substr(0, n), m.word))
                continue;
            t.erase(0, n);
            while (!t.empty() && (t.front() == ' ' || t.front() == '\n'))
                t.erase(0, 1);
            if (t.empty()) b.inlines.erase(b.inlines.begin());
            alerts.back() = m.kind;
            b.alert = m.kind;
            MdBlock title;
            title.kind = MdBlock::Kind::AlertTitle;
            title.quote_depth = b.quote_depth;
            title.list_depth = b.list_depth;
            title.alert = m.kind;
            title.inlines.push_back({m.title, kBold, -1});
            // Read before the insert, which invalidates `b`; a paragraph that held only the marker
            // is then removed after the title.
            const bool empty = b.inlines.empty();
            doc.blocks.insert(doc.blocks.begin() + static_cast<std::ptrdiff_t>(index), title);
            if (empty)
                doc.blocks.erase(doc.blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1);
            return;
        }
    }

    static int enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
        auto& p = *static_cast<Parser*>(user);
        switch (type) {
            case MD_BLOCK_QUOTE:
                // Entering a quote ends the current block, so text inside the quote cannot join a
                // paragraph outside it.
                ++p.quote;
                p.alerts.push_back(AlertKind::None);
                p.alert_check.push_back(true);
                p.cur = -1;
                break;
            case MD_BLOCK_UL:
                p.lists.push_back({false, 1});
                break;
            case MD_BLOCK_OL:
                // md4c's start number is used, so a list beginning "3." counts from 3.
                p.lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
                break;
            case MD_BLOCK_LI: {
                auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
                p.cur = -1;
                if (d->is_task) {
                    // A task item shows "[x]" or "[ ]" instead of a bullet or number.
                    p.pending_bullet = (d->task_mark == 'x' || d->task_mark == 'X') ? "[x]" : "[ ]";
                } else if (!p.lists.empty() && p.lists.back().ordered) {
                    // Numbers go up per item of the innermost ordered list.
                    p.pending_bullet = std::to_string(p.lists.back().next++) + ".";
                } else {
                    p.pending_bullet = "\u2022";
                }
                break;
            }
            case MD_BLOCK_HR:
                // A rule takes no text; cur is reset so the following text opens a new block.
                p.open(MdBlock::Kind::Rule);
                p.cur = -1;
                break;
            case MD_BLOCK_H:
                p.open(MdBlock::Kind::Heading).level =
                    static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
                break;
            case MD_BLOCK_CODE: {
                auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
                // The fence's info string becomes the language used for highlighting.
                std::string lang = attribute_text(d->lang);
                p.open(MdBlock::Kind::Code).language = std::move(lang);
                p.in_code = true;
                break;
            }
            case MD_BLOCK_P:
            case MD_BLOCK_HTML:
                // Raw HTML shows as a paragraph of its text. Inside a table no block is opened,
                // because the text goes to the cell.
                if (!p.in_table) p.open(MdBlock::Kind::Paragraph);
                break;
            case MD_BLOCK_TABLE:
                p.in_table = true;
                p.table = {};
                p.cur = -1;
                break;
            case MD_BLOCK_THEAD:
                p.in_head = true;
                break;
            case MD_BLOCK_TR:
                p.row.clear();
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                p.cell.clear();
                break;
            default:
                break;
        }
        return 0;
    }

    static int leave_block(MD_BLOCKTYPE type, void*, void* user) {
        auto& p = *static_cast<Parser*>(user);
        switch (type) {
            case MD_BLOCK_QUOTE:
                --p.quote;
                p.alerts.pop_back();
                p.alert_check.pop_back();
                p.cur = -1;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                p.lists.pop_back();
                break;
            case MD_BLOCK_LI:
                p.pending_bullet.clear();
                p.cur = -1;
                break;
            case MD_BLOCK_P:
                // An alert is recognised when a quote's first paragraph closes, once all its text
                // is in.
                if (p.cur >= 0 && p.quote > 0) p.check_alert(static_cast<std::size_t>(p.cur));
                p.cur = -1;
                break;
            case MD_BLOCK_H:
            case MD_BLOCK_HTML:
                p.cur = -1;
                break;
            case MD_BLOCK_CODE:
                if (p.cur >= 0) {
                    auto& code = p.doc.blocks[static_cast<std::size_t>(p.cur)].code;
                    // One trailing newline is removed so the block does not end with an empty
                    // line.
                    if (code.ends_with('\n')) code.pop_back();
                }
                p.in_code = false;
                p.cur = -1;
                break;
            case MD_BLOCK_THEAD:
                p.in_head = false;
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                // The trimmed cell text joins the row.
                p.row.emplace_back(utf8::trim(p.cell));
                break;
            case MD_BLOCK_TR:
                // A header row replaces the header; every other row is appended.
                if (p.in_head)
                    p.table.header = p.row;
                else
                    p.table.rows.push_back(p.row);
                break;
            case MD_BLOCK_TABLE:
                p.in_table = false;
                // The collected table becomes one Table block at the table's place in the flow.
                p.open(MdBlock::Kind::Table).table = std::move(p.table);
                p.cur = -1;
                break;
            default:
                break;
        }
        return 0;
    }

    static int enter_span(MD_SPANTYPE type, void* detail, void* user) {
        auto& p = *static_cast<Parser*>(user);
        // Spans inside an image only adjust the nesting depth, so the matching close is found.
        if (p.in_img) {
            if (type == MD_SPAN_IMG) ++p.in_img;
            return 0;
        }
        switch (type) {
            case MD_SPAN_EM:
                p.flags |= kItalic;
                break;
            case MD_SPAN_STRONG:
                // In a table, strong and code are kept as "**" and "`" marks in the cell text,
                // which cell_runs reads back at layout; italics and strike-through are not kept
                // there.
                if (p.in_table) p.cell += "**";
                p.flags |= kBold;
                break;
            case MD_SPAN_CODE:
                if (p.in_table) p.cell += "`";
                p.flags |= kCode;
                break;
            case MD_SPAN_DEL:
                p.flags |= kStrike;
                break;
            case MD_SPAN_A:
                // md4c finds bare addresses inside a link's text as well; a
                // link inside a link belongs to the one around it.
                if (p.link >= 0) {
                    p.link_spans.push_back(-1);
                    break;
                }
                // Link indices are positions in doc.links, and only the outermost link gets one.
                p.link = static_cast<int>(p.doc.links.size());
                p.link_spans.push_back(p.link);
                p.doc.links.push_back(
                    with_scheme(attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)));
                break;
            case MD_SPAN_IMG:
                // The image source is taken now; the alt text collects from the text callbacks
                // until the image closes.
                p.in_img = 1;
                p.img_src = attribute_text(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
                p.img_alt.clear();
                break;
            default:
                break;
        }
        return 0;
    }

    static int leave_span(MD_SPANTYPE type, void*, void* user) {
        auto& p = *static_cast<Parser*>(user);
        if (p.in_img) {
            if (type == MD_SPAN_IMG && --p.in_img == 0) {
                // A picture stands on its own line between the text around it.
                MdBlock& img = p.open(MdBlock::Kind::Image);
                img.src = std::move(p.img_src);
                img.alt = std::move(p.img_alt);
                p.cur = -1;
            }
            return 0;
        }
        switch (type) {
            case MD_SPAN_EM:
                p.flags &= static_cast<std::uint8_t>(~kItalic);
                break;
            case MD_SPAN_STRONG:
                if (p.in_table) p.cell += "**";
                p.flags &= static_cast<std::uint8_t>(~kBold);
                break;
            case MD_SPAN_CODE:
                if (p.in_table) p.cell += "`";
                p.flags &= static_cast<std::uint8_t>(~kCode);
                break;
            case MD_SPAN_DEL:
                p.flags &= static_cast<std::uint8_t>(~kStrike);
                break;
            case MD_SPAN_A: {
                // A close with no open link span is ignored.
                if (p.link_spans.empty()) break;
                const int closed = p.link_spans.back();
                p.link_spans.pop_back();
                if (closed < 0) break;
                // md4c gives "www." autolinks an "http://" of its own; an
                // address that names no scheme gets "https://" here.
                auto& href = p.doc.links[static_cast<std::size_t>(closed)];
                if (href.starts_with("http://www.") && p.link_text == href.substr(7)) {
                    href = "https://" + p.link_text;
                }
                p.link = -1;
                p.link_text.clear();
                break;
            }
            default:
                break;
        }
        return 0;
    }

    static int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* user) {
        auto& p = *static_cast<Parser*>(user);
        std::string_view t(data, size);
        std::string decoded;
        // Entities are decoded, a NUL becomes U+FFFD, a soft break a space and a hard break "\n".
        if (type == MD_TEXT_ENTITY) {
            decoded = decode_entity(t);
            t = decoded;
        } else if (type == MD_TEXT_NULLCHAR) {
            t = "\uFFFD";
        } else if (type == MD_TEXT_SOFTBR) {
            t = " ";
        } else if (type == MD_TEXT_BR) {
            t = "\n";
        }
        // The routing order is image alt text first, then code, then table cell, then ordinary
        // inline text.
        if (p.in_img) {
            p.img_alt.append(t);
        } else if (p.in_code && p.cur >= 0) {
            p.doc.blocks[static_cast<std::size_t>(p.cur)].code.append(t);
        } else if (p.in_table) {
            // A hard break in a cell becomes a space, since a cell stays on one logical line.
            p.cell.append(t == "\n" ? std::string_view(" ") : t);
        } else {
            if (p.link >= 0) p.link_text.append(t);
            p.add_inline(t);
        }
        return 0;
    }
};

}  // namespace

// Parses with md4c's GitHub dialect (tables, strike-through, task lists, autolinks). Every
// callback returns 0, so none of them stops the parse.
MdDoc parse_markdown(std::string_view text) {
    Parser p;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = &Parser::enter_block;
    parser.leave_block = &Parser::leave_block;
    parser.enter_span = &Parser::enter_span;
    parser.leave_span = &Parser::leave_span;
    parser.text = &Parser::text;
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &p);
    // Empty paragraphs (a list item holding only a nested list) take no room,
    // but a bullet they carry moves to the next block.
    std::vector<MdBlock> kept;
    std::string carried;
    for (auto& b : p.doc.blocks) {
        if (b.kind == MdBlock::Kind::Paragraph && b.inlines.empty()) {
            if (!b.bullet.empty()) carried = b.bullet;
            continue;
        }
        // A carried bullet goes only to the next kept block that has none of its own, and is
        // dropped after any kept block.
        if (b.bullet.empty() && !carried.empty()) b.bullet = carried;
        carried.clear();
        kept.push_back(std::move(b));
    }
    p.doc.blocks = std::move(kept);
    return std::move(p.doc);
}

// ---- Colours --------------------------------------------------------------

namespace {

// Ten colours in the order of the initialisers: background, plain text, then eight token colours.
struct CodeTheme {
    ImU32 bg, fg, comment, keyword, string, number, function, type, variable, special;
};

// Follows the theme current at each call.
CodeTheme code_theme() {
    switch (current_theme()) {
        case ThemeMode::Light:  // base16-ocean.light
            return {rgb(0xeff1f5), rgb(0x4f5b66), rgb(0xa7adba), rgb(0xb48ead), rgb(0xa3be8c),
                    rgb(0xd08770), rgb(0x8fa1b3), rgb(0xebcb8b), rgb(0xbf616a), rgb(0x96b5b4)};
        case ThemeMode::Retro:  // base16-greenscreen.dark
            return {rgb(0x001100), rgb(0x00bb00), rgb(0x007700), rgb(0x00bb00), rgb(0x00bb00),
                    rgb(0x009900), rgb(0x009900), rgb(0x007700), rgb(0x007700), rgb(0x005500)};
        default:  // base16-ocean.dark
            return {rgb(0x2b303b), rgb(0xc0c5ce), rgb(0x65737e), rgb(0xb48ead), rgb(0xa3be8c),
                    rgb(0xd08770), rgb(0x8fa1b3), rgb(0xebcb8b), rgb(0xbf616a), rgb(0x96b5b4)};
    }
}

// Fixed per kind, not taken from the theme; None gives 0, a fully transparent colour.
ImU32 alert_color(AlertKind kind) {
    switch (kind) {
        case AlertKind::Note:
            return rgb(0x60a5fa);
        case AlertKind::Tip:
            return rgb(0x4ade80);
        case AlertKind::Important:
            return rgb(0xc084fc);
        case AlertKind::Warning:
            return rgb(0xfbbf24);
        case AlertKind::Caution:
            return rgb(0xf87171);
        default:
            return 0;
    }
}

// None maps to Dim, so quote bars without an alert use the dim colour.
Role alert_role(AlertKind kind) {
    switch (kind) {
        case AlertKind::Note:
            return Role::AlertNote;
        case AlertKind::Tip:
            return Role::AlertTip;
        case AlertKind::Important:
            return Role::AlertImportant;
        case AlertKind::Warning:
            return Role::AlertWarning;
        case AlertKind::Caution:
            return Role::AlertCaution;
        default:
            return Role::Dim;
    }
}

// Body, code and strong text use the text colour in force at drawing time, so a colour the caller
// pushes around render_markdown applies; code tokens use their style's colour.
ImU32 role_color(Role role, ui::CodeStyle style) {
    switch (role) {
        case Role::Body:
        case Role::Code:
        case Role::Strong:
            return ImGui::GetColorU32(ImGuiCol_Text);
        case Role::Caption:
            return palette().text;
        case Role::Dim:
            return palette().text_dim;
        case Role::Link:
            return link_color();
        case Role::AlertNote:
            return alert_color(AlertKind::Note);
        case Role::AlertTip:
            return alert_color(AlertKind::Tip);
        case Role::AlertImportant:
            return alert_color(AlertKind::Important);
        case Role::AlertWarning:
            return alert_color(AlertKind::Warning);
        case Role::AlertCaution:
            return alert_color(AlertKind::Caution);
        case Role::CodeToken:
            return code_color(style);
    }
    return ImGui::GetColorU32(ImGuiCol_Text);
}

}  // namespace

// Folds many token styles into the theme's few slots; every style not listed, normal text
// included, gets the foreground colour.
ImU32 code_color(ui::CodeStyle style) {
    const CodeTheme t = code_theme();
    using S = ui::CodeStyle;
    switch (style) {
        case S::Keyword:
        case S::ControlFlow:
        case S::Import:
        case S::Preprocessor:
            return t.keyword;
        case S::Function:
            return t.function;
        case S::Variable:
        case S::Error:
        case S::Alert:
            return t.variable;
        case S::BuiltIn:
        case S::Extension:
        case S::SpecialChar:
        case S::Char:
        case S::SpecialString:
            return t.special;
        case S::String:
        case S::VerbatimString:
            return t.string;
        case S::DataType:
        case S::Attribute:
        case S::Annotation:
            return t.type;
        case S::DecVal:
        case S::BaseN:
        case S::Float:
        case S::Constant:
            return t.number;
        case S::Comment:
        case S::Documentation:
        case S::CommentVar:
        case S::RegionMarker:
            return t.comment;
        default:
            return t.fg;
    }
}

ImU32 code_background() {
    return code_theme().bg;
}

// ---- Layout ---------------------------------------------------------------

namespace {

constexpr float kBodySize = 13.0f;
constexpr float kCodeSize = 13.0f;
constexpr float kListIndent = 18.0f;
constexpr float kQuoteIndent = 14.0f;
// The vertical gaps between blocks and between wrapped lines.
constexpr float kBlockGap = 6.0f;
constexpr float kLineGap = 2.0f;
constexpr float kColumnGap = 12.0f;
constexpr float kRowGap = 8.0f;

// The layout cursor. It writes into L, measures through the cache, uses message_index and
// table_index for registry ids, and advances y as blocks stack. All positions are relative to the
// layout's top-left corner.
struct Flow {
    MdLayout& L;
    MarkdownCache& cache;
    std::uint64_t message_index;
    float y = 0;
    std::size_t table_index = 0;

    // A line remembers where its pieces start in L.pieces; those pieces stay at `top` until
    // finish_line moves them.
    struct Line {
        std::size_t first_piece;
        float top;
        float height = 0;
    };

    static ImFont* face_font(std::uint8_t flags, float size, bool bold_face) {
        // Inline code always uses the mono face at 13 pt, even inside a heading.
        if (flags & kCode) return font(kCodeSize, FontFace::Mono);
        return font(size, (bold_face || (flags & kBold)) ? FontFace::Bold : FontFace::Regular);
    }

    // Goes through the cache, so a measure function set there is used for every measurement.
    float measure(ImFont* f, std::string_view s) const { return cache.measure_text(f, s); }

    // Lays out styled text wrapped in [x0, x0 + width) starting at `y`;
    // returns the bottom.
    float wrap(const std::vector<Inline>& inlines, float x0, float width, float size,
               bool bold_face, Role base) {
        // The width is at least 20 px, so a word still fits somewhere.
        width = std::max(width, 20.0f);
        std::vector<Line> lines;
        lines.push_back({L.pieces.size(), y});
        float x = x0;
        auto new_line = [&] {
            Line& l = lines.back();
            finish_line(l);
            // The next line starts below the tallest piece, or `size` when that is taller or the
            // line is empty, plus kLineGap.
            lines.push_back({L.pieces.size(), l.top + std::max(l.height, size) + kLineGap});
            x = x0;
        };
        for (const Inline& in : inlines) {
            ImFont* f = face_font(in.flags, size, bold_face);
            const Role role = in.link >= 0 ? Role::Link : (in.flags & kCode) ? Role::Code : base;
            const float h = f->FontSize;
            std::string_view t = in.text;
            std::size_t i = 0;
            while (i < t.size()) {
                // A "\n" from a hard break forces a new line.
                if (t[i] == '\n') {
                    new_line();
                    ++i;
                    continue;
                }
                // One word and the spaces after it.
                std::size_t e = i;
                // Words split at ASCII spaces only; other white space stays inside a word.
                while (e < t.size() && t[e] != ' ' && t[e] != '\n')
                    ++e;
                std::size_t s = e;
                while (s < t.size() && t[s] == ' ')
                    ++s;
                std::string_view word = t.substr(i, e - i);
                std::string_view spaces = t.substr(e, s - e);
                float w = measure(f, word);
                // A word wraps only when something already stands on the line, so a word too long
                // for an empty line is cut below instead. Example: at width 100, after "aaa " 40
                // px wide, a 70 px word gives 40 + 70 > 100 and starts a new line.
                if (x > x0 && x + w > x0 + width) {
                    new_line();
                }
                // A word longer than the line is cut where it must be. Its
                // characters are measured one by one, once each, so that a
                // long word costs its length and not its square.
                if (w > width && x == x0) {
                    std::size_t start = 0, at = 0;
                    float line_w = 0;
                    while (at < word.size()) {
                        const std::size_t len = decode_at(word, at).second;
                        const float cw = measure(f, word.substr(at, len));
                        // The `at > start` check keeps at least one character per line, even when
                        // that character alone is wider than the line.
                        if (line_w + cw > width && at > start) {
                            add_piece(word.substr(start, at - start), f, h, role, in, x,
                                      lines.back().top, line_w);
                            new_line();
                            start = at;
                            line_w = 0;
                        }
                        line_w += cw;
                        at += len;
                    }
                    // The last part stays as the word to place, with its measured width.
                    word.remove_prefix(start);
                    w = line_w;
                }
                if (!word.empty()) {
                    add_piece(word, f, h, role, in, x, lines.back().top, w);
                    x += w;
                }
                // Spaces are never placed at the start of a line, and are dropped when they do not
                // fit.
                if (!spaces.empty() && x > x0) {
                    const float sw = measure(f, spaces);
                    if (x + sw <= x0 + width) {
                        add_piece(spaces, f, h, role, in, x, lines.back().top, sw);
                        x += sw;
                    }
                }
                i = s;
            }
        }
        finish_line(lines.back());
        const Line& last = lines.back();
        // The bottom of the last line; an empty line counts as `size` tall.
        return last.top + std::max(last.height, size);
    }

    void add_piece(std::string_view text, ImFont* f, float h, Role role, const Inline& in, float x,
                   float top, float w) {
        // Adjacent text with the same font, role, link and strike on the same line merges into one
        // piece. Comparing pos.y with top works because pieces keep their top until finish_line.
        if (!L.pieces.empty()) {
            Piece& prev = L.pieces.back();
            if (prev.font == f && prev.role == role && prev.link == in.link && prev.pos.y == top &&
                prev.pos.x + prev.width == x && prev.strike == ((in.flags & kStrike) != 0)) {
                prev.text.append(text);
                prev.width += w;
                return;
            }
        }
        Piece p;
        p.pos = {x, top};
        p.width = w;
        p.height = h;
        p.text = std::string(text);
        p.font = f;
        p.size = f->FontSize;
        p.role = role;
        p.link = in.link;
        p.strike = (in.flags & kStrike) != 0;
        L.pieces.push_back(std::move(p));
    }

    // Bottom-aligns the line's pieces and notes its height.
    void finish_line(Line& l) {
        // Pieces of mixed sizes share a bottom edge: a 13 pt piece on a line with an 18 pt one
        // moves down 5 px.
        float h = 0;
        for (std::size_t i = l.first_piece; i < L.pieces.size(); ++i)
            h = std::max(h, L.pieces[i].height);
        l.height = h;
        for (std::size_t i = l.first_piece; i < L.pieces.size(); ++i) {
            Piece& p = L.pieces[i];
            p.pos.y = l.top + (h - p.height);
            L.size.x = std::max(L.size.x, p.pos.x + p.width);
            // Inline code gets a background 1 px wider on each side.
            if (p.role == Role::Code)
                L.decos.push_back({Deco::Kind::InlineCode,
                                   {p.pos.x - 1, p.pos.y},
                                   {p.pos.x + p.width + 1, p.pos.y + p.height}});
        }
    }

    // A single unwrapped piece at y, used for list markers, which may start to the left of the
    // block.
    void text_line(std::string_view text, float x, float size, FontFace face, Role role) {
        ImFont* f = font(size, face);
        Piece p;
        p.pos = {x, y};
        p.text = std::string(text);
        p.font = f;
        p.size = f->FontSize;
        p.width = measure(f, text);
        p.height = f->FontSize;
        p.role = role;
        L.size.x = std::max(L.size.x, x + p.width);
        L.pieces.push_back(std::move(p));
    }

    void code_block(const MdBlock& b, float x0, float width) {
        std::vector<ui::HighlightedLine> fresh;
        // Code that the cache has not highlighted yet is highlighted here, for this layout only.
        if (b.highlighted.empty()) fresh = ui::highlight_code(b.code, b.language);
        const auto& lines = b.highlighted.empty() ? fresh : b.highlighted;
        ImFont* f = font(kCodeSize, FontFace::Mono);
        // The line height is the mono size plus 2 px, with 8 px padding on every side.
        const float lh = f->FontSize + 2.0f;
        const float pad = 8.0f;
        const float top = y;
        float widest = 0;
        std::string_view code = b.code;
        std::size_t start = 0;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            // Highlighted lines are paired with code lines in order, by splitting the code at
            // "\n".
            const auto nl = code.find('\n', start);
            const std::string_view line =
                code.substr(start, nl == std::string_view::npos ? code.npos : nl - start);
            start = nl == std::string_view::npos ? code.size() : nl + 1;
            const float ly = top + pad + static_cast<float>(li) * lh;
            float x = x0 + pad;
            std::uint32_t covered = 0;
            // Emits a slice as one token piece, clipped to the line; an empty or out-of-range
            // slice emits nothing.
            auto emit = [&](std::uint32_t b0, std::uint32_t len, ui::CodeStyle style) {
                if (len == 0 || b0 >= line.size()) return;
                len = std::min<std::uint32_t>(len, static_cast<std::uint32_t>(line.size()) - b0);
                const std::string_view s = line.substr(b0, len);
                const float w = measure(f, s);
                Piece p;
                p.pos = {x, ly};
                p.width = w;
                p.height = f->FontSize;
                p.text = std::string(s);
                p.font = f;
                p.size = f->FontSize;
                p.role = Role::CodeToken;
                p.code_style = style;
                L.pieces.push_back(std::move(p));
                x += w;
            };
            for (const ui::CodeRun& r : lines[li]) {
                // Gaps before a run are filled as normal text. A run overlapping what is covered
                // is shortened to start after it, and one entirely covered is skipped. Example:
                // "int x = 1;" with a keyword run over 0..3 and a number run over 8..9 emits
                // "int", " x = ", "1" and ";".
                if (r.begin > covered) emit(covered, r.begin - covered, ui::CodeStyle::Normal);
                if (r.begin + r.length <= covered) continue;
                const std::uint32_t from = std::max(r.begin, covered);
                emit(from, r.begin + r.length - from, r.style);
                covered = r.begin + r.length;
            }
            if (covered < line.size())
                emit(covered, static_cast<std::uint32_t>(line.size()) - covered,
                     ui::CodeStyle::Normal);
            // Code lines are not wrapped, so the widest line can make the block wider than
            // `width`.
            widest = std::max(widest, x - x0 + pad);
        }
        // The block is at least one line tall, even for empty code.
        const float h = pad * 2 + static_cast<float>(std::max<std::size_t>(lines.size(), 1)) * lh;
        const float w = std::max(width, widest);
        L.decos.push_back({Deco::Kind::CodeBackground, {x0, top}, {x0 + w, top + h}});
        L.size.x = std::max(L.size.x, x0 + w);
        y = top + h;
    }

    // Cell text: "**" toggles bold, backticks make code runs.
    static std::vector<Inline> cell_runs(std::string_view cell) {
        // Example: "a **b** `c`" gives "a " plain, "b" bold, " " plain and "c" as code; an
        // unclosed backtick makes the rest of the cell code.
        std::vector<Inline> out;
        std::uint8_t flags = 0;
        std::string cur;
        auto flush = [&] {
            if (!cur.empty()) out.push_back({cur, flags, -1});
            cur.clear();
        };
        std::size_t i = 0;
        while (i < cell.size()) {
            if (cell.substr(i).starts_with("**")) {
                flush();
                flags ^= kBold;
                i += 2;
            } else if (cell[i] == '`') {
                flush();
                const auto close = cell.find('`', i + 1);
                const auto code =
                    cell.substr(i + 1, close == std::string_view::npos ? cell.npos : close - i - 1);
                if (!code.empty()) out.push_back({std::string(code), kCode, -1});
                i = close == std::string_view::npos ? cell.size() : close + 1;
            } else {
                cur.push_back(cell[i]);
                ++i;
            }
        }
        flush();
        return out;
    }

    void table_block(const TableData& t, float x0, float max_width) {
        const TableWidths widths = table_column_widths(t, max_width);
        const std::size_t c = t.header.size();
        std::vector<float> xs(c);
        float x = x0;
        for (std::size_t i = 0; i < c; ++i) {
            xs[i] = x;
            x += widths.columns[i] + kColumnGap;
        }
        // The right edge is the larger of the reported width and the columns with their gaps, so
        // 56 px minimum columns can push it past max_width.
        const float right = x0 + std::max(widths.width, x - kColumnGap - x0);
        y += 8.0f;
        const float header_top = y;
        float bottom = y;
        // Each header cell wraps in its own column from the same top: y is reset per cell, and the
        // header ends at the lowest bottom.
        for (std::size_t i = 0; i < c; ++i) {
            const float save = y;
            std::vector<Inline> runs{{std::string(utf8::trim(t.header[i])), 0, -1}};
            bottom = std::max(bottom,
                              wrap(runs, xs[i], widths.columns[i], kBodySize, true, Role::Strong));
            y = save;
        }
        // The header and body rectangles become registry items with ids built from the message and
        // table number.
        L.items.push_back(
            {table_header_id(message_index, table_index), "", {x0, header_top}, {right, bottom}});
        y = bottom + 3.0f;
        // A 1 px rule lies 3 px below the header, with 3 px more before the body.
        L.decos.push_back({Deco::Kind::Rule, {x0, y + 0.5f}, {right, y + 1.5f}});
        y += 1.0f + 3.0f;
        const float body_top = y;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const float row_top = y;
            // An empty row is still one body line tall.
            float row_bottom = y + kBodySize;
            const std::size_t deco_at = L.decos.size();
            for (std::size_t i = 0; i < c; ++i) {
                const std::string_view cell =
                    i < t.rows[r].size() ? std::string_view(t.rows[r][i]) : std::string_view();
                y = row_top;
                const auto runs = cell_runs(utf8::trim(cell));
                row_bottom = std::max(
                    row_bottom, wrap(runs, xs[i], widths.columns[i], kBodySize, false, Role::Body));
            }
            // Every second row gets a stripe, inserted before that row's decorations so
            // inline-code backgrounds draw above it. The stripe reaches 4 px beyond each side and
            // half a row gap above and below.
            if (r % 2 == 1) {
                L.decos.insert(L.decos.begin() + static_cast<std::ptrdiff_t>(deco_at),
                               Deco{Deco::Kind::RowStripe,
                                    {x0 - 4, row_top - kRowGap / 2},
                                    {right + 4, row_bottom + kRowGap / 2}});
            }
            y = row_bottom + kRowGap;
        }
        // The gap after the last row is taken back, and the 8 px below the table is added instead.
        if (!t.rows.empty()) y -= kRowGap;
        L.items.push_back(
            {table_body_id(message_index, table_index), "", {x0, body_top}, {right, y}});
        L.size.x = std::max(L.size.x, right);
        y += 8.0f;
        ++table_index;
    }

    void image_block(const MdBlock& b, float x0, float width) {
        ImageSlot slot;
        slot.src = b.src;
        slot.alt = b.alt;
        slot.pos = {x0, y};
        std::shared_ptr<const assets::RgbaImage> pic;
        if (b.src.starts_with("file://")) {
            pic = cache.mermaid().picture(b.src.substr(7));
            if (!pic) L.images_pending = true;
        }
        if (pic && pic->width > 0 && pic->height > 0) {
            // Shown no wider than its pixels or the available width, with the height following the
            // aspect ratio: 800 × 400 in 300 px gives 300 × 150.
            const float w = std::min(static_cast<float>(pic->width), width);
            slot.size = {w, w * static_cast<float>(pic->height) / static_cast<float>(pic->width)};
            slot.ready = true;
            L.images.push_back(slot);
            y += slot.size.y;
            L.size.x = std::max(L.size.x, x0 + slot.size.x);
        } else {
            // Pictures from the web are not fetched: the alternative text
            // links to the address instead.
            const std::string label = "[" + (b.alt.empty() ? std::string("image") : b.alt) + "]";
            const int link = static_cast<int>(L.links.size());
            if (!b.src.starts_with("file://")) L.links.push_back(with_scheme(b.src));
            std::vector<Inline> runs{{label, 0, b.src.starts_with("file://") ? -1 : link}};
            y = wrap(runs, x0, width, kBodySize, false, Role::Dim);
        }
    }

    void blocks(const MdDoc& doc, float width) {
        // Each doc's link indices start at 0; shifting them by the links already in L lets several
        // docs share one list. Example: after a doc with 2 links, the next doc's link 0 becomes 2.
        const int link_base = static_cast<int>(L.links.size());
        L.links.insert(L.links.end(), doc.links.begin(), doc.links.end());
        bool first = true;
        for (const MdBlock& src : doc.blocks) {
            const MdBlock& b = src;
            std::vector<Inline> shifted;
            if (link_base > 0) {
                shifted = b.inlines;
                for (Inline& in : shifted)
                    if (in.link >= 0) in.link += link_base;
            }
            const std::vector<Inline>& inlines = link_base > 0 ? shifted : b.inlines;
            if (!first) y += kBlockGap;
            first = false;
            // The indent is 18 px per list level plus 14 px per quote level, and the width is at
            // least 40.
            const float x0 = static_cast<float>(b.list_depth) * kListIndent +
                             static_cast<float>(b.quote_depth) * kQuoteIndent;
            const float w = std::max(width - x0, 40.0f);
            const float top = y;
            if (!b.bullet.empty()) {
                ImFont* f = font(kBodySize, FontFace::Regular);
                const float bw = measure(f, b.bullet);
                // The marker ends 5 px to the left of the block's text.
                text_line(b.bullet, x0 - bw - 5.0f, kBodySize, FontFace::Regular, Role::Dim);
            }
            switch (b.kind) {
                case MdBlock::Kind::Paragraph:
                    y = wrap(inlines, x0, w, kBodySize, false, Role::Body);
                    break;
                case MdBlock::Kind::AlertTitle:
                    y = wrap(inlines, x0, w, kBodySize, true, alert_role(b.alert));
                    break;
                case MdBlock::Kind::Heading: {
                    // Levels 1, 2 and lower get 18, 15 and 13 pt; a heading that is not at the top
                    // gets 4 px more above it.
                    const float size = b.level <= 1 ? 18.0f : b.level == 2 ? 15.0f : 13.0f;
                    if (top > 0) y += 4.0f;
                    y = wrap(inlines, x0, w, size, true, Role::Strong);
                    break;
                }
                case MdBlock::Kind::Code:
                    code_block(b, x0, w);
                    break;
                case MdBlock::Kind::Rule:
                    // A 1 px rule in the middle of 9 px of height.
                    L.decos.push_back({Deco::Kind::Rule, {x0, y + 4.0f}, {x0 + w, y + 5.0f}});
                    y += 9.0f;
                    break;
                case MdBlock::Kind::Image:
                    image_block(b, x0, w);
                    break;
                case MdBlock::Kind::Table:
                    table_block(b.table, x0, w);
                    break;
            }
            // One bar per quote level, running from the gap above the block (except at the top) to
            // its bottom, so the bars of consecutive blocks join; an alert quote takes the alert's
            // colour.
            for (int d = 0; d < b.quote_depth; ++d) {
                const float bx = static_cast<float>(b.list_depth) * kListIndent +
                                 static_cast<float>(d) * kQuoteIndent + 2.0f;
                const Role role = b.alert != AlertKind::None ? alert_role(b.alert) : Role::Dim;
                L.decos.push_back({Deco::Kind::QuoteBar,
                                   {bx, top - (top > 0 ? kBlockGap : 0)},
                                   {bx + 3.0f, y},
                                   role});
            }
        }
    }
};

// Segments stack with a block gap between them, except before a table, which adds its own 8 px.
// Markdown segments take docs in order; a mismatch makes docs.at throw, which layout turns into
// the plain fallback.
void lay_out_segments(Flow& flow, const std::vector<Segment>& segments,
                      const std::vector<MdDoc>& docs, float width) {
    std::size_t doc = 0;
    bool first = true;
    for (const Segment& s : segments) {
        if (!first && s.kind != Segment::Kind::Table) flow.y += kBlockGap;
        first = false;
        switch (s.kind) {
            case Segment::Kind::Markdown:
                flow.blocks(docs.at(doc++), width);
                break;
            case Segment::Kind::Caption: {
                flow.y += 4.0f;
                std::vector<Inline> runs{{s.text, 0, -1}};
                // A caption gets 4 px above, 15 pt bold text across the full width from x 0, and 2
                // px below.
                flow.y = flow.wrap(runs, 0, width, 15.0f, true, Role::Caption) + 2.0f;
                break;
            }
            case Segment::Kind::Table:
                flow.table_block(s.table, 0, width);
                break;
        }
    }
}

}  // namespace

// The cache entry of one message. `text` is kept only when no version identifies the text. A width
// of -1 forces the first layout and a highlighter of ~0 forces highlighting; `generation` is the
// renderer's generation at the last layout, `font_probe` the body font then, and `used` the last
// frame that asked for the entry.
struct MarkdownCache::Entry {
    std::string text;
    std::vector<Segment> segments;
    std::vector<MdDoc> docs;  // one per Markdown segment
    MdLayout layout;
    float width = -1;
    std::uint64_t version = 0;  // of the prepared text, when its keeper gave one
    std::uint64_t generation = 0;
    std::uint64_t highlighter = 0;  // the highlighter's generation its code was coloured by
    bool has_code = false;
    ImFont* font_probe = nullptr;
    int used = 0;
    bool plain = false;           // the text could not be laid out as Markdown
    bool failure_logged = false;  // for this message, whatever its text
};

// Dropping the entries discards layouts measured with the previous function.
void MarkdownCache::set_measure(MeasureText measure) {
    measure_ = std::move(measure);
    entries_.clear();
}

float MarkdownCache::measure_text(ImFont* f, std::string_view s) const {
    if (s.empty()) return 0;
    // Without a custom function, text is measured at the font's own size, unwrapped.
    if (measure_) return measure_(f, s);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}

MarkdownCache::MarkdownCache(MermaidRenderer* mermaid) : mermaid_(mermaid) {}
MarkdownCache::~MarkdownCache() = default;

MermaidRenderer& MarkdownCache::mermaid() {
    // The renderer given at construction, or the shared one when none was given.
    return mermaid_ ? *mermaid_ : mermaid_renderer();
}

void MarkdownCache::clear() {
    entries_.clear();
    prepared_.clear();
    keyed_prepared_.clear();
    textures_.clear();
}

// Sweeps at most once per 120 frames, dropping entries unused for more than 120 frames. Example:
// at frame 240, an entry last used at frame 100 goes.
void MarkdownCache::end_frame(int frame) {
    frame_ = frame;
    // Streamed text makes a new entry every frame; what no frame drew for
    // two seconds or so goes.
    if (frame_ - last_sweep_ < 120) return;
    last_sweep_ = frame_;
    std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second->used > 120; });
    std::erase_if(prepared_, [&](const auto& kv) { return frame_ - kv.second.used > 120; });
    std::erase_if(keyed_prepared_, [&](const auto& kv) { return frame_ - kv.second.used > 120; });
}

MarkdownCache::PreparedEntry MarkdownCache::prepare(std::string_view content,
                                                    std::uint64_t generation) {
    ++stats_.prepares;
    PreparedEntry e;
    // Only a text with a mermaid marker records a renderer generation; any other stores 0 and is
    // never prepared again because of a generation change.
    e.diagrams = content.find(kMermaidMarker) != std::string_view::npos;
    e.prepared = prepare_message_markdown(content, mermaid());
    // Read after preparing: a probe that ended meanwhile must bring one more
    // preparation, never none.
    e.generation = e.diagrams ? std::min(generation, mermaid().generation()) : 0;
    // Each preparation gets a new version, so layout() sees the text as changed.
    e.version = next_version_++;
    e.used = frame_;
    return e;
}

MarkdownCache::Prepared MarkdownCache::prepared(std::uint64_t message_key,
                                                std::string_view content) {
    // Without an ImGui context the frame count stays where end_frame last left it.
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : frame_;
    if (frame != frame_) end_frame(frame);
    auto [it, fresh] = keyed_prepared_.try_emplace(message_key);
    PreparedEntry& e = it->second;
    // The key alone decides whether the text is prepared: content is not compared, so a text that
    // changes under the same key is prepared again only for a new diagram generation.
    if (fresh || (e.diagrams && e.generation != mermaid().generation())) {
        e = prepare(content, mermaid().generation());
    }
    e.used = frame_;
    return {e.prepared, e.version};
}

const std::string& MarkdownCache::prepared(std::string_view content) {
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : frame_;
    if (frame != frame_) end_frame(frame);
    // Keyed by hash, but the stored source is compared too, so a collision prepares again and
    // replaces the slot.
    const std::uint64_t key = std::hash<std::string_view>{}(content);
    auto it = prepared_.find(key);
    const bool diagrams = content.find(kMermaidMarker) != std::string_view::npos;
    const std::uint64_t gen = diagrams ? mermaid().generation() : 0;
    if (it != prepared_.end() && it->second.source == content &&
        (!diagrams || it->second.generation == gen)) {
        it->second.used = frame_;
        return it->second.prepared;
    }
    PreparedEntry e = prepare(content, gen);
    e.source = std::string(content);
    auto& slot = prepared_[key];
    slot = std::move(e);
    return slot.prepared;
}

const MdLayout& MarkdownCache::layout(std::string_view prepared, std::uint64_t message_index,
                                      float width, std::uint64_t version) {
    // Unlike prepared(), this needs a current ImGui context.
    const int frame = ImGui::GetFrameCount();
    if (frame != frame_) end_frame(frame);
    // The width is floored and kept at 40 or more, so fractional changes cause no new layout.
    width = std::floor(std::max(width, 40.0f));
    // One entry per message: a message whose text changed (the streaming
    // reply, a reloaded chat) is parsed again in place.
    auto& slot = entries_[message_index];
    if (!slot) slot = std::make_unique<Entry>();
    Entry& e = *slot;
    e.used = frame_;
    ImFont* probe = font(kBodySize, FontFace::Regular);
    bool relayout = false;
    // A reply that cannot be parsed or laid out is shown as plain text, and
    // the message's first failure is logged: whatever the server or the
    // model sends, the frame goes on.
    auto fall_back = [&](const std::exception& error) {
        e.plain = true;
        e.segments.clear();
        e.docs.clear();
        e.has_code = false;
        if (e.failure_logged) return;
        e.failure_logged = true;
        ordyn_velk::logger::write_log(ordyn_velk::logger::LogLevel::Warn,
                                      "a reply could not be laid out and is shown as plain text: " +
                                          std::string(error.what()));
    };
    // With a version, versions decide; without one, the stored text is compared. An entry stored
    // with a version never matches a call without one.
    const bool same_text =
        version != 0 ? e.version == version : e.version == 0 && e.text == prepared;
    if (!same_text || e.width < 0) {
        ++stats_.parses;
        e.version = version;
        // The text is stored only when it is what identifies the entry.
        e.text = version != 0 ? std::string() : std::string(prepared);
        e.plain = false;
        e.has_code = false;
        try {
            e.segments = segment_markdown(prepared);
            e.docs.clear();
            for (const Segment& s : e.segments)
                if (s.kind == Segment::Kind::Markdown) e.docs.push_back(parse_markdown(s.text));
            for (const MdDoc& d : e.docs)
                for (const MdBlock& b : d.blocks)
                    e.has_code = e.has_code || b.kind == MdBlock::Kind::Code;
        } catch (const std::exception& error) {
            fall_back(error);
        }
        // Forces the new docs to be highlighted below.
        e.highlighter = ~std::uint64_t{0};
        relayout = true;
    }
    // Highlighting does not depend on the width: once per text, and once
    // more when the highlighter arrives after the text was shown plain.
    if (e.has_code && e.highlighter != ui::highlighter_generation()) {
        e.highlighter = ui::highlighter_generation();
        try {
            for (MdDoc& d : e.docs)
                for (MdBlock& b : d.blocks)
                    if (b.kind == MdBlock::Kind::Code)
                        b.highlighted = ui::highlight_code(b.code, b.language);
        } catch (const std::exception& error) {
            fall_back(error);
        }
        relayout = true;
    }
    // A different body font pointer also means new measurements.
    if (e.width != width || e.font_probe != probe) relayout = true;
    // A layout waiting for a diagram picture is redone once the renderer's generation moves on.
    if (e.layout.images_pending && mermaid().generation() != e.generation) relayout = true;
    if (!relayout) return e.layout;

    ++stats_.layouts;
    e.width = width;
    e.font_probe = probe;
    e.generation = mermaid().generation();
    e.layout = MdLayout{};
    e.layout.width = width;
    Flow flow{e.layout, *this, message_index};
    if (!e.plain) {
        try {
            lay_out_segments(flow, e.segments, e.docs, width);
        } catch (const std::exception& error) {
            fall_back(error);
        }
    }
    // The plain fallback, reached through a failure in parsing, highlighting or layout, lays out
    // the whole prepared text as one body run from the top.
    if (e.plain) {
        ++stats_.plain;
        e.layout = MdLayout{};
        e.layout.width = width;
        flow.y = 0;
        flow.table_index = 0;
        const std::vector<Inline> runs{{std::string(prepared), 0, -1}};
        flow.y = flow.wrap(runs, 0, width, kBodySize, false, Role::Body);
    }
    e.layout.size.y = flow.y;
    // Each link piece is an item tests can find.
    for (const Piece& p : e.layout.pieces) {
        if (p.link < 0) continue;
        e.layout.items.push_back({link_id(message_index, static_cast<std::size_t>(p.link)),
                                  e.layout.links[static_cast<std::size_t>(p.link)],
                                  p.pos,
                                  {p.pos.x + p.width, p.pos.y + p.height}});
    }
    // And each picture shown, labelled with its alternative text.
    for (std::size_t i = 0; i < e.layout.images.size(); ++i) {
        const ImageSlot& s = e.layout.images[i];
        e.layout.items.push_back(
            {image_id(message_index, i), s.alt, s.pos, {s.pos.x + s.size.x, s.pos.y + s.size.y}});
    }
    return e.layout;
}

const ui::Texture* MarkdownCache::texture(const std::string& src) {
    if (!upload_textures) return nullptr;
    auto it = textures_.find(src);
    if (it != textures_.end()) return it->second.valid() ? &it->second : nullptr;
    auto pic = src.starts_with("file://") ? mermaid().picture(src.substr(7)) : nullptr;
    if (!pic) return nullptr;
    auto [slot, _] = textures_.emplace(src, ui::Texture(*pic));
    return slot->second.valid() ? &slot->second : nullptr;
}

// Ids take the form "md_table_hdr/<message>/<table>", and so on for the other item kinds, so each
// can be found by message and index.
std::string table_header_id(std::uint64_t message_index, std::size_t table_index) {
    return "md_table_hdr/" + std::to_string(message_index) + "/" + std::to_string(table_index);
}
std::string table_body_id(std::uint64_t message_index, std::size_t table_index) {
    return "md_table_body/" + std::to_string(message_index) + "/" + std::to_string(table_index);
}
std::string link_id(std::uint64_t message_index, std::size_t link_index) {
    return "md_link/" + std::to_string(message_index) + "/" + std::to_string(link_index);
}
std::string image_id(std::uint64_t message_index, std::size_t image_index) {
    return "md_image/" + std::to_string(message_index) + "/" + std::to_string(image_index);
}

// ---- Drawing --------------------------------------------------------------

constexpr ImU32 kDiagramPlate = rgb(0xf8fafc);

void render_markdown(MarkdownCache& cache, std::string_view prepared, std::uint64_t message_index,
                     float max_width, std::uint64_t version) {
    // The layout comes from the cache; only drawing happens in every frame.
    const MdLayout& L = cache.layout(prepared, message_index, max_width, version);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(L.size.x, 1.0f), std::max(L.size.y, 1.0f));
    // The Dummy reserves the layout's size, so the following widgets are placed below it even when
    // nothing is drawn.
    ImGui::Dummy(size);
    // Off screen nothing is drawn, no link responds and no item is recorded.
    if (!ImGui::IsItemVisible()) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const ImU32 stripe = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt);
    const ImU32 inline_bg = ImGui::GetColorU32(ImGuiCol_FrameBg);
    // Decorations are drawn first so backgrounds sit under the text; anything entirely above or
    // below the clip rectangle is skipped.
    for (const Deco& d : L.decos) {
        const ImVec2 a(origin.x + d.min.x, origin.y + d.min.y);
        const ImVec2 b(origin.x + d.max.x, origin.y + d.max.y);
        if (b.y < clip.Min.y || a.y > clip.Max.y) continue;
        switch (d.kind) {
            case Deco::Kind::CodeBackground:
                dl->AddRectFilled(a, b, code_background(), 6.0f);
                break;
            case Deco::Kind::InlineCode:
                dl->AddRectFilled(a, b, inline_bg, 3.0f);
                break;
            case Deco::Kind::QuoteBar:
                dl->AddRectFilled(a, b, role_color(d.role, {}), 1.0f);
                break;
            case Deco::Kind::Rule:
                dl->AddRectFilled(a, b, palette().outline);
                break;
            case Deco::Kind::RowStripe:
                dl->AddRectFilled(a, b, stripe, 2.0f);
                break;
        }
    }
    // Each link piece gets an id hashed from its link and piece index under "md_links", so the
    // pieces of one link are separate buttons.
    const ImGuiID link_base = ImGui::GetID("md_links");
    for (std::size_t i = 0; i < L.pieces.size(); ++i) {
        const Piece& p = L.pieces[i];
        const ImVec2 a(origin.x + p.pos.x, origin.y + p.pos.y);
        if (a.y + p.height < clip.Min.y || a.y > clip.Max.y) continue;
        ImU32 color = role_color(p.role, p.code_style);
        if (p.link >= 0) {
            const ImRect r(a, ImVec2(a.x + p.width, a.y + p.height));
            const int key[2] = {p.link, static_cast<int>(i)};
            const ImGuiID id = ImHashData(key, sizeof key, link_base);
            ImGui::ItemAdd(r, id);
            bool hovered = false, held = false;
            // A click queues the address for the application; hovering shows a hand cursor, an
            // underline and the address as a tooltip.
            if (ImGui::ButtonBehavior(r, id, &hovered, &held)) {
                queue_link(L.links[static_cast<std::size_t>(p.link)]);
            }
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                dl->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, color);
                ImGui::SetTooltip("%s", L.links[static_cast<std::size_t>(p.link)].c_str());
            }
        }
        dl->AddText(p.font, p.size, a, color, p.text.data(), p.text.data() + p.text.size());
        if (p.strike) {
            // Strike-through is drawn at 55 % of the piece height.
            const float my = a.y + p.height * 0.55f;
            dl->AddLine(ImVec2(a.x, my), ImVec2(a.x + p.width, my), color);
        }
    }
    for (const ImageSlot& s : L.images) {
        const ImVec2 a(origin.x + s.pos.x, origin.y + s.pos.y);
        const ImVec2 b(a.x + s.size.x, a.y + s.size.y);
        if (const ui::Texture* t = cache.texture(s.src)) {
            // Diagrams have a transparent background and the renderer's
            // colours for a light page: on a dark bubble their lines and
            // labels would not read without a light plate under them.
            if (s.src.starts_with("file://")) dl->AddRectFilled(a, b, kDiagramPlate, 6.0f);
            dl->AddImage(t->id(), a, b);
        } else {
            // A picture without a texture shows only its outline.
            dl->AddRect(a, b, palette().outline, 4.0f);
        }
    }
    // Items are recorded only while the registry is on.
    if (item_registry_enabled()) {
        for (const LayoutItem& it : L.items) {
            record_item(it.id, it.label, ImVec2(origin.x + it.min.x, origin.y + it.min.y),
                        ImVec2(origin.x + it.max.x, origin.y + it.max.y));
        }
    }
}

}  // namespace ordyn_gui::components::chat
