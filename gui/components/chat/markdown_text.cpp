// Small text helpers the Markdown files share.
#include "components/chat/markdown_text.hpp"

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat::md_text {

namespace utf8 = ordyn_velk::utf8;

// "a\r\nb\n" gives "a" and "b", and empty text gives no lines. A "\r" at the very end, with no
// "\n" after it, is kept.
std::vector<std::string_view> text_lines(std::string_view text) {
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

std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    if (const auto c = utf8::code_point_at(s, i)) return {c->value, c->length};
    // An invalid byte becomes U+FFFD with length 1, so callers advance one byte and never stall.
    return {0xFFFD, 1};
}

bool is_unicode_space(char32_t c) {
    return utf8::is_white_space(c);
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool is_fence_line(std::string_view line) {
    const auto t = utf8::trim(line);
    // The length test adds nothing to starts_with, so an opening line such as "```mermaid" also
    // counts as a fence.
    return t.size() > 2 && t.starts_with(kFence);
}

}  // namespace ordyn_gui::components::chat::md_text
