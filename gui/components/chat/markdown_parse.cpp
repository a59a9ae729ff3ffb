// md4c's callbacks turned into the viewer's model: blocks of styled runs,
// code, pictures, tables and alert titles.
#include "components/chat/markdown_parse.hpp"

#include <md4c.h>

#include <cctype>
#include <cstring>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace utf8 = ordyn_velk::utf8;

std::string with_scheme(std::string href) {
    std::size_t i = 0;
    while (i < href.size() && (std::isalnum(static_cast<unsigned char>(href[i])) ||
                               href[i] == '+' || href[i] == '.' || href[i] == '-'))
        ++i;
    const bool has_scheme = i > 0 && i < href.size() && href[i] == ':' &&
                            std::isalpha(static_cast<unsigned char>(href[0]));
    return has_scheme ? href : "https://" + href;
}

namespace {

// Turns one entity's text, '&' and ';' included, into UTF-8. Named entities other than these six
// come back unchanged.
std::string decode_entity(std::string_view e) {
    if (e == "&amp;") return "&";
    if (e == "&lt;") return "<";
    if (e == "&gt;") return ">";
    if (e == "&quot;") return "\"";
    if (e == "&apos;") return "'";
    if (e == "&nbsp;") return "\u00a0";
    // Numeric entities. stoul stops at the ';', so "&#x41;" parses "41;" in base 16 to 0x41 and
    // "&#65;" parses "65;" to 65. With no digits, as in "&#x;", stoul throws and the raw text is
    // kept.
    if (e.size() > 3 && e[1] == '#') {
        unsigned long cp = 0;
        try {
            cp = (e[2] == 'x' || e[2] == 'X') ? std::stoul(std::string(e.substr(3)), nullptr, 16)
                                              : std::stoul(std::string(e.substr(2)), nullptr, 10);
        } catch (...) {
            return std::string(e);
        }
        // A NUL stands for U+FFFD as well; the encoder replaces surrogates.
        if (cp == 0 || cp > 0x10FFFF) return "\uFFFD";
        // The check above keeps cp within char32_t's range of code points before the cast.
        return ordyn_velk::utf8::encode(static_cast<char32_t>(cp));
    }
    return std::string(e);
}

// Rebuilds an md4c attribute from its typed substrings. The offsets array ends with an entry equal
// to size, so the loop stops there, and entry i + 1 always marks where substring i ends. With no
// offsets the raw bytes are returned; with no text the result is empty.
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

// Used for both TH and TD cells, which share md4c's MD_BLOCK_TD_DETAIL.
ColumnAlign column_align(void* detail) {
    switch (static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align) {
        case MD_ALIGN_LEFT:
            return ColumnAlign::Left;
        case MD_ALIGN_CENTER:
            return ColumnAlign::Center;
        case MD_ALIGN_RIGHT:
            return ColumnAlign::Right;
        default:
            return ColumnAlign::Default;
    }
}

// One open list. next is the number the next item of an ordered list shows, seeded from the list's
// start value.
struct ListState {
    bool ordered = false;
    unsigned next = 1;
};

// The state md4c's callbacks share through the user pointer while they build doc. cur indexes the
// block that takes text now; -1 means the next text opens a fresh paragraph. flags holds the style
// bits of the spans now open, and the lists, alerts and alert_check stacks follow the nesting of
// open lists and quotes.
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
    int in_img = 0;
    std::string img_src, img_alt;
    bool in_table = false, in_head = false;
    TableData table;
    std::vector<std::string> row;
    std::string cell;

    // Every new block records the list depth, quote depth and alert kind in force, and takes the
    // pending bullet. Clearing the bullet means only the first block of an item shows it. The
    // returned reference stays valid only until the next push_back.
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

