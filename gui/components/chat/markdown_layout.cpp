// The layout of a parsed message: line breaking and measuring of styled
// runs, code blocks, tables, pictures, lists and quotes.
#include "components/chat/markdown_layout.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "components/chat/markdown_cache.hpp"
#include "components/chat/markdown_text.hpp"
#include "components/chat/mermaid.hpp"
#include "components/chat/picture_store.hpp"
#include "components/fonts.hpp"
#include "ordyn_velk/utf8.hpp"
#include "ordyn_velk/web_address.hpp"

namespace ordyn_gui::components::chat {

namespace utf8 = ordyn_velk::utf8;
using md_text::char_count;
using md_text::decode_at;

// Widths are estimated from character counts (7 px a character plus 10), not from the font, and
// each is held to [56, 460]. When they overflow the room left after the 12 px gaps, they shrink in
// proportion but never below 56. Example: three columns at 460, 100 and 56 with max_width 300:
// spacing 24, avail 276, sum 616; scaling gives 206.1, 44.8 and 25.1, floored to 206.1, 56 and 56;
// the width is min(24 + 318.1, 300) = 300. The columns can still add up to more than max_width.
TableWidths table_column_widths(const TableData& table, float max_width) {
    const std::size_t c = table.header.size();
    TableWidths out;
    out.columns.assign(c, 0.0f);
    auto measure = [](const std::string& cell) {
        return static_cast<float>(char_count(cell)) * 7.0f + 10.0f;
    };
    for (std::size_t i = 0; i < c; ++i) {
        float w = measure(table.header[i]);
        for (const auto& row : table.rows)
            if (i < row.size()) w = std::max(w, measure(row[i]));
        out.columns[i] = std::clamp(w, 56.0f, 460.0f);
    }
    // Leaves before the spacing is computed: with c an unsigned 0, c - 1 would wrap around.
    if (c == 0) return out;
    const float spacing = static_cast<float>(c - 1) * 12.0f;
    // Never less than 56 per column, so the proportional shrink cannot push the sum below the
    // columns' floor.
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
    // Clipped to max_width even when the columns add up to more; table_block compares this with
    // the columns' real span to decide on scrolling.
    out.width = std::min(spacing + sum, max_width);
    return out;
}

namespace {

constexpr float kBodySize = kMarkdownBodySize;
constexpr float kCodeSize = 13.0f;
constexpr float kListIndent = 18.0f;
constexpr float kBulletGap = 5.0f;  // between a list marker and its text
constexpr float kQuoteIndent = 14.0f;
// Lists and quotes nested deeper than this line up with this level: past
// it, each level would only take width from the text.
constexpr int kMaxIndentDepth = 6;
// Vertical spacing: kBlockGap between blocks and segments, kLineGap between wrapped lines, kRowGap
// between table rows; kColumnGap is the horizontal gap between table columns.
constexpr float kBlockGap = 6.0f;
constexpr float kLineGap = 2.0f;
constexpr float kColumnGap = 12.0f;
constexpr float kRowGap = 8.0f;

// Anything outside the five alert kinds, AlertKind::None included, lays out as Dim.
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

// True when `path` names a file directly inside `folder`.
bool in_folder(std::string_view path, const std::filesystem::path& folder) {
    // With no folder given, no path counts as inside one.
    if (folder.empty()) return false;
    std::filesystem::path dir = folder.lexically_normal();
    // A folder written with a trailing separator normalizes to an empty filename; taking its
    // parent lets "/a/b/" compare equal to the parent of "/a/b/x.png".
    if (!dir.has_filename()) dir = dir.parent_path();
    const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    // Both sides are normalized first, so "/a/b/c/../x.png" counts as inside "/a/b", while
    // "/a/b/c/x.png" does not, because only direct children match.
    return p.has_filename() && p.parent_path() == dir;
}

// The running state of one layout pass. It appends pieces, decorations, items, scroll boxes and
// links to L, and y is the top where the next block starts. table_index numbers the tables for
// their item ids. A Flow lives only for one lay_out_* call.
struct Flow {
    MdLayout& L;
    MarkdownCache& cache;
    std::uint64_t message_index;
    float y = 0;
    std::size_t table_index = 0;

