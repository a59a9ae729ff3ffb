#pragma once
// What a screen part shows until it is built: a card naming the part and
// the values it was handed, so the frame around it can be seen and tested.

#include <string_view>

namespace ordyn_gui::screens {

void placeholder(std::string_view id, std::string_view title, std::string_view detail = {});

}  // namespace ordyn_gui::screens