    // Text arriving with no open block starts a paragraph. A run is extended only while both the
    // style bits and the link match, so every style or link change starts a new run.
    void add_inline(std::string_view text) {
        if (cur < 0) open(MdBlock::Kind::Paragraph);
        auto& in = doc.blocks[static_cast<std::size_t>(cur)].inlines;
        if (!in.empty() && in.back().flags == flags && in.back().link == link) {
            in.back().text.append(text);
        } else {
            in.push_back({std::string(text), flags, link});
        }
    }

    // Runs once per quote, on its first closed paragraph, whether or not a mark is found. The mark
    // must open an unstyled first run and is matched without regard to case. For example "[!tip]
    // Use X" becomes "Use X" and gets a bold "Tip" title block inserted before it.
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
            // Drops the mark and the spaces or line breaks after it. If nothing is left, the run
            // goes too.
            t.erase(0, n);
            while (!t.empty() && (t.front() == ' ' || t.front() == '\n'))
                t.erase(0, 1);
            if (t.empty()) b.inlines.erase(b.inlines.begin());
            // Setting the quote's entry makes later blocks in this quote take the same alert kind
            // when they are opened.
            alerts.back() = m.kind;
            b.alert = m.kind;
            MdBlock title;
            title.kind = MdBlock::Kind::AlertTitle;
            title.quote_depth = b.quote_depth;
            title.list_depth = b.list_depth;
            title.alert = m.kind;
            title.inlines.push_back({m.title, kBold, -1});
            // Taken before the insert, which can reallocate and leave b dangling. A paragraph that
            // held only the mark is removed, so the title stands alone.
            const bool empty = b.inlines.empty();
            doc.blocks.insert(doc.blocks.begin() + static_cast<std::ptrdiff_t>(index), title);
            if (empty)
                doc.blocks.erase(doc.blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1);
            return;
        }
    }

    // Returning 0 lets md4c continue; any other value would stop the parse.
    static int enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
        auto& p = *static_cast<Parser*>(user);
        switch (type) {
            case MD_BLOCK_QUOTE:
                ++p.quote;
                p.alerts.push_back(AlertKind::None);
                p.alert_check.push_back(true);
                // Resetting cur keeps text inside the quote from joining a paragraph opened before
                // it.
                p.cur = -1;
                break;
            case MD_BLOCK_UL:
                p.lists.push_back({false, 1});
                break;
            case MD_BLOCK_OL:
                p.lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
                break;
            // The marker waits in pending_bullet for the item's first block. Task items show "[x]"
            // or "[ ]". Ordered items post-increment, so a list starting at 3 gives "3.", then
            // "4.". Any other item gets a bullet sign.
            case MD_BLOCK_LI: {
                auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
                p.cur = -1;
                if (d->is_task) {
                    p.pending_bullet = (d->task_mark == 'x' || d->task_mark == 'X') ? "[x]" : "[ ]";
                } else if (!p.lists.empty() && p.lists.back().ordered) {
                    p.pending_bullet = std::to_string(p.lists.back().next++) + ".";
                } else {
                    p.pending_bullet = "\u2022";
                }
                break;
            }
            case MD_BLOCK_HR:
                p.open(MdBlock::Kind::Rule);
                // A rule holds no text; resetting cur makes the following text open its own
                // paragraph.
                p.cur = -1;
                break;
            case MD_BLOCK_H:
                p.open(MdBlock::Kind::Heading).level =
                    static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
                break;
            case MD_BLOCK_CODE: {
                auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
                std::string lang = attribute_text(d->lang);
                p.open(MdBlock::Kind::Code).language = std::move(lang);
                p.in_code = true;
                break;
            }
            // Inside a table, text gathers into the cell string, so no block is opened. An HTML
            // block becomes a paragraph, and its raw text is added as ordinary inline runs.
            case MD_BLOCK_P:
            case MD_BLOCK_HTML:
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
                // Alignments come only from the header row, one per header cell.
                if (p.in_head) p.table.align.push_back(column_align(detail));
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
            // Clearing the bullet keeps an item that opened no block from passing its marker to
            // whatever follows.
            case MD_BLOCK_LI:
                p.pending_bullet.clear();
                p.cur = -1;
                break;
            case MD_BLOCK_P:
                // Alert marks are only looked for inside a quote.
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
                    // md4c ends each code line with '\n'. Dropping the last one keeps a trailing
                    // blank line out of the block: "a\nb\n" becomes "a\nb".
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
                p.row.emplace_back(utf8::trim(p.cell));
                break;
            case MD_BLOCK_TR:
                // A header row replaces header; every other row is appended to rows.
                if (p.in_head)
                    p.table.header = p.row;
                else
                    p.table.rows.push_back(p.row);
                break;
            case MD_BLOCK_TABLE:
                p.in_table = false;
                // The table becomes a block only when it closes, so it takes the list, quote and
                // bullet context in force at that point.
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
        // Inside a picture no styles or links apply, so the alt text is plain. Nested pictures are
        // only counted, so that the matching leave finds the outermost one.
        if (p.in_img) {
            if (type == MD_SPAN_IMG) ++p.in_img;
            return 0;
        }
        switch (type) {
            case MD_SPAN_EM:
                p.flags |= kItalic;
                break;
            case MD_SPAN_STRONG:
                // A cell is a single string, so bold and code spans are written back into it as
                // Markdown markers; emphasis and strikethrough leave no trace in cells.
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
                // Only the outermost link gets an index in doc.links. Its runs carry that index
                // through add_inline.
                p.link = static_cast<int>(p.doc.links.size());
                p.link_spans.push_back(p.link);
                p.doc.links.push_back(
                    with_scheme(attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)));
                break;
            case MD_SPAN_IMG:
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
            // The picture becomes its own block where its span closes. Resetting cur makes text
            // after it open a new paragraph, while the paragraph before it stays as it is.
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
                if (p.link_spans.empty()) break;
                const int closed = p.link_spans.back();
                p.link_spans.pop_back();
                // A nested link had no entry of its own; only closing the outer one resets link
                // and link_text.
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

    // Entities are decoded, NUL becomes U+FFFD, a soft break becomes a space and a hard break a
    // newline. The text then goes to the first target that applies: picture alt, code block, table
    // cell, or inline runs.
    static int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* user) {
        auto& p = *static_cast<Parser*>(user);
        std::string_view t(data, size);
        std::string decoded;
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
        if (p.in_img) {
            p.img_alt.append(t);
        } else if (p.in_code && p.cur >= 0) {
            p.doc.blocks[static_cast<std::size_t>(p.cur)].code.append(t);
        } else if (p.in_table) {
            // A cell holds one line, so hard breaks turn into spaces.
            p.cell.append(t == "\n" ? std::string_view(" ") : t);
        } else {
            if (p.link >= 0) p.link_text.append(t);
            p.add_inline(t);
        }
        return 0;
    }
};

}  // namespace

// Parses with md4c's GitHub dialect into a fresh Parser; md_parse's return value is not checked.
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
    // An empty paragraph is dropped, and its bullet goes to the block right after it if that block
    // has none. For example, an empty paragraph marked "1." followed by an unmarked paragraph
    // gives that paragraph "1.". Rules are kept even though they hold no runs, because only
    // Paragraph blocks are tested.
    for (auto& b : p.doc.blocks) {
        if (b.kind == MdBlock::Kind::Paragraph && b.inlines.empty()) {
            if (!b.bullet.empty()) carried = b.bullet;
            continue;
        }
        if (b.bullet.empty() && !carried.empty()) b.bullet = carried;
        // Cleared on every kept block, so a carried bullet reaches the next kept block only.
        carried.clear();
        kept.push_back(std::move(b));
    }
    p.doc.blocks = std::move(kept);
    return std::move(p.doc);
}

}  // namespace ordyn_gui::components::chat