    // A line owns the pieces from first_piece to the end of L.pieces while it is the last one;
    // finish_line fixes its height and the pieces' final positions.
    struct Line {
        std::size_t first_piece;
        float top;
        float height = 0;
    };

    // The code flag wins over bold and ignores `size`: code runs are always kCodeSize monospace.
    // bold_face makes every non-code run bold, as in headings and table headers.
    static ImFont* face_font(std::uint8_t flags, float size, bool bold_face) {
        if (flags & kCode) return font(kCodeSize, FontFace::Mono);
        return font(size, (bold_face || (flags & kBold)) ? FontFace::Bold : FontFace::Regular);
    }

    // Goes through the cache, so a measure a test installs with set_measure counts every call made
    // here.
    float measure(ImFont* f, std::string_view s) const { return cache.measure_text(f, s); }

    // Lays out styled text wrapped in [x0, x0 + width) starting at `y`;
    // returns the bottom.
    // `align` places each line in the width: 0 at its start, 1 at its end,
    // 0.5 centred (table columns).
    float wrap(const std::vector<Inline>& inlines, float x0, float width, float size,
               bool bold_face, Role base, float align = 0) {
        // Never narrower than 20 px, so a nearly zero width still makes progress.
        width = std::max(width, 20.0f);
        std::vector<Line> lines;
        lines.push_back({L.pieces.size(), y});
        float x = x0;
        float text_end = x0;  // where the line's last word ends, spaces after it not counted
        // The free space at the line's end times `align`. text_end leaves out trailing spaces, so
        // right-aligned text ends flush. Example: width 100 with text ending 60 px in and align
        // 0.5 gives a shift of 20.
        auto shift = [&] { return align > 0 ? std::max(x0 + width - text_end, 0.0f) * align : 0; };
        // The next line starts below the current one by the larger of its height and `size`, plus
        // kLineGap, so an empty line, as in "\n\n", still advances one line height.
        auto new_line = [&] {
            Line& l = lines.back();
            finish_line(l, shift());
            lines.push_back({L.pieces.size(), l.top + std::max(l.height, size) + kLineGap});
            x = x0;
            text_end = x0;
        };
        for (const Inline& in : inlines) {
            ImFont* f = face_font(in.flags, size, bold_face);
            // A link run takes Link even inside code; otherwise code runs take Code and the rest
            // take the caller's base role.
            const Role role = in.link >= 0 ? Role::Link : (in.flags & kCode) ? Role::Code : base;
            const float h = f->FontSize;
            std::string_view t = in.text;
            std::size_t i = 0;
            while (i < t.size()) {
                // Only a newline in the text forces a break; other breaks come from width alone.
                if (t[i] == '\n') {
                    new_line();
                    ++i;
                    continue;
                }
                // One word and the spaces after it.
                std::size_t e = i;
                while (e < t.size() && t[e] != ' ' && t[e] != '\n')
                    ++e;
                std::size_t s = e;
                while (s < t.size() && t[s] == ' ')
                    ++s;
                std::string_view word = t.substr(i, e - i);
                std::string_view spaces = t.substr(e, s - e);
                float w = measure(f, word);
                // Breaks only when something is already on the line, so a word at the line's start
                // is never moved down onto another empty line.
                if (x > x0 && x + w > x0 + width) {
                    new_line();
                }
                // A word longer than the line is cut where it must be. Its
                // characters are measured one by one, once each, so that a
                // long word costs its length and not its square.
                if (w > width && x == x0) {
                    // start marks where the unfinished chunk begins. The at > start test gives
                    // every chunk at least one character, even one wider than the line, so the
                    // loop always advances.
                    std::size_t start = 0, at = 0;
                    float line_w = 0;
                    while (at < word.size()) {
                        const std::size_t len = decode_at(word, at).second;
                        const float cw = measure(f, word.substr(at, len));
                        if (line_w + cw > width && at > start) {
                            add_piece(word.substr(start, at - start), f, h, role, in, x,
                                      lines.back().top, line_w);
                            text_end = x + line_w;
                            new_line();
                            start = at;
                            line_w = 0;
                        }
                        line_w += cw;
                        at += len;
                    }
                    // The tail that is left stays on the current line (x is back at x0 after
                    // new_line) with its measured width.
                    word.remove_prefix(start);
                    w = line_w;
                }
                if (!word.empty()) {
                    add_piece(word, f, h, role, in, x, lines.back().top, w);
                    x += w;
                    text_end = x;
                }
                // Spaces are dropped at a line's start and whenever they would overflow; the next
                // word then wraps on its own. They never move text_end.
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
        finish_line(lines.back(), shift());
        const Line& last = lines.back();
        // The bottom is the last line's top plus the larger of its height and `size`; y is left
        // for the caller to set.
        return last.top + std::max(last.height, size);
    }

    void add_piece(std::string_view text, ImFont* f, float h, Role role, const Inline& in, float x,
                   float top, float w) {
        // Merges with the previous piece when the font, role, link, strike, italic and line top
        // all match and the two touch exactly, so a run of words draws as one piece. Pieces of a
        // finished line have had their y changed, so merges stay within the open line.
        if (!L.pieces.empty()) {
            Piece& prev = L.pieces.back();
            if (prev.font == f && prev.role == role && prev.link == in.link && prev.pos.y == top &&
                prev.pos.x + prev.width == x && prev.strike == ((in.flags & kStrike) != 0) &&
                prev.italic == ((in.flags & kItalic) != 0)) {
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
        p.italic = (in.flags & kItalic) != 0;
        L.pieces.push_back(std::move(p));
    }

    // Bottom-aligns the line's pieces, moves them `shift` along, and notes
    // its height.
    void finish_line(Line& l, float shift) {
        // The line's height is its tallest piece's; shorter pieces move down so their bottoms line
        // up. Example: in a line with an 18 px piece and a 13 px code piece, the code piece's y
        // becomes top + 5.
        float h = 0;
        for (std::size_t i = l.first_piece; i < L.pieces.size(); ++i)
            h = std::max(h, L.pieces[i].height);
        l.height = h;
        for (std::size_t i = l.first_piece; i < L.pieces.size(); ++i) {
            Piece& p = L.pieces[i];
            p.pos.x += shift;
            p.pos.y = l.top + (h - p.height);
            L.size.x = std::max(L.size.x, p.pos.x + p.width);
            // The inline code backgrounds are added only here, once the shift and the final y are
            // known, 1 px wider on each side than the text.
            if (p.role == Role::Code)
                L.decos.push_back({Deco::Kind::InlineCode,
                                   {p.pos.x - 1, p.pos.y},
                                   {p.pos.x + p.width + 1, p.pos.y + p.height}});
        }
    }

    // One unwrapped, unmerged piece at the current y that does not move y; used for list markers,
    // which sit left of x0.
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

    // Uses the block's stored highlighting when present, otherwise highlights here, and that
    // result is not kept, so each relayout pays it again. Highlighted lines pair in order with the
    // code's '\n'-separated lines.
    void code_block(const MdBlock& b, float x0, float width) {
        std::vector<ui::HighlightedLine> fresh;
        if (b.highlighted.empty()) fresh = ui::highlight_code(b.code, b.language);
        const auto& lines = b.highlighted.empty() ? fresh : b.highlighted;
        ImFont* f = font(kCodeSize, FontFace::Mono);
        const float lh = f->FontSize + 2.0f;
        const float pad = 8.0f;
        const float top = y;
        const std::size_t first_piece = L.pieces.size();
        float widest = 0;
        std::string_view code = b.code;
        std::size_t start = 0;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const auto nl = code.find('\n', start);
            const std::string_view line =
                code.substr(start, nl == std::string_view::npos ? code.npos : nl - start);
            start = nl == std::string_view::npos ? code.size() : nl + 1;
            const float ly = top + pad + static_cast<float>(li) * lh;
            float x = x0 + pad;
            std::uint32_t covered = 0;
            // Guards against zero lengths and runs starting past the line's end, and clips runs
            // that end past it, so a highlighter run that disagrees with the text never reads out
            // of range.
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
            // Gaps before a run are emitted as Normal, and a run overlapping what is already
            // covered keeps only its new part. Example: "int x" with runs {0,3,DataType} and
            // {2,2,Keyword} emits "int", then " " as Keyword (from 3 to 4), then "x" as Normal.
            for (const ui::CodeRun& r : lines[li]) {
                if (r.begin > covered) emit(covered, r.begin - covered, ui::CodeStyle::Normal);
                if (r.begin + r.length <= covered) continue;
                const std::uint32_t from = std::max(r.begin, covered);
                emit(from, r.begin + r.length - from, r.style);
                covered = r.begin + r.length;
            }
            if (covered < line.size())
                emit(covered, static_cast<std::uint32_t>(line.size()) - covered,
                     ui::CodeStyle::Normal);
            // x began at x0 + pad, so this is the line's text width plus padding on both sides.
            widest = std::max(widest, x - x0 + pad);
        }
        // Always at least one line tall, even when highlighting yields no lines.
        float h = pad * 2 + static_cast<float>(std::max<std::size_t>(lines.size(), 1)) * lh;
        // A line wider than the message scrolls inside the block; the block
        // and the prose around it keep the message's width.
        if (widest > width) h += kScrollBarHeight;
        // The fill spans the given width, not the widest line: overflow scrolls inside it.
        L.decos.push_back({Deco::Kind::CodeBackground, {x0, top}, {x0 + width, top + h}});
        if (widest > width) {
            const int box = static_cast<int>(L.scroll_boxes.size());
            // The box records the full content width; its pieces are tagged so render_markdown
            // shifts them by the scroll and clips them to the box.
            L.scroll_boxes.push_back({{x0, top}, {x0 + width, top + h}, widest});
            for (std::size_t i = first_piece; i < L.pieces.size(); ++i)
                L.pieces[i].scroll_box = box;
        }
        L.size.x = std::max(L.size.x, x0 + width);
        y = top + h;
    }

    // Cell text: "**" toggles bold, backticks make code runs.
    static std::vector<Inline> cell_runs(std::string_view cell) {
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

    // Lays out a header row, a rule and the body rows. When the table is wider than max_width,
    // everything it added is tagged to one scroll box.
    void table_block(const TableData& t, float x0, float max_width) {
        const TableWidths widths = table_column_widths(t, max_width);
        const std::size_t c = t.header.size();
        std::vector<float> xs(c);
        float x = x0;
        for (std::size_t i = 0; i < c; ++i) {
            xs[i] = x;
            x += widths.columns[i] + kColumnGap;
        }
        // The right edge is the columns' real span (the last column's end, without the trailing
        // gap), or widths.width when that is larger.
        const float right = x0 + std::max(widths.width, x - kColumnGap - x0);
        // More columns than fit at their least width: the table scrolls
        // inside a block of the message's width, as a wide code line does.
        const bool boxed = right > x0 + max_width + 0.5f;
        // Saved so a boxed table widens the message only to the box, not to its content.
        const float size_before = L.size.x;
        const std::size_t first_piece = L.pieces.size(), first_deco = L.decos.size(),
                          first_item = L.items.size();
        auto align = [&](std::size_t column) {
            switch (column < t.align.size() ? t.align[column] : ColumnAlign::Default) {
                case ColumnAlign::Center:
                    return 0.5f;
                case ColumnAlign::Right:
                    return 1.0f;
                default:
                    return 0.0f;
            }
        };
        y += 8.0f;
        const float header_top = y;
        float bottom = y;
        // Each header cell wraps from the same top, with y restored after each; bottom follows the
        // tallest cell.
        for (std::size_t i = 0; i < c; ++i) {
            const float save = y;
            std::vector<Inline> runs{{std::string(utf8::trim(t.header[i])), 0, -1}};
            bottom = std::max(bottom, wrap(runs, xs[i], widths.columns[i], kBodySize, true,
                                           Role::Strong, align(i)));
            y = save;
        }
        L.items.push_back(
            {table_header_id(message_index, table_index), "", {x0, header_top}, {right, bottom}});
        // A 1 px rule with 3 px of space above and below it.
        y = bottom + 3.0f;
        L.decos.push_back({Deco::Kind::Rule, {x0, y + 0.5f}, {right, y + 1.5f}});
        y += 1.0f + 3.0f;
        const float body_top = y;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const float row_top = y;
            // A row is at least kBodySize tall even when all its cells are empty.
            float row_bottom = y + kBodySize;
            const std::size_t deco_at = L.decos.size();
            for (std::size_t i = 0; i < c; ++i) {
                const std::string_view cell =
                    i < t.rows[r].size() ? std::string_view(t.rows[r][i]) : std::string_view();
                y = row_top;
                const auto runs = cell_runs(utf8::trim(cell));
                row_bottom = std::max(row_bottom, wrap(runs, xs[i], widths.columns[i], kBodySize,
                                                       false, Role::Body, align(i)));
            }
            // Odd rows get a stripe, inserted before the decorations its cells just added (inline
            // code fills) so it is drawn beneath them, since render_markdown draws decorations in
            // order.
            if (r % 2 == 1) {
                L.decos.insert(L.decos.begin() + static_cast<std::ptrdiff_t>(deco_at),
                               Deco{Deco::Kind::RowStripe,
                                    {x0 - 4, row_top - kRowGap / 2},
                                    {right + 4, row_bottom + kRowGap / 2}});
            }
            y = row_bottom + kRowGap;
        }
        // Takes back the gap after the last row.
        if (!t.rows.empty()) y -= kRowGap;
        L.items.push_back(
            {table_body_id(message_index, table_index), "", {x0, body_top}, {right, y}});
        if (boxed) {
            const int box = static_cast<int>(L.scroll_boxes.size());
            const float box_right = x0 + max_width;
            // The box reaches 4 px above the header and, below the rows, leaves room for the
            // scroll bar. Its content width includes the stripes' 4 px overhang on the right.
            L.scroll_boxes.push_back({{x0, header_top - 4.0f},
                                      {box_right, y + 4.0f + kScrollBarHeight + 4.0f},
                                      right + 4.0f - x0});
            for (std::size_t i = first_piece; i < L.pieces.size(); ++i)
                L.pieces[i].scroll_box = box;
            for (std::size_t i = first_deco; i < L.decos.size(); ++i)
                L.decos[i].scroll_box = box;
            for (std::size_t i = first_item; i < L.items.size(); ++i)
                L.items[i].scroll_box = box;
            L.size.x = std::max(size_before, box_right);
            // y moves to the box's bottom, so the bar's room is part of the table's height.
            y = L.scroll_boxes.back().max.y;
        } else {
            L.size.x = std::max(L.size.x, right);
        }
        y += 8.0f;
        // Counts every table laid out, boxed or not, so header and body ids stay distinct within
        // the message.
        ++table_index;
    }

    // A picture from the web: its placeholder until it is loaded, then the
    // picture fitted to the width.
    void web_picture_block(ImageSlot slot, ordyn_velk::web_address::PictureAddress address,
                           float width) {
        // A known natural size gives the fitted, ready size; otherwise the slot keeps a
        // placeholder of at most kPicturePlaceholderWidth.
        slot.web = true;
        slot.src = address.url;
        slot.address = std::move(address);
        if (const auto natural = cache.pictures().natural_size(slot.src)) {
            slot.size = picture_display_size(static_cast<int>(natural->x),
                                             static_cast<int>(natural->y), width);
            slot.ready = true;
        } else {
            slot.size = {std::min(width, kPicturePlaceholderWidth), kPicturePlaceholderHeight};
        }
        // It may arrive, or be dropped again.
        L.images_pending = true;
        L.images.push_back(slot);
        // The slot's height moves y even while it shows a placeholder, so loading changes the
        // layout and calls for a relayout.
        y += slot.size.y;
        L.size.x = std::max(L.size.x, slot.pos.x + slot.size.x);
    }

    // Tried in order: a web picture address, then a diagram file inside the mermaid renderer's
    // folder, then a text label. A diagram not rendered yet sets images_pending and, for now,
    // shows the label.
    void image_block(const MdBlock& b, float x0, float width) {
        ImageSlot slot;
        slot.src = b.src;
        slot.alt = b.alt;
        slot.pos = {x0, y};
        // An address that names no scheme is https, as a link's is.
        if (auto address = ordyn_velk::web_address::picture_address(with_scheme(b.src))) {
            return web_picture_block(std::move(slot), std::move(*address), width);
        }
        std::shared_ptr<const assets::RgbaImage> pic;
        // Files are only the diagrams the renderer drew, in its folder.
        if (b.src.starts_with("file://") &&
            in_folder(b.src.substr(7), cache.mermaid().work_dir())) {
            pic = cache.mermaid().picture(b.src.substr(7));
            if (!pic) L.images_pending = true;
        }
        if (pic && pic->width > 0 && pic->height > 0) {
            // Only ever scaled down, keeping the aspect ratio. Example: 800x400 in a width of 300
            // becomes 300x150.
            const float w = std::min(static_cast<float>(pic->width), width);
            slot.size = {w, w * static_cast<float>(pic->height) / static_cast<float>(pic->width)};
            slot.ready = true;
            L.images.push_back(slot);
            y += slot.size.y;
            L.size.x = std::max(L.size.x, x0 + slot.size.x);
        } else {
            // Any other address: the alternative text, a link where it can
            // open in the browser.
            const std::string label = "[" + (b.alt.empty() ? std::string("image") : b.alt) + "]";
            const int link = static_cast<int>(L.links.size());
            if (!b.src.starts_with("file://")) L.links.push_back(with_scheme(b.src));
            std::vector<Inline> runs{{label, 0, b.src.starts_with("file://") ? -1 : link}};
            y = wrap(runs, x0, width, kBodySize, false, Role::Dim);
        }
    }

    // A list level's indent: room for its widest marker ("100." too) left
    // of the text, never less than the usual indent.
    float list_indent(const MdDoc& doc) const {
        // Measured over every block in the document, so every list level in it shares one indent.
        // Example: if "100." measures 30, the indent is 30 + 5 + 1 = 36 instead of 18.
        float widest = 0;
        ImFont* f = font(kBodySize, FontFace::Regular);
        for (const MdBlock& b : doc.blocks)
            if (!b.bullet.empty()) widest = std::max(widest, measure(f, b.bullet));
        return std::max(kListIndent, widest + kBulletGap + 1.0f);
    }

    void blocks(const MdDoc& doc, float width) {
        const float indent = list_indent(doc);
        // Each document numbers its links from 0; they are appended to L.links and the runs'
        // indices are shifted by link_base. The runs are copied only when a shift is needed.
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
            const int list_depth = std::min(b.list_depth, kMaxIndentDepth);
            const int quote_depth = std::min(b.quote_depth, kMaxIndentDepth);
            const float x0 = static_cast<float>(list_depth) * indent +
                             static_cast<float>(quote_depth) * kQuoteIndent;
            // Deep nesting leaves no less than 40 px for the text.
            const float w = std::max(width - x0, 40.0f);
            const float top = y;
            if (!b.bullet.empty()) {
                ImFont* f = font(kBodySize, FontFace::Regular);
                const float bw = measure(f, b.bullet);
                // The marker ends kBulletGap left of the text.
                text_line(b.bullet, x0 - bw - kBulletGap, kBodySize, FontFace::Regular, Role::Dim);
            }
            switch (b.kind) {
                case MdBlock::Kind::Paragraph:
                    y = wrap(inlines, x0, w, kBodySize, false, Role::Body);
                    break;
                case MdBlock::Kind::AlertTitle:
                    y = wrap(inlines, x0, w, kBodySize, true, alert_role(b.alert));
                    break;
                case MdBlock::Kind::Heading: {
                    const float size = b.level <= 1 ? 18.0f : b.level == 2 ? 15.0f : 13.0f;
                    // Headings after the first block get 4 px more space above.
                    if (top > 0) y += 4.0f;
                    y = wrap(inlines, x0, w, size, true, Role::Strong);
                    break;
                }
                case MdBlock::Kind::Code:
                    code_block(b, x0, w);
                    break;
                case MdBlock::Kind::Rule:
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
            // One bar per quote level. Each starts up into the gap before the block, so
            // consecutive quoted blocks join into one bar, and ends at the block's bottom; alert
            // blocks take their alert colour.
            for (int d = 0; d < quote_depth; ++d) {
                const float bx = static_cast<float>(list_depth) * indent +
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

// Each Markdown segment takes the next document in order; docs.at throws if there are fewer
// documents than Markdown segments. Tables get no gap here because table_block adds 8 px above.
void flow_segments(Flow& flow, const std::vector<Segment>& segments, const std::vector<MdDoc>& docs,
                   float width) {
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
                // A caption gets 4 px above and 2 px below, in 15 px bold.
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

// The height is the final y; the width has grown in layout.size.x along the way.
void lay_out_segments(MdLayout& layout, MarkdownCache& cache, std::uint64_t message_index,
                      const std::vector<Segment>& segments, const std::vector<MdDoc>& docs,
                      float width) {
    Flow flow{layout, cache, message_index};
    flow_segments(flow, segments, docs, width);
    layout.size.y = flow.y;
}

// The whole text is one body run, broken at newlines and at the width, with no Markdown read.
void lay_out_plain(MdLayout& layout, MarkdownCache& cache, std::uint64_t message_index,
                   std::string_view text, float width) {
    Flow flow{layout, cache, message_index};
    const std::vector<Inline> runs{{std::string(text), 0, -1}};
    flow.y = flow.wrap(runs, 0, width, kBodySize, false, Role::Body);
    layout.size.y = flow.y;
}

// A link wrapped over several lines gives one item per piece, each with the same id; items keep
// the piece's scroll box so render_markdown clips them.
void add_link_and_image_items(MdLayout& layout, std::uint64_t message_index) {
    // Each link piece is an item tests can find.
    for (const Piece& p : layout.pieces) {
        if (p.link < 0) continue;
        layout.items.push_back({link_id(message_index, static_cast<std::size_t>(p.link)),
                                layout.links[static_cast<std::size_t>(p.link)],
                                p.pos,
                                {p.pos.x + p.width, p.pos.y + p.height},
                                p.scroll_box});
    }
    // And each picture shown, labelled with its alternative text.
    for (std::size_t i = 0; i < layout.images.size(); ++i) {
        const ImageSlot& s = layout.images[i];
        layout.items.push_back(
            {image_id(message_index, i), s.alt, s.pos, {s.pos.x + s.size.x, s.pos.y + s.size.y}});
    }
}

// Ids read kind/message/index, e.g. "md_link/3/0" for the first link of message 3.
std::string markdown_item_id(std::string_view kind, std::uint64_t message_index,
                             std::size_t index) {
    return std::string(kind) + "/" + std::to_string(message_index) + "/" + std::to_string(index);
}
std::string table_header_id(std::uint64_t message_index, std::size_t table_index) {
    return markdown_item_id("md_table_hdr", message_index, table_index);
}
std::string table_body_id(std::uint64_t message_index, std::size_t table_index) {
    return markdown_item_id("md_table_body", message_index, table_index);
}
std::string link_id(std::uint64_t message_index, std::size_t link_index) {
    return markdown_item_id("md_link", message_index, link_index);
}
std::string image_id(std::uint64_t message_index, std::size_t image_index) {
    return markdown_item_id("md_image", message_index, image_index);
}

}  // namespace ordyn_gui::components::chat
