#pragma once
// The component showcase: one scrolling page with every widget of the kit
// in its variants, filled with fixed demonstration data, and a theme switch,
// so the three looks can be compared without a server. Shown instead of the
// application when ORDYN_SHOWCASE is "true" or "1".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/toasts.hpp"
#include "model/shared_records.hpp"

namespace ordyn_gui::screens {
struct WindowState;
struct ShowcaseState;
}  // namespace ordyn_gui::screens

namespace ordyn_gui::screens {

// The whole page for one frame: title row with the theme switch, then the
// sections in a scroll area. True when a theme was picked in this frame; the
// caller keeps it in the GUI settings file.
bool showcase_body(WindowState& app);

// The sections.
void showcase_screen(std::vector<components::Toast>& toasts, ShowcaseState& state);

// A section heading: 18 pt bold in the accent colour, a rule, 4 px.
void section_title(std::string_view text);

// The "Tool Calls" section's sample, built once per process.
std::span<const app::ToolCallEntry> sample_tool_calls();

// The select box demo's options and its closed face for an index.
inline constexpr std::string_view kIndexTypes[] = {"Hash", "BTree", "Unique"};
std::string_view index_type_face(std::size_t index);

}  // namespace ordyn_gui::screens
