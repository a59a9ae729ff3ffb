#pragma once
// A downloaded body turned into pixels, or the reason it is not one, in one
// line. The body is data from anywhere: it is decoded only when its type
// says picture and its first bytes agree (PNG, JPEG or GIF; of a GIF the
// first frame), and only after the size it declares was read from its header
// and found within the caps, since a small file can declare an enormous
// picture. Pictures larger than the texture side come back scaled down.
//
// The memory a decode needs (the decoder's working buffers, its pixels and
// our copy of them) is worked out from the header's width, height and
// channels before anything is allocated, and must fit in the memory budget
// shared by every picture being decoded at the same time: a picture that
// needs more than the whole budget is refused, one that needs more than is
// free waits for its turn.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "assets/image.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::assets {

// 256 MiB for all pictures in flight: an 8-bit picture of up to 33
// megapixels (a large camera's 8000 x 4000) decodes within it on its own, two of the
// largest drawn unscaled (4096 x 4096) side by side, and the pictures being
// decoded never hold more than that beside the pictures shown (which have a
// cap of their own). A small file declaring 6,300 x 6,300 pixels needs over
// 300 MiB and is refused from its header.
inline constexpr std::size_t kPictureDecodeBudget = std::size_t{256} << 20;

struct PictureDecodeLimits {
    std::uint64_t max_pixels = 40'000'000;
    int max_side = 4096;  // of the pixels handed back
    // What one picture's decode may need; at most the shared budget.
    std::size_t max_bytes = kPictureDecodeBudget;
};

// The memory shared by the decodes running at the same time.
class DecodeBudget {
  public:
    explicit DecodeBudget(std::size_t bytes = kPictureDecodeBudget) : capacity_(bytes) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Bytes held until it is dropped.
    class Share {
      public:
        Share(Share&& other) noexcept;
        Share& operator=(Share&&) = delete;
        ~Share();

      private:
        friend class DecodeBudget;
        Share(DecodeBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        DecodeBudget* budget_;
        std::size_t bytes_;
    };

    // Waits until `bytes` fit beside what the others hold; none when `stop`
    // fires first or `bytes` exceed the whole budget.
    std::optional<Share> take(std::size_t bytes, std::stop_token stop);
    std::size_t capacity() const { return capacity_; }
    std::size_t in_use() const;

  private:
    void give_back(std::size_t bytes);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any freed_;
    std::size_t used_ = 0;
};

// `content_type` is the media type, lower case, without parameters. With a
// budget the decode holds its share of it while it runs; `stop` ends a
// decode at its next step ("stopped"), or its wait for the budget.
ordyn_velk::Expected<RgbaImage, std::string> decode_picture(std::string_view content_type,
                                                            std::span<const std::uint8_t> body,
                                                            const PictureDecodeLimits& limits = {},
                                                            DecodeBudget* budget = nullptr,
                                                            std::stop_token stop = {});

}  // namespace ordyn_gui::assets
