/*
 * Turns a waiting tool call into what its approval box shows: a one-line summary, named sections
 * of its parameters, flags for characters that could mislead, and wrapped rows. ToolCallBox::show
 * builds the summary and its flagged ranges, splits the parameters with tool_call_sections, and
 * runs flag_sections. flag_sections feeds every section through one FlagScan, which marks the
 * bytes of mixed-script words and collects distinct characters for flag_lines. Layout treats
 * sections as blocks (a name block before each text block when there are several sections), and
 * lay_out_row turns bytes into spans and markers through next_token. RowIndex lays out every row
 * once to count them and save every kStride-th start, so rows() only re-lays from the nearest
 * saved start; flag_sections must run before either because layout reads each section's flag bits.
 */
#include "screens/chat/tool_call_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "components/json_views.hpp"
#include "model/client_tools.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::screens {

namespace script = ordyn_velk::script;

namespace {

// The summary JSON is cut at a character boundary at or below this many bytes, then gets "..."
// appended, so a 130-byte JSON becomes at most 123 bytes.
constexpr std::size_t kSummaryBytes = 120;
// The preview line's characters at most (it is elided to the width).
constexpr std::size_t kSummaryChars = 400;
// What the lines under the box name at most; the rest is counted.
constexpr std::size_t kListedWords = 2;
// Distinct flagged characters listed under the box; the rest only raise char_count.
constexpr std::size_t kListedChars = 8;
// Characters per line of flag_lines: eight listed characters make two lines of four.
constexpr std::size_t kCharsPerLine = 4;
// A mixed word is elided to this many characters before it is listed.
constexpr std::size_t kWordChars = 32;

// How the prompt shows a call of this tool: a local tool's view from the
// tools' table, else none (summarised and shown as JSON).
const local_tools::ToolPromptView* local_tool_view(std::string_view tool) {
    // A local tool without a summary function is treated like any other tool, so its call is
    // summarised and shown as JSON.
    const local_tools::ClientTool* local = local_tools::find_client_tool(tool);
    return local && local->prompt.summary ? &local->prompt : nullptr;
}

// Indent of two, non-ASCII left as it is so the scan and the layout see the real characters, and
// invalid UTF-8 replaced rather than making the dump fail.
std::string pretty_json(const app::Json& value) {
    return value.dump(2, ' ', false, app::Json::error_handler_t::replace);
}

// Characters that draw nothing, draw as something else, or reorder what
// follows them.
bool is_invisible(char32_t c) {
    // The plain space is in the space-separator category too, so it must be let through before the
    // category test.
    if (c == U' ') return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:  // controls
        case UTF8PROC_CATEGORY_CF:  // format: zero-width, bidirectional, soft hyphen
        case UTF8PROC_CATEGORY_ZS:  // spaces other than the plain one
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CO:  // private use
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CN:  // unassigned
            return true;
        default:
            break;
    }
    // Shown blank by most fonts although they are letters or symbols.
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// Letters, marks and digits make words; everything else parts them.
bool in_word(char32_t c) {
    // ASCII fast path: OR-ing 0x20 folds upper case onto lower case, and the unsigned subtraction
    // wraps below 'a' or '0', so one comparison checks each range; for example '@' (0x40) becomes
    // 0x60, and 0x60 minus 'a' wraps to a huge value.
    if (c < 0x80) return (c | 0x20) - U'a' < 26u || c - U'0' < 10u;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

// One thing a row holds: a character shown as it is, a marker, or the end
// of a line.
struct Token {
    // LineEnd only occurs when lines are kept; Char carries `c`; Marker carries the label text.
    enum Kind : unsigned char { Char, Marker, LineEnd } kind = Char;
    std::size_t size = 1;  // bytes of the text
    char32_t c = 0;        // Char
    // Fixed buffer for the marker text, so a Token needs no allocation.
    std::array<char, 24> label{};
    std::size_t label_size = 0;

    std::string_view marker() const { return {label.data(), label_size}; }
    template <class... Args>
    static Token make_marker(std::size_t size, fmt::format_string<Args...> f, Args&&... args) {
        Token t;
        t.kind = Marker;
        t.size = size;
        const auto r =
            fmt::format_to_n(t.label.data(), t.label.size(), f, std::forward<Args>(args)...);
        // format_to_n returns the full formatted size even when it wrote fewer characters, so the
        // length is clamped to what fits in the buffer.
        t.label_size = std::min(r.size, t.label.size());
        return t;
    }
};

// The token at byte `i` (< text.size()).
Token next_token(std::string_view text, std::size_t i, bool keep_lines) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
        // A kept line break is a one-byte token that ends the row.
        if (keep_lines) return Token{Token::LineEnd};
        return Token::make_marker(1, "<LF>");
    }
    // A run of spaces or of tabs: one blank between words stays as it is.
    if (byte == ' ' || byte == '\t') {
        // Counts the run of the same blank byte; for example three spaces give the marker "<3
        // spaces>" covering 3 bytes.
        std::size_t end = i;
        while (end < text.size() && text[end] == text[i])
            ++end;
        const std::size_t n = end - i;
        if (byte == ' ' && n == 1) return Token{Token::Char, 1, U' '};
        if (byte == ' ') return Token::make_marker(n, "<{} spaces>", n);
        if (n == 1) return Token::make_marker(1, "<tab>");
        return Token::make_marker(n, "<{} tabs>", n);
    }
    const auto cp = ordyn_velk::utf8::code_point_at(text, i);
    // A byte that does not start valid UTF-8 becomes a one-byte marker, such as "<0xFF>", so
    // decoding resumes at the next byte.
    if (!cp) return Token::make_marker(1, "<0x{:02X}>", byte);
    // CR is a control character too, but it gets its own name before the generic code-point
    // marker.
    if (cp->value == U'\r') return Token::make_marker(1, "<CR>");
    if (is_invisible(cp->value)) {
        // The marker covers every byte of the code point it replaces.
        return Token::make_marker(cp->length, "<U+{:04X}>", static_cast<std::uint32_t>(cp->value));
    }
    return Token{Token::Char, cp->length, cp->value};
}

