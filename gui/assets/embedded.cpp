/*
 * Exposes the files linked into the program as byte spans, and cuts the prebuilt logo images out
 * of one blob. Each asset is a pair of symbols, one marking its first byte and one the byte past
 * its last. The logo blob holds every size of kPrebuiltLogoSizes back to back as raw RGBA, so an
 * image is found by adding up the sizes stored before it.
 */
#include "assets/embedded.hpp"

#include <algorithm>
#include <cstddef>

#include "assets/prebuilt.hpp"

// The span's length is the distance between the two symbols, so no asset needs a stored size.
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
ORDYN_ASSET(logo_sizes)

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

namespace {

// The prebuilt logo at the `index`th of its sizes.
RgbaImage prebuilt(std::size_t index) {
    const auto all = span_logo_sizes();
    // Each earlier size takes side*side*4 bytes. So index 2 (48) starts at 16*16*4 + 32*32*4 =
    // 5120 and spans 48*48*4 = 9216 bytes.
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i)
        at += static_cast<std::size_t>(kPrebuiltLogoSizes[i]) * kPrebuiltLogoSizes[i] * 4;
    RgbaImage image;
    image.width = image.height = kPrebuiltLogoSizes[index];
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    // A blob shorter than the sizes promise gives an empty 0 x 0 image instead of a read past its
    // end.
    if (at + bytes > all.size()) return {};
    image.pixels.assign(all.begin() + static_cast<std::ptrdiff_t>(at),
                        all.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return image;
}

}  // namespace

std::vector<RgbaImage> window_icons() {
    std::vector<RgbaImage> out;
    // Takes the first six stored images, which are the icons because they are stored before the
    // logo.
    for (std::size_t i = 0; i < kWindowIconSizes.size(); ++i)
        out.push_back(prebuilt(i));
    return out;
}

RgbaImage logo_image() {
    // The logo is the last stored size, kLogoSize (160), after the six icons.
    return prebuilt(kPrebuiltLogoSizes.size() - 1);
}

}  // namespace ordyn_gui::assets
