// Downloaded bodies into pixels: only pictures by type and by their first
// bytes, the declared size and the memory its decode needs checked before
// anything is allocated, large ones scaled down, the decodes in flight
// within one budget, and a stop ending a decode or its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "assets/picture_decode.hpp"
#include "fake_velk/pictures.hpp"

// The largest single allocation made while `watching` is set: what a
// decode allocated before it refused.
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

// Every plain form of the global allocation is replaced, the nothrow and
// array ones too, so that whatever allocates here frees through the same
// pair (a sanitizer's own new paired with this delete would be a mismatch).
namespace {
void* watched_malloc(std::size_t n) noexcept {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (n > seen && !largest.compare_exchange_weak(seen, n)) {
        }
    }
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = watched_malloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return watched_malloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return watched_malloc(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using namespace std::chrono_literals;
using ordyn_gui::assets::decode_picture;
using ordyn_gui::assets::DecodeBudget;
using ordyn_gui::assets::PictureDecodeLimits;
namespace fv = ordyn_testing::fake_velk;

std::vector<unsigned char> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// A PNG whose header declares `w` x `h` and holds nothing decodable after.
std::vector<unsigned char> declared_png(std::uint32_t w, std::uint32_t h) {
    auto png = fv::png_picture(4, 4);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
    }
    return png;
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

void chunk(std::vector<unsigned char>& out, std::string_view type,
           const std::vector<unsigned char>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<unsigned char> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    std::uint32_t crc = ~0u;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    out.insert(out.end(), body.begin(), body.end());
    put32(out, ~crc);
}

// A zlib stream of `n` zero bytes in stored blocks.
std::vector<unsigned char> zlib_zeros(std::size_t n) {
    std::vector<unsigned char> out{0x78, 0x01};
    std::size_t left = n;
    do {
        const std::size_t len = std::min<std::size_t>(left, 65535);
        left -= len;
        out.push_back(left == 0 ? 1 : 0);
        for (std::size_t v : {len, len ^ 0xffff}) {
            out.push_back(static_cast<unsigned char>(v & 0xff));
            out.push_back(static_cast<unsigned char>(v >> 8));
        }
        out.insert(out.end(), len, 0);
    } while (left > 0);
    // Adler-32 of zeros: 1 and n * 1, modulo 65521.
    put32(out, static_cast<std::uint32_t>(((n % 65521) << 16) | 1));
    return out;
}

// A PNG of `w` x `h` RGB pixels (8 bits) whose data inflates to `zeros`
// zero bytes, however many the picture needs.
std::vector<unsigned char> png_of_zeros(std::uint32_t w, std::uint32_t h, std::size_t zeros,
                                        bool interlaced = false) {
    std::vector<unsigned char> png = bytes("\x89PNG\r\n\x1a\n");
    std::vector<unsigned char> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    for (int c : {8, 2, 0, 0, interlaced ? 1 : 0})
        ihdr.push_back(static_cast<unsigned char>(c));
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", zlib_zeros(zeros));
    chunk(png, "IEND", {});
    return png;
}

TEST(PictureDecode, OnlyPicturesWithinTheirSizeAreDecoded) {
    struct Case {
        const char* name;
        std::string type;
        std::vector<unsigned char> body;
        int width = 0, height = 0;  // 0: refused
        std::string reason;
    };
    const auto png = fv::png_picture(64, 32);
    std::vector<unsigned char> truncated(png.begin(), png.begin() + 60);
    const Case cases[] = {
        {"png", "image/png", png, 64, 32, ""},
        {"jpeg", "image/jpeg", fv::jpeg_picture(48, 40), 48, 40, ""},
        {"gif", "image/gif", fv::gif_picture(30, 20), 30, 20, ""},
        // The type on the answer need not name the format exactly.
        {"png as jpeg", "image/jpeg", png, 64, 32, ""},
        {"page", "text/html", bytes("<html><body>hi</body></html>"), 0, 0, "not a picture"},
        {"png bytes as text", "text/plain", png, 0, 0, "not a picture"},
        {"page as png", "image/png", bytes("<html>"), 0, 0, "not a picture"},
        {"empty", "image/png", {}, 0, 0, "not a picture"},
        {"bmp", "image/bmp", bytes("BM\x36\x00\x00\x00"), 0, 0, "not a picture"},
        {"webp", "image/webp", bytes("RIFF\x10\x00\x00\x00WEBPVP8 "), 0, 0,
         "picture format not supported"},
        {"svg", "image/svg+xml", bytes("<svg/>"), 0, 0, "picture format not supported"},
        {"bomb", "image/png", declared_png(100'000, 100'000), 0, 0, "larger than 40 megapixels"},
        {"just over", "image/png", declared_png(8000, 5001), 0, 0, "larger than 40 megapixels"},
        {"truncated", "image/png", truncated, 0, 0, "damaged picture"},
        {"zero size", "image/png", declared_png(0, 10), 0, 0, "damaged picture"},
        // Data for exactly its size decodes; a small picture whose data
        // inflates to megabytes (a few kilobytes of a file can) is refused
        // before the decoder grows a buffer for all of it.
        {"data as declared", "image/png", png_of_zeros(20, 10, 10 * (1 + 60)), 20, 10, ""},
        {"interlaced data as declared", "image/png", png_of_zeros(5, 3, 52, true), 5, 3, ""},
        {"data past its size", "image/png", png_of_zeros(1, 1, 8 << 20), 0, 0, "damaged picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = decode_picture(c.type, c.body);
        if (c.width > 0) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(got->width, c.width);
            EXPECT_EQ(got->height, c.height);
            EXPECT_EQ(got->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.reason);
        }
    }
}

// Small files that declare pictures whose decode needs hundreds of
// megabytes: refused from their header, with nothing large allocated (the
// decoder's own buffers come after the allocations counted here).
TEST(PictureDecode, BombsAreRefusedBeforeTheyAllocate) {
    struct Case {
        const char* name;
        std::vector<unsigned char> body;
        std::string reason;
    };
    const Case cases[] = {
        {"6300 x 6300 inflating to all of it", fv::zeros_picture(6300, 6300),
         "larger than 256 MiB when decoded"},
        {"6300 x 6300 declared", declared_png(6300, 6300), "larger than 256 MiB when decoded"},
        {"100,000 x 100,000 declared", declared_png(100'000, 100'000), "larger than 40 megapixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.body.size(), std::size_t{2} << 20);
        largest = 0;
        watching = true;
        const auto got = decode_picture("image/png", c.body);
        watching = false;
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.reason);
        EXPECT_LT(largest.load(), std::size_t{1} << 20);
    }
    // Within the budget the same kind of file decodes.
    const auto fits = decode_picture("image/png", fv::zeros_picture(600, 400));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->width, 600);
}

TEST(PictureDecode, DecodesInFlightShareOneBudgetAndAStopEndsTheWait) {
    const auto png = fv::png_picture(64, 32);
    PictureDecodeLimits limits;
    // One picture's decode, and room for no second one beside it.
    DecodeBudget budget(64 * 32 * 16 + 4 * png.size());
    auto held = budget.take(budget.capacity(), {});
    ASSERT_TRUE(held);

    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] {
        return decode_picture("image/png", png, limits, &budget, stop.get_token());
    });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get().error(), "stopped");

    // The next one waits for the room, and takes it once it is given back.
    auto next = std::async(std::launch::async,
                           [&] { return decode_picture("image/png", png, limits, &budget); });
    EXPECT_EQ(next.wait_for(50ms), std::future_status::timeout);
    held.reset();
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    const auto got = next.get();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->width, 64);
    EXPECT_EQ(budget.in_use(), 0u);

    // More than the whole budget is refused rather than waited for.
    DecodeBudget small(1024);
    EXPECT_EQ(decode_picture("image/png", png, limits, &small).error(),
              "larger than 1024 bytes when decoded");
    // A decode asked to stop before it starts does nothing.
    stop.request_stop();
    EXPECT_EQ(decode_picture("image/png", png, limits, &budget, stop.get_token()).error(),
              "stopped");
}

TEST(PictureDecode, PicturesLargerThanATextureSideComeBackScaled) {
    PictureDecodeLimits limits;
    limits.max_side = 100;
    const auto got = decode_picture("image/png", fv::png_picture(400, 50), limits);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 100);
    EXPECT_EQ(got->height, 12);
}

}  // namespace