// The parts rows are laid out from, in turn: each section's name (when
// there is more than one section) and its text.
struct Block {
    std::string_view text;
    // Mixed-word bits of the section, indexed by byte of `text`; null when no word mixes scripts.
    const std::vector<bool>* flags = nullptr;  // by byte, when any is
    bool keep_lines = true;
    bool checked = false;  // every character past printable ASCII is flagged
    // Marks the rows of a section's name.
    bool label = false;
};

Block text_block(const ShownSection& s, std::string_view text) {
    return {text, s.flag_bits(), true, s.checked(), false};
}

// One section has no name block; with n > 1 sections, names and texts alternate, so 3 sections
// give 6 blocks and block 4 is the third section's name.
std::size_t block_count(const std::vector<ShownSection>& sections) {
    return sections.size() > 1 ? 2 * sections.size() : sections.size();
}

Block block_at(const std::vector<ShownSection>& sections, std::size_t b,
               std::string& label_buffer) {
    // With zero or one section only block 0 exists.
    if (sections.size() <= 1) return text_block(sections[b], sections[b].text());
    const ShownSection& s = sections[b / 2];
    if (b % 2 == 1) return text_block(s, s.text());
    // A name is checked like a path: it is what the call is read by.
    label_buffer = s.label() + ":";
    return {label_buffer, nullptr, false, true, true};
}

// The advances of the ASCII characters, looked up once per layout.
struct AsciiWidths {
    // Only printable ASCII is measured; other entries stay 0, and the spaces and tabs of runs are
    // shown as markers.
    std::array<float, 128> w{};
    explicit AsciiWidths(const CharWidth& char_width) {
        for (char32_t c = 0x20; c < 0x7F; ++c)
            w[c] = char_width(c);
    }
};

float text_width(std::string_view ascii, const AsciiWidths& widths) {
    float w = 0;
    // Marker labels are ASCII, and masking keeps any byte inside the table.
    for (const char c : ascii)
        w += widths.w[static_cast<unsigned char>(c) & 0x7F];
    return w;
}

class RowBuilder {
  public:
    explicit RowBuilder(ShownRow* row) : row_(row) {}
    // A null row means a counting pass, so nothing is built. Text joins the last span when that
    // span is not a marker and has the same flag, so a run of plain characters makes one span.
    void text(std::string_view bytes, bool flagged) {
        if (!row_) return;
        auto& spans = row_->spans;
        if (spans.empty() || spans.back().marker || spans.back().flagged != flagged)
            spans.push_back({{}, false, flagged});
        spans.back().text.append(bytes);
    }
    void marker(std::string_view label) {
        if (row_) row_->spans.push_back({std::string(label), true, false});
    }

