#pragma once
// How side panels share the window with the central area. The central area
// keeps a usable width first: while the panels' chosen widths leave it too
// little, the panels narrow (each in proportion to what it can give), then
// collapse one by one to a strip of icons, the one opened longest ago
// first. Only when
// every panel is a strip may the central area get less than it asked for.

#include <vector>

namespace ordyn_gui::components {

struct SidePanelWant {
    float wanted = 0;     // the width the user gave it (or its default)
    float narrowest = 0;  // the least it is still usable at
};

struct SidePanelFit {
    float width = 0;
    bool collapsed = false;  // drawn as an icon strip of `strip` width
};

// `room`: the width the panels and the central area share; `keep`: what the
// central area asks for; `strip`: the width of a collapsed panel. Panels are
// given in the order they were opened.
std::vector<SidePanelFit> fit_side_panels(float room, const std::vector<SidePanelWant>& wants,
                                          float keep, float strip);

}  // namespace ordyn_gui::components
