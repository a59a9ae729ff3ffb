// The rewriting of a message's text before it is parsed: bare addresses
// become links, Mermaid blocks become pictures or summaries.
#include "components/chat/markdown_rewrite.hpp"

#include <algorithm>

#include "components/chat/markdown_text.hpp"
#include "components/chat/mermaid.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace utf8 = ordyn_velk::utf8;
using md_text::decode_at;
using md_text::is_fence_line;
using md_text::is_unicode_space;
using md_text::kFence;
using md_text::kMermaidMarker;
using md_text::text_lines;

namespace {

// How much of `rest` (which starts with a scheme) is the address: up to
// white space, a quote, ">" or a closing bracket that closes nothing
// opened inside it, less the sentence's punctuation after it.
std::size_t bare_address_length(std::string_view rest) {
    std::size_t end = 0;
    int open[3] = {0, 0, 0};  // "(", "[", "{" not closed yet
    while (end < rest.size()) {
        // `len` is the byte length of the decoded character, and it advances `end`.
        const auto [cp, len] = decode_at(rest, end);
        if (is_unicode_space(cp) || cp == '"' || cp == '\'' || cp == '>') break;
        const auto opener = std::string_view("([{").find(static_cast<char>(cp));
        const auto closer = std::string_view(")]}").find(static_cast<char>(cp));
        if (cp < 0x80 && opener != std::string_view::npos) ++open[opener];
        // The post-decrement tests the count before it drops, so a closer stops the address only
        // when no matching opener is left inside it. The `cp < 0x80` guard keeps a wide code point
        // from being narrowed into a match for a bracket.
        if (cp < 0x80 && closer != std::string_view::npos && open[closer]-- == 0) break;
        end += len;
    }
    while (end > 0 && std::string_view("?.!,:;").find(rest[end - 1]) != std::string_view::npos)
        --end;
    return end;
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
        // Escaped brackets are copied as a pair so they never count as link text.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '[' || line[i + 1] == ']')) {
            out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        // Inside a link target only parentheses are counted; the target ends when the count
        // returns to 0, so "(a(b))" in a target is followed through.
        if (link_target > 0) {
            if (c == '(') ++link_target;
            if (c == ')') --link_target;
        } else if (c == '[') {
            ++link_text;
        } else if (c == ']') {
            link_text = std::max(link_text - 1, 0);
            // "](" starts a target: the opening parenthesis is counted as 1 and both characters
            // are copied at once.
            if (i + 1 < line.size() && line[i + 1] == '(') {
                out.append("](");
                i += 2;
                link_target = 1;
                continue;
            }
        }
        // A code span is copied whole up to its closing backtick, so addresses inside it stay
        // plain; an unmatched backtick is copied alone.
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
        // Inside link text or a target, only the scheme is copied and stepped over; the rest of
        // the address is copied character by character.
        if (link_text > 0 || link_target > 0 || out.ends_with("](")) {
            out.append(rest.substr(0, scheme));
            i += scheme;
            continue;
        }
        std::string_view address = rest.substr(0, bare_address_length(rest));
        // An address right after "(" is copied unchanged rather than wrapped.
        if (out.ends_with('(')) {
            out.append(address);
        } else {
            out.append("[").append(address).append("](").append(address).append(")");
        }
        i += address.size();
    }
}

// ---- Mermaid blocks -------------------------------------------------------

void append_summary(std::string_view block_content, std::string& out) {
    // The summary names the block by the first word of its first line, so "graph TD" gives
    // "graph", or "diagram" when there is none. It is written as a quote.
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
    // At most 20 lines are shown, each cut to 100 bytes at a character boundary. The trailing "
    // \n" is a hard break that keeps the lines apart inside one quote paragraph.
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
    // For example, 25 lines give "...5 more lines".
    if (lines.size() > 20) out += "> *..." + std::to_string(lines.size() - 20) + " more lines*\n";
    out += "\n";
}

}  // namespace

// ---- Rewriting ------------------------------------------------------------

std::string link_bare_addresses(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool in_fence = false;
    // A fence line toggles the fence state, and lines inside a fence are copied verbatim, so code
    // keeps its addresses unlinked.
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
    // Each line was given a newline; the last one is removed when the input had none, so the
    // output ends the way the input did.
    if (out.ends_with('\n') && (text.empty() || !text.ends_with('\n'))) out.pop_back();
    return out;
}

// Each span from the marker to the next fence is replaced by its summary. A block with no closing
// fence is copied as it stands, and scanning resumes after each closing fence.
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

// Addresses are linked first, so the Mermaid search below runs on the linked text.
std::string prepare_message_markdown(std::string_view text, MermaidRenderer& mermaid) {
    std::string first = link_bare_addresses(text);
    // Text without the marker skips all Mermaid work.
    if (first.find(kMermaidMarker) == std::string::npos) return first;
    // Without a usable renderer every block becomes its summary.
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

// Uses the shared renderer returned by `mermaid_renderer()`.
std::string prepare_message_markdown(std::string_view text) {
    return prepare_message_markdown(text, mermaid_renderer());
}

}  // namespace ordyn_gui::components::chat
