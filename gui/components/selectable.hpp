#pragma once
// A selectable label: text that highlights when selected or hovered and
// reports a click. The text is data; the id keeps the widget's identity.

#include <string_view>

#include "components/fonts.hpp"

namespace ordyn_gui::components {

// True in the frame in which it is clicked. Without an `id` the text is
// also the id.
bool selectable_label(std::string_view text, bool selected, float size = kDefaultTextSize,
                      std::string_view id = {}, FontFace face = FontFace::Regular);

}  // namespace ordyn_gui::components