  private:
    ShownRow* row_;
};

using Place = RowIndex::Start;

// Lays out the row that starts at `at` (into `row` when given) and returns
// where the next one starts. A row ends at its line's end or before the
// first character or marker that would pass `width`; it always takes one.
// Whether it has taken one is asked of the bytes, not of the width used:
// a combining mark the glyph fallback added has no advance, and a row it
// starts must not take a marker wider than the row after it.
Place lay_out_row(const Block& block, Place at, float width, const CharWidth& char_width,
                  const AsciiWidths& ascii, ShownRow* row, std::uint64_t& work) {
    // `work` counts the bytes consumed in every pass, so tests can check that drawing costs follow
    // the rows asked for.
    RowBuilder out(row);
    if (row) row->label = block.label;
    const std::string_view text = block.text;
    const std::vector<bool>* flags = block.flags;
    float used = 0;
    std::size_t i = at.offset;
    const std::size_t start = i;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Fast path for printable ASCII that no mixed word covers; a space is left to next_token
        // so that runs of blanks become markers.
        if (byte > 0x20 && byte < 0x7F && !(flags && (*flags)[i])) {
            // Printable ASCII outside a flagged word: as it is.
            const float w = ascii.w[byte];
            // `i > start` lets the first character in always, even when it alone is wider than the
            // row, so every row consumes at least one byte and layout always advances.
            if (i > start && used + w > width) {
                work += i - start;
                return {at.block, i};
            }
            std::size_t end = i + 1;
            used += w;
            // Greedily takes following plain ASCII bytes while they still fit.
            while (end < text.size()) {
                const auto b = static_cast<unsigned char>(text[end]);
                if (b <= 0x20 || b >= 0x7F || (flags && (*flags)[end]) || used + ascii.w[b] > width)
                    break;
                used += ascii.w[b];
                ++end;
            }
            out.text(text.substr(i, end - i), false);
            i = end;
            continue;
        }
        const Token t = next_token(text, i, block.keep_lines);
        if (t.kind == Token::LineEnd) {
            // The line break is consumed, and the next row starts after it; a text ending in a
            // line break therefore gets one empty last row.
            work += i + 1 - start;
            return {at.block, i + 1};
        }
        if (t.kind == Token::Marker) {
            const float w = text_width(t.marker(), ascii);
            // Breaking out, rather than returning, goes to the common tail, which returns this
            // same byte as the next row's start.
            if (i > start && used + w > width) break;
            out.marker(t.marker());
            used += w;
        } else {
            const float w = t.c < 0x80 ? ascii.w[t.c] : char_width(t.c);
            if (i > start && used + w > width) break;
            // A character is flagged when its section is checked and it is past ASCII, or when it
            // lies in a mixed-script word.
            const bool flagged = (block.checked && t.c >= 0x80) || (flags && (*flags)[i]);
            out.text(text.substr(i, t.size), flagged);
            used += w;
        }
        i += t.size;
    }
    work += i - start;
    // Until the block's text is used up the next row stays in this block; after that it starts at
    // byte 0 of the next block. An empty text still yields one empty row.
    if (i < text.size()) return {at.block, i};
    return {at.block + 1, 0};
}

// A block's lines, unwrapped.
std::vector<ShownLine> block_lines(const Block& block) {
    // Unit widths with a practically unbounded row width mean rows end only at line breaks, so
    // each row is one unwrapped line.
    const CharWidth unit = [](char32_t) { return 1.0f; };
    const AsciiWidths ascii(unit);
    std::uint64_t work = 0;
    std::vector<ShownLine> lines;
    // Loops until layout moves on to block 1, that is, until the single block is consumed.
    for (Place at; at.block == 0;) {
        ShownRow row;
        at = lay_out_row(block, at, 1e30f, unit, ascii, &row, work);
        lines.push_back(std::move(row.spans));
    }
    return lines;
}

}  // namespace

// Finds the words that mix scripts and flags what could mislead.
struct FlagScan {
    CallFlags flags;
    std::vector<bool> seen;  // by code point, once a character is listed

