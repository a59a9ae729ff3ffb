#pragma once
// The rewriting of a message's text before it is parsed: line endings made
// plain, bare web addresses made links, and Mermaid blocks replaced by
// their pictures or by quoted summaries.

#include <string>
#include <string_view>

namespace ordyn_gui::components::chat {

class MermaidRenderer;

// Both passes, with the process-wide Mermaid renderer.
std::string prepare_message_markdown(std::string_view text);
std::string prepare_message_markdown(std::string_view text, MermaidRenderer& mermaid);
// The first pass alone: line endings, and bare addresses made links.
std::string link_bare_addresses(std::string_view text);
// Every complete Mermaid block replaced by its quoted summary.
std::string summarize_mermaid_blocks(std::string_view text);

}  // namespace ordyn_gui::components::chat
