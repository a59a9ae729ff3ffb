#include "assets/picture_decode.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stb_image.h>

namespace ordyn_gui::assets {

using ordyn_velk::unexpected;

namespace {

enum class Format { None, Png, Jpeg, Gif, Other };

bool starts(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// What the first bytes say; the decoder is asked only about these three.
Format sniff(std::span<const std::uint8_t> b) {
    if (starts(b, "\x89PNG\r\n\x1a\n")) return Format::Png;
    if (starts(b, "\xff\xd8\xff")) return Format::Jpeg;
    if (starts(b, "GIF87a") || starts(b, "GIF89a")) return Format::Gif;
    // Pictures of formats the decoder does not read.
    if (starts(b, "RIFF") && b.size() >= 12 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return Format::Other;
    return Format::None;
}

struct Size {
    std::uint64_t width = 0, height = 0;
    // What the decoder works in, from the header: channels, bytes per
    // channel, and for a JPEG whether it is progressive (its coefficients
    // are kept whole).
    std::uint64_t channels = 4, channel_bytes = 1;
    bool progressive = false;
};

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// The bytes a PNG's compressed data inflates to when it holds exactly its
// declared picture: one filter byte per row of each pass. None for a header
// the decoder would refuse anyway.
std::optional<std::uint64_t> png_data_bytes(std::span<const std::uint8_t> b, Size size) {
    const std::uint8_t depth = b[24], color = b[25], interlace = b[28];
    int channels = 0;
    switch (color) {
        case 0:
            channels = 1;
            break;  // grey
        case 2:
            channels = 3;
            break;  // RGB
        case 3:
            channels = 1;
            break;  // palette
        case 4:
            channels = 2;
            break;  // grey and alpha
        case 6:
            channels = 4;
            break;  // RGBA
        default:
            return std::nullopt;
    }
    if (depth == 0 || depth > 16 || interlace > 1) return std::nullopt;
    const std::uint64_t bits = std::uint64_t{depth} * channels;
    auto bytes = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8);
    };
    if (interlace == 0) return bytes(size.width, size.height);
    // Adam7: seven passes over a grid of 8 x 8.
    constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& [x0, y0, dx, dy] : kPass) {
        const std::uint64_t w =
            size.width > std::uint64_t(x0) ? (size.width - x0 + dx - 1) / dx : 0;
        const std::uint64_t h =
            size.height > std::uint64_t(y0) ? (size.height - y0 + dy - 1) / dy : 0;
        total += bytes(w, h);
    }
    return total;
}

// The decoder inflates a PNG's data into a buffer it grows without bound, so
// a small file of a small declared picture could hold gigabytes of zeros.
// The data is inflated here first into a buffer of the size the picture
// needs: more than that, or a damaged stream, is refused.
bool png_data_fits(std::span<const std::uint8_t> b, Size size) {
    if (b.size() < 33) return false;
    const auto need = png_data_bytes(b, size);
    if (!need || *need == 0 || *need >= static_cast<std::uint64_t>(INT_MAX)) return false;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint64_t length = be32(b, at);
        if (length > b.size() - at - 12) return false;
        const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
        if (type == "IDAT")
            compressed.append(reinterpret_cast<const char*>(b.data() + at + 8), length);
        if (type == "IEND") break;
        at += 12 + length;
    }
    if (compressed.empty() || compressed.size() > static_cast<std::size_t>(INT_MAX)) return false;
    std::vector<char> out(static_cast<std::size_t>(*need));
    const int got = stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()),
                                            compressed.data(), static_cast<int>(compressed.size()));
    return got >= 0;
}