    void note_char(char32_t c) {
        // Sized to all code points only once a non-ASCII character is noted. Because one scan
        // covers every section, each character is listed and counted once per call.
        if (seen.empty()) seen.resize(0x110000);
        if (seen[c]) return;
        seen[c] = true;
        ++flags.char_count;
        if (flags.chars.size() < kListedChars) flags.chars.push_back(c);
    }

    void scan(ShownSection& section, std::string_view text, bool checked, bool keep_flags) {
        // Pure ASCII text can neither mix scripts nor hold a character past ASCII, so there is
        // nothing to do.
        if (ordyn_velk::utf8::is_ascii(text)) return;
        std::size_t word_start = 0;
        bool in = false;
        script::ScriptSet scripts;
        // Closes the current word at `end`; words in one writing system leave no trace.
        auto end_word = [&](std::size_t end) {
            if (!in) return;
            in = false;
            if (scripts.one_writing_system()) return;
            ++flags.mixed_word_count;
            const std::string_view word = text.substr(word_start, end - word_start);
            if (flags.mixed_words.size() < kListedWords) {
                flags.mixed_words.push_back({ordyn_velk::utf8::elide(word, kWordChars), scripts});
            }
            if (!keep_flags) return;
            // The section's bits are sized to its text only when a mixed word is found, so
            // flag_bits stays null otherwise.
            if (section.flags_.empty()) section.flags_.resize(text.size());
            std::fill(section.flags_.begin() + static_cast<std::ptrdiff_t>(word_start),
                      section.flags_.begin() + static_cast<std::ptrdiff_t>(end), true);
            // A mixed word's non-ASCII characters are listed even in unchecked sections.
            for (std::size_t k = word_start; k < end;) {
                const auto cp = ordyn_velk::utf8::code_point_at(word, k - word_start);
                if (cp && cp->value >= 0x80) note_char(cp->value);
                k += cp ? cp->length : 1;
            }
        };
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                // ASCII letters and digits continue a word; only letters add Latin, so a digit
                // next to another script, as in "1а", does not by itself make a word mixed.
                if (static_cast<unsigned>((byte | 0x20) - 'a') < 26u ||
                    static_cast<unsigned>(byte - '0') < 10u) {
                    if (!in) {
                        in = true;
                        word_start = i;
                        scripts = {};
                    }
                    if (byte > '9') scripts.add(script::Script::Latin);
                } else {
                    end_word(i);
                }
                ++i;
                continue;
            }
            const auto cp = ordyn_velk::utf8::code_point_at(text, i);
            // Invalid bytes, invisible characters and non-word characters all end the current
            // word.
            if (!cp || is_invisible(cp->value) || !in_word(cp->value)) {
                end_word(i);
            } else {
                if (!in) {
                    in = true;
                    word_start = i;
                    scripts = {};
                }
                scripts.add(script::script_of(cp->value));
            }
            // In checked sections every visible non-ASCII character is listed, including
            // punctuation and symbols outside words.
            if (cp && checked && !is_invisible(cp->value)) note_char(cp->value);
            i += cp ? cp->length : 1;
        }
        // Closes a word that runs to the end of the text.
        end_word(text.size());
    }
};

ShownSection ShownSection::made(std::string label, std::string text, bool checked) {
    ShownSection s;
    s.label_ = std::move(label);
    s.made_ = std::move(text);
    s.checked_ = checked;
    return s;
}

ShownSection ShownSection::of_param(std::string label, const std::string& text, bool checked) {
    ShownSection s;
    s.label_ = std::move(label);
    // Only a pointer is kept, so the parameter's string must outlive the section.
    s.param_ = &text;
    s.checked_ = checked;
    return s;
}

std::vector<ShownLine> ShownSection::lines() const {
    return block_lines(text_block(*this, text()));
}

std::string pending_tool_summary(const app::PendingToolCall& call) {
    if (const auto* view = local_tool_view(call.tool)) return view->summary(call.params);
    std::string json = components::compact_json(call.params);
    if (json.size() > kSummaryBytes) {
        // Cut at a character boundary so no partial UTF-8 sequence is left before "...".
        json.resize(ordyn_velk::utf8::floor_char_boundary(json, kSummaryBytes));
        json += "...";
    }
    return json;
}

