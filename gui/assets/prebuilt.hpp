#pragma once
// The logo as the program shows it, scaled at build time
// (scripts/assets/make_window_icons.cpp): the window icon's sizes, which
// window systems pick from, and the logo of the sign-in screen and the top
// bar (80 points at most, at twice the density).

#include <array>
#include <vector>

#include "assets/image.hpp"

namespace ordyn_gui::assets {

inline constexpr std::array<int, 6> kWindowIconSizes{16, 32, 48, 64, 128, 256};
inline constexpr int kLogoSize = 160;
// In the order they are stored: the icons, then the logo.
inline constexpr std::array<int, 7> kPrebuiltLogoSizes{16, 32, 48, 64, 128, 256, kLogoSize};

std::vector<RgbaImage> window_icons();
RgbaImage logo_image();

}  // namespace ordyn_gui::assets
