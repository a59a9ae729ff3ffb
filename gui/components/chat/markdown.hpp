#pragma once
// Message Markdown: the rewriting of a reply before it is shown (bare web
// addresses become links, Mermaid blocks become pictures or quoted
// summaries), the cutting of the prepared text into Markdown stretches,
// captions and pipe tables, and the viewer that lays all of it out (md4c,
// GitHub dialect; code blocks highlighted) and draws it.
//
// Layout is the expensive part: it is kept in `MarkdownCache` per prepared
// text and body width, and a frame only draws what is cached.
//
// The pieces, each in a file of its own:
//   markdown_rewrite   bare addresses and Mermaid blocks, before parsing
//   markdown_segments  Markdown stretches, captions and pipe tables
//   markdown_parse     md4c's callbacks into blocks of styled runs
//   markdown_layout    line breaking and measuring at a width
//   markdown_cache     what is kept per message between frames
//   markdown_colors    the theme's code, alert and role colours
//   markdown_draw      the drawing of a layout (this header's function)

#include <cstdint>
#include <string_view>

#include "components/chat/markdown_cache.hpp"
#include "components/chat/markdown_colors.hpp"
#include "components/chat/markdown_layout.hpp"
#include "components/chat/markdown_parse.hpp"
#include "components/chat/markdown_rewrite.hpp"
#include "components/chat/markdown_segments.hpp"

namespace ordyn_gui::components::chat {

// Draws a prepared text at the cursor, at most `max_width` wide (code
// blocks and tables may be wider), as one item.
void render_markdown(MarkdownCache& cache, std::string_view prepared, std::uint64_t message_index,
                     float max_width, std::uint64_t version = 0);

}  // namespace ordyn_gui::components::chat