std::vector<std::pair<std::size_t, std::size_t>> flagged_ranges(std::string_view text,
                                                                bool checked) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (ordyn_velk::utf8::is_ascii(text)) return ranges;
    std::vector<ShownSection> one;
    // A single section gets no name scan, so only the text is flagged.
    one.push_back(ShownSection::made("", std::string(text), checked));
    flag_sections(one);
    const std::vector<bool>* bits = one[0].flag_bits();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Keeps bytes in mixed words, or any non-ASCII byte when checked, and merges adjacent ones
        // into half-open ranges; for example "x" followed by a two-byte Cyrillic letter, checked,
        // gives one range from 1 to 3.
        if (!((bits && (*bits)[i]) || (checked && static_cast<unsigned char>(text[i]) >= 0x80)))
            continue;
        if (!ranges.empty() && ranges.back().second == i)
            ranges.back().second = i + 1;
        else
            ranges.emplace_back(i, i + 1);
    }
    return ranges;
}

std::vector<ShownLine> shown_lines(std::string_view text, bool keep_lines, bool checked) {
    std::vector<ShownSection> one;
    one.push_back(ShownSection::made("", std::string(text), checked));
    flag_sections(one);
    Block block = text_block(one[0], one[0].text());
    block.keep_lines = keep_lines;
    return block_lines(block);
}

std::vector<ShownSection> tool_call_sections(const app::PendingToolCall& call) {
    std::vector<ShownSection> sections;
    const app::Json& params = call.params;
    const local_tools::ToolPromptView* view = local_tool_view(call.tool);
    // Tools that are not local and parameters that are not an object show as one unnamed block of
    // JSON.
    if (!view || !params.is_object()) {
        sections.push_back(ShownSection::made("", pretty_json(params), false));
        return sections;
    }
    // What the call runs or touches: its first parameters, and the shell's
    // working folder.
    auto checked = [&](const std::string& key) {
        return key == "working_dir" || std::any_of(view->first.begin(), view->first.end(),
                                                   [&](const char* k) { return k && key == k; });
    };
    auto add = [&](const std::string& key, const app::Json& value) {
        // String values are read in place from the call; other values are dumped into text that
        // the section holds.
        if (value.is_string())
            sections.push_back(
                ShownSection::of_param(key, value.get_ref<const std::string&>(), checked(key)));
        else
            sections.push_back(ShownSection::made(key, pretty_json(value), checked(key)));
    };
    // The view's first keys come first, in its order, skipping null entries and keys the call
    // lacks.
    for (const char* key : view->first) {
        if (!key) continue;
        if (const auto it = params.find(key); it != params.end()) add(key, *it);
    }
    // Every remaining key, in the order the JSON object iterates.
    for (const auto& item : params.items()) {
        const std::string& key = item.key();
        const bool shown = std::any_of(view->first.begin(), view->first.end(),
                                       [&](const char* k) { return k && key == k; });
        if (!shown) add(key, item.value());
    }
    // An empty object would leave no section, so it falls back to the JSON block.
    if (sections.empty()) sections.push_back(ShownSection::made("", pretty_json(params), false));
    return sections;
}

CallFlags flag_sections(std::vector<ShownSection>& sections) {
    FlagScan scan;
    // Names are scanned only when they are drawn, which happens when there are several sections.
    const bool labelled = sections.size() > 1;
    for (ShownSection& s : sections) {
        // Clears bits from an earlier scan so that flagging again starts fresh.
        s.flags_.clear();
        // A name is scanned as checked so its characters are listed, but without bits, since its
        // offsets do not index the text.
        if (labelled) scan.scan(s, s.label(), true, false);
        scan.scan(s, s.text(), s.checked(), true);
    }
    return std::move(scan.flags);
}