// The size the header declares, read here rather than by the decoder: it
// must be known before any pixel is, whatever it is.
std::optional<Size> declared_size(Format format, std::span<const std::uint8_t> b) {
    switch (format) {
        case Format::Png:
            // The first chunk, IHDR: width and height, big-endian.
            if (b.size() < 26 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
            {
                Size size{(std::uint64_t{be16(b, 16)} << 16) | be16(b, 18),
                          (std::uint64_t{be16(b, 20)} << 16) | be16(b, 22)};
                // Grey 1, grey and alpha 2, RGB 3; RGBA and a palette
                // (expanded, maybe with alpha) 4.
                const std::uint8_t color = b[25];
                size.channels = color == 0 ? 1 : color == 4 ? 2 : color == 2 ? 3 : 4;
                size.channel_bytes = b[24] == 16 ? 2 : 1;
                return size;
            }
        case Format::Gif:
            // The logical screen, little-endian.
            if (b.size() < 10) return std::nullopt;
            // The decoder keeps the frame, its background (4 bytes a
            // pixel each) and a byte a pixel of history.
            return Size{std::uint64_t{b[6]} | (std::uint64_t{b[7]} << 8),
                        std::uint64_t{b[8]} | (std::uint64_t{b[9]} << 8), 9, 1};
        case Format::Jpeg: {
            // The first start-of-frame marker among the segments.
            std::size_t at = 2;
            while (at + 4 <= b.size()) {
                if (b[at] != 0xff) return std::nullopt;
                const std::uint8_t marker = b[at + 1];
                if (marker == 0xff) {
                    ++at;
                    continue;
                }
                const std::size_t length = be16(b, at + 2);
                const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 &&
                                   marker != 0xc8 && marker != 0xcc;
                if (frame) {
                    if (at + 10 > b.size()) return std::nullopt;
                    const bool progressive = (marker & 0x03) == 0x02;  // C2, C6, CA, CE
                    return Size{be16(b, at + 7), be16(b, at + 5), b[at + 9], 1, progressive};
                }
                if (length < 2) return std::nullopt;
                at += 2 + length;
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// The most memory the decode of a picture of `size` holds at once: the
// largest of its steps, each counted from what the decoder allocates. Every
// step also holds the body and a copy of it.
std::uint64_t decode_bytes(Format format, std::uint64_t body, Size size, int max_side) {
    const std::uint64_t px = size.width * size.height;
    const std::uint64_t rgba = px * 4;
    std::uint64_t decoder = 0;
    switch (format) {
        case Format::Png: {
            // The inflated rows, then the picture in its own channels, then
            // converted to four.
            const std::uint64_t raw = size.height + px * size.channels * size.channel_bytes;
            const std::uint64_t own = px * size.channels * size.channel_bytes;
            decoder = std::max(raw + own, own + rgba);
            break;
        }
        case Format::Jpeg: {
            // A plane per component (MCU-padded), and for a progressive one
            // its coefficients, two bytes each; then the four-channel output.
            const std::uint64_t plane = (size.width + 16) * (size.height + 16);
            decoder = size.channels * plane * (size.progressive ? 3 : 1) + rgba;
            break;
        }
        case Format::Gif:
            decoder = px * size.channels;
            break;
        default:
            break;
    }
    // Our copy beside the decoder's pixels; a picture scaled down beside
    // its smaller copy.
    std::uint64_t need = std::max(decoder, 2 * rgba);
    const std::uint64_t side = std::max(size.width, size.height);
    if (max_side > 0 && side > static_cast<std::uint64_t>(max_side)) {
        const std::uint64_t small = static_cast<std::uint64_t>(max_side) * max_side * 4;
        need = std::max(need, rgba + small);
    }
    return need + 2 * body;
}

std::string mib(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<DecodeBudget::Share> DecodeBudget::take(std::size_t bytes, std::stop_token stop) {
    if (bytes > capacity_) return std::nullopt;
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [&] { return used_ + bytes <= capacity_; })) return std::nullopt;
    used_ += bytes;
    return Share(this, bytes);
}

std::size_t DecodeBudget::in_use() const {
    std::lock_guard lock(mutex_);
    return used_;
}

void DecodeBudget::give_back(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

DecodeBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}

DecodeBudget::Share::~Share() {
    if (budget_) budget_->give_back(bytes_);
}

ordyn_velk::Expected<RgbaImage, std::string> decode_picture(std::string_view content_type,
                                                            std::span<const std::uint8_t> body,
                                                            const PictureDecodeLimits& limits,
                                                            DecodeBudget* budget,
                                                            std::stop_token stop) {
    if (!content_type.starts_with("image/")) return unexpected(std::string("not a picture"));
    const Format format = sniff(body);
    if (format == Format::Other || content_type == "image/svg+xml" ||
        content_type == "image/webp") {
        return unexpected(std::string("picture format not supported"));
    }
    if (format == Format::None) return unexpected(std::string("not a picture"));
    if (body.size() > static_cast<std::size_t>(INT_MAX)) {
        return unexpected(std::string("damaged picture"));
    }
    const auto declared = declared_size(format, body);
    if (!declared || declared->width == 0 || declared->height == 0) {
        return unexpected(std::string("damaged picture"));
    }
    if (declared->width * declared->height > limits.max_pixels) {
        return unexpected("larger than " + std::to_string(limits.max_pixels / 1'000'000) +
                          " megapixels");
    }
    // Known before a byte of it is allocated, whatever the body holds.
    const std::size_t cap =
        budget ? std::min(limits.max_bytes, budget->capacity()) : limits.max_bytes;
    const std::uint64_t need = decode_bytes(format, body.size(), *declared, limits.max_side);
    if (need > cap) return unexpected("larger than " + mib(cap) + " when decoded");
    const auto share = budget ? budget->take(static_cast<std::size_t>(need), stop) : std::nullopt;
    if (budget && !share) return unexpected(std::string("stopped"));
    if (stop.stop_requested()) return unexpected(std::string("stopped"));
    if (format == Format::Png && !png_data_fits(body, *declared)) {
        return unexpected(std::string("damaged picture"));
    }
    if (stop.stop_requested()) return unexpected(std::string("stopped"));
    const int length = static_cast<int>(body.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(body.data(), length, &w, &h, &channels) ||
        static_cast<std::uint64_t>(w) != declared->width ||
        static_cast<std::uint64_t>(h) != declared->height) {
        return unexpected(std::string("damaged picture"));
    }
    auto image = decode_image(body);
    // The frame decoded must be the one whose size was checked.
    if (!image || image->width != w || image->height != h) {
        return unexpected(std::string("damaged picture"));
    }
    if (stop.stop_requested()) return unexpected(std::string("stopped"));
    const int side = std::max(image->width, image->height);
    if (limits.max_side > 0 && side > limits.max_side) {
        const double scale = static_cast<double>(limits.max_side) / side;
        const int nw = std::max(1, static_cast<int>(image->width * scale));
        const int nh = std::max(1, static_cast<int>(image->height * scale));
        return resize_image(*image, nw, nh);
    }
    return std::move(*image);
}

}  // namespace ordyn_gui::assets
