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

#include <string>
#include <vector>

#include "components/registry.hpp"

namespace ordyn_testing {

struct LayoutFault {
    std::string window;  // the toolkit window's name ("screen" for panels)
    std::string text;    // one line: what is wrong, with the rectangles
};

std::vector<LayoutFault> layout_faults(const std::vector<ordyn_gui::components::ItemRecord>& items);

}  // namespace ordyn_testing