std::vector<std::string> flag_lines(const CallFlags& flags) {
    std::vector<std::string> lines;
    for (const auto& w : flags.mixed_words) {
        std::string names;
        // Names every script in the set in enum order, comma-separated.
        for (unsigned s = 0; s <= static_cast<unsigned>(script::Script::Other); ++s) {
            const auto sc = static_cast<script::Script>(s);
            if (!w.scripts.contains(sc)) continue;
            if (!names.empty()) names += ", ";
            names += script::name(sc);
        }
        lines.push_back(fmt::format("Mixed scripts in one word: \"{}\" ({})", w.word, names));
    }
    if (flags.mixed_word_count > flags.mixed_words.size()) {
        const std::size_t more = flags.mixed_word_count - flags.mixed_words.size();
        lines.push_back(
            fmt::format("and {} more word{} mixing scripts", more, more == 1 ? "" : "s"));
    }
    std::string line;
    for (std::size_t k = 0; k < flags.chars.size(); ++k) {
        const char32_t c = flags.chars[k];
        // Every kCharsPerLine characters start a new line; only the first has the heading. With
        // char_count 10 and 8 listed, the second line ends " and 2 more".
        if (k % kCharsPerLine == 0) {
            if (!line.empty()) lines.push_back(std::move(line));
            line = k == 0 ? "Not plain ASCII: " : "";
        } else {
            line += ", ";
        }
        // A mark is shown on a dotted circle, as character tables do.
        const bool mark =
            script::script_of(c) == script::Script::Inherited ||
            utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_MN;
        line +=
            fmt::format("U+{:04X} {}{} {}", static_cast<std::uint32_t>(c), mark ? "\u25CC" : "",
                        ordyn_velk::utf8::encoded(c).view(), script::name(script::script_of(c)));
    }
    if (flags.char_count > flags.chars.size())
        line += fmt::format(" and {} more", flags.char_count - flags.chars.size());
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

RowIndex::RowIndex(const std::vector<ShownSection>& sections, float width,
                   const CharWidth& char_width)
    : width_(width), char_width_(char_width) {
    const AsciiWidths ascii(char_width);
    const std::size_t blocks = block_count(sections);
    std::string label;
    std::uint64_t work = 0;
    Place at;
    while (at.block < blocks) {
        // Saves the start of rows 0, 64, 128 and so on, before laying each out.
        if (count_ % kStride == 0) starts_.push_back(at);
        const Block block = block_at(sections, at.block, label);
        // No row is given, so this pass only counts rows and finds where they start.
        at = lay_out_row(block, at, width, char_width, ascii, nullptr, work);
        ++count_;
    }
    work_ = work;
}

std::vector<ShownRow> RowIndex::rows(const std::vector<ShownSection>& sections, std::size_t r,
                                     std::size_t n) const {
    std::vector<ShownRow> out;
    // A start past the last row gives nothing; `n` is clamped to the rows left.
    if (r >= count_) return out;
    n = std::min(n, count_ - r);
    const CharWidth& char_width = char_width_;
    const AsciiWidths ascii(char_width);
    const std::size_t blocks = block_count(sections);
    std::string label;
    std::uint64_t work = 0;
    Place at = starts_[r / kStride];
    // Starts from the saved start at or before `r` and lays out the rows before `r` without
    // keeping them; for r = 130 it starts at saved row 128 and discards rows 128 and 129.
    for (std::size_t k = r - r % kStride; k < r + n && at.block < blocks; ++k) {
        const Block block = block_at(sections, at.block, label);
        ShownRow* row = nullptr;
        if (k >= r) row = &out.emplace_back();
        at = lay_out_row(block, at, width_, char_width, ascii, row, work);
    }
    // `work_` is mutable, so this const call still adds its cost.
    work_ += work;
    return out;
}

std::vector<ShownRow> wrap_rows(const std::vector<ShownSection>& sections, float width,
                                const CharWidth& char_width) {
    const RowIndex index(sections, width, char_width);
    return index.rows(sections, 0, index.size());
}

void ToolCallBox::show(app::PendingToolCall shown) {
    *this = ToolCallBox{};
    call = std::move(shown);
    // Trimmed for drawing to at most kSummaryChars characters.
    summary = ordyn_velk::utf8::display_text(pending_tool_summary(*call), kSummaryChars);
    // A local tool's summary is made of what the call runs or touches.
    summary_flags = flagged_ranges(summary, local_tool_view(call->tool) != nullptr);
    // The sections point into the call held in this box, which is why the box cannot be copied.
    sections = tool_call_sections(*call);
    // Must come before any RowIndex is made from these sections, since layout reads the flag bits.
    flags = flag_sections(sections);
    flag_text = flag_lines(flags);
}

}  // namespace ordyn_gui::screens
