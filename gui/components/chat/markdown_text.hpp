#pragma once
// Small text helpers the Markdown files share: lines of a message, the code
// point at a byte offset, Unicode white space, and the fence markers that
// the rewrites and the cache look for.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace ordyn_gui::components::chat::md_text {

inline constexpr std::string_view kFence = "```";
inline constexpr std::string_view kMermaidMarker = "```mermaid";

// Lines split at "\n" with one "\r" before it removed; a final line break
// ends the last line rather than starting an empty one.
std::vector<std::string_view> text_lines(std::string_view text);

// The code point at `i` and its length in bytes (invalid bytes count as one).
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i);

bool is_unicode_space(char32_t c);

// Code points in `s` (continuation bytes are not counted).
std::size_t char_count(std::string_view s);

// A line that opens or closes a fenced code block.
bool is_fence_line(std::string_view line);

}  // namespace ordyn_gui::components::chat::md_text
