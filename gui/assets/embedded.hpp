#pragma once
// Files compiled into the program (fonts and images).

#include <cstdint>
#include <span>

namespace ordyn_gui::assets {

std::span<const std::uint8_t> inter_regular();   // text font
std::span<const std::uint8_t> inter_semibold();  // bold text
std::span<const std::uint8_t> mono();            // monospace (code, JSON)
std::span<const std::uint8_t> icons();           // Phosphor regular icon font
std::span<const std::uint8_t> logo_png();        // 801 x 801 RGBA logo
std::span<const std::uint8_t> bg_space_jpg();    // 1920 x 876 space image behind the panels

}  // namespace ordyn_gui::assets
