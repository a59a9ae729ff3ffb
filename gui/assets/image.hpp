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

}  // namespace ordyn_gui::assets
