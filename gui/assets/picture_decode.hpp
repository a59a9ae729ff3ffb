#pragma once
// A downloaded body turned into pixels, or the reason it is not one, in one
// line. The body is data from anywhere: it is decoded only when its type
// says picture and its first bytes agree (PNG, JPEG or GIF; of a GIF the
// first frame), and only after the size it declares was read from its header
// and found within the cap, since a small file can declare an enormous
// picture. Pictures larger than the texture side come back scaled down.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "assets/image.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::assets {

struct PictureDecodeLimits {
    std::uint64_t max_pixels = 40'000'000;
    int max_side = 4096;  // of the pixels handed back
};

// `content_type` is the media type, lower case, without parameters.
ordyn_velk::Expected<RgbaImage, std::string> decode_picture(std::string_view content_type,
                                                            std::span<const std::uint8_t> body,
                                                            const PictureDecodeLimits& limits = {});

}  // namespace ordyn_gui::assets
