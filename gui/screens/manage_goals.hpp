#pragma once
// Manage window tabs: Goals, Templates.

#include <string_view>

#include "components/badges.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void goals_tab(WindowState& app);
void templates_tab(WindowState& app);

// Badge tones of a goal template's category and source (exact text).
components::BadgeTone template_category_tone(std::string_view category);
components::BadgeTone template_source_tone(std::string_view source);

}  // namespace ordyn_gui::screens
