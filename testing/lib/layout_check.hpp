#pragma once
// The layout check: reads the items the kit recorded in the last frame
// (with the registry on) and names what a user would see broken:
//   - an item outside its window's inner rectangle, extended by the range
//     the window can scroll (so it can never be reached), or a child
//     window or panel reaching past its parent or the screen;
//   - two items of one window overlapping by more than one pixel (text
//     over text, text over a button, a button over a field), unless one is
//     an overlay, or a container holding the other.
// Call it right after the harness drew the frame, with its context current.

#include <span>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/registry.hpp"

namespace ordyn_testing {

struct LayoutFault {
    std::string window;  // the toolkit window's name ("screen" for panels)
    std::string text;    // one line: what is wrong, with the rectangles
};

std::vector<LayoutFault> layout_faults(const std::vector<ordyn_gui::components::ItemRecord>& items);

// The contrast check: reads the last frame's draw data and measures what is
// drawn in a given colour against what lies beneath it, by compositing the
// filled shapes drawn before it at that point over the moving background
// (a night sky: taken as black and as its lighter parts, the worse counts). Text is every glyph of
// the colour; a shape is every filled triangle of it (a scroll bar's grab).
// Anti-aliased edges are not fills and are passed over.
struct ContrastRule {
    std::string role;  // what the colour is, for the report
    ImU32 color;       // as drawn (the style's alpha applied)
    double least;      // the lowest ratio allowed
    bool shape = false;
    // Where the rule holds: inside one of these areas (none: anywhere),
    // and only where the fill just beneath is `on` (0: any fill) and is not
    // `not_on` (0: none excluded).
    struct Area {
        ImRect rect;
        const ImDrawList* list;  // the window's own drawing
    };
    std::vector<Area> only_in = {};
    ImU32 on = 0;
    ImU32 not_on = 0;
};

// One line per rule broken: the role, the worst ratio, where and on what.
std::vector<std::string> contrast_faults(const ImDrawData& data,
                                         std::span<const ContrastRule> rules);

}  // namespace ordyn_testing
