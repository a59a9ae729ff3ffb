#pragma once
// The colours of message Markdown in the current theme: the code theme
// (base16 Ocean dark and light, and Greenscreen for Retro), the alert
// colours, and the colour of each layout role.

#include <imgui.h>

#include "components/chat/markdown_layout.hpp"
#include "ui/syntax_highlight.hpp"

namespace ordyn_gui::components::chat {

// The code colours of the current theme.
ImU32 code_color(ui::CodeStyle style);
ImU32 code_background();
// The outline of a code block, or 0 for none.
ImU32 code_border();

// The colour a layout role is drawn in (`style` for code tokens).
ImU32 markdown_role_color(Role role, ui::CodeStyle style);

}  // namespace ordyn_gui::components::chat
