#include "assets/embedded.hpp"

#define ORDYN_ASSET(name)                                                                 \
    extern "C" const std::uint8_t ordyn_asset_##name[];                                   \
    extern "C" const std::uint8_t ordyn_asset_##name##_end[];                             \
    static std::span<const std::uint8_t> span_##name() {                                  \
        return {ordyn_asset_##name,                                                       \
                static_cast<std::size_t>(ordyn_asset_##name##_end - ordyn_asset_##name)}; \
    }

ORDYN_ASSET(font_inter_regular)
ORDYN_ASSET(font_inter_semibold)
ORDYN_ASSET(font_mono)
ORDYN_ASSET(font_icons)
ORDYN_ASSET(logo_png)
ORDYN_ASSET(bg_space_jpg)

namespace ordyn_gui::assets {

std::span<const std::uint8_t> inter_regular() {
    return span_font_inter_regular();
}
std::span<const std::uint8_t> inter_semibold() {
    return span_font_inter_semibold();
}
std::span<const std::uint8_t> mono() {
    return span_font_mono();
}
std::span<const std::uint8_t> icons() {
    return span_font_icons();
}
std::span<const std::uint8_t> logo_png() {
    return span_logo_png();
}
std::span<const std::uint8_t> bg_space_jpg() {
    return span_bg_space_jpg();
}

}  // namespace ordyn_gui::assets
