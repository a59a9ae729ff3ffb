#pragma once
// The action menu behind a three-dots button.

#include <optional>
#include <string>
#include <vector>

namespace ordyn_gui::components {

struct MenuItem {
    std::string icon{};  // one icon glyph, or empty
    std::string label{};
    bool destructive = false;
    bool enabled = true;
};

struct DropdownMenu {
    std::string id{};  // identity of the menu's popup ("agent_menu_{}")
    std::vector<MenuItem> items{};
};

// The trigger button and, while open, the popup below it. Returns the index
// of the item clicked in this frame (which also closes the menu). Only one
// menu is open at a time; Escape or a click elsewhere closes it.
std::optional<std::size_t> dropdown_menu(const DropdownMenu& menu);

}  // namespace ordyn_gui::components
