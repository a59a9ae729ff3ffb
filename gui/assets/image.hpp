#pragma once
// Decoding of embedded or downloaded images into 8-bit RGBA pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ordyn_gui::assets {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

// PNG or JPEG bytes; nothing when they do not decode.
std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

// The image scaled to width x height (a filtered resample, alpha-weighted).
RgbaImage resize_image(const RgbaImage& image, int width, int height);

// The window icon's sizes, from one decoded logo: window systems pick the
// size they show from the set.
std::vector<RgbaImage> icon_sizes(const RgbaImage& logo);

}  // namespace ordyn_gui::assets
