/*
 * Decodes image bytes to RGBA with stb_image and scales RGBA images with stb_image_resize, which
 * gives the window icon's sizes from one logo.
 */
#include "assets/image.hpp"
#include "assets/prebuilt.hpp"

#include <cstring>

#include <stb_image.h>
#include <stb_image_resize.h>

namespace ordyn_gui::assets {

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the decoder expand any source to RGBA. So the file's own
    // `channels` goes unused, and the copy below is always width*height*4 bytes.
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return img;
}

RgbaImage resize_image(const RgbaImage& image, int width, int height) {
    RgbaImage out;
    // A zero or negative size on either side gives an empty 0 x 0 image.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // Strides of 0 mean tightly packed rows; there are 4 channels, with alpha at index 3.
    stbir_resize_uint8_srgb(image.pixels.data(), image.width, image.height, 0, out.pixels.data(),
                            width, height, 0, 4, 3, 0);
    return out;
}

std::vector<RgbaImage> icon_sizes(const RgbaImage& logo) {
    std::vector<RgbaImage> out;
    for (int size : kWindowIconSizes)
        out.push_back(resize_image(logo, size, size));
    return out;
}

}  // namespace ordyn_gui::assets
