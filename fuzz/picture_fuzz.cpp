// A downloaded picture under arbitrary bytes: the first byte picks the type
// the answer names, the rest is the body, through the decoder the picture
// loader uses, and the result into the picture store the frame draws from.
// Besides not crashing: a decoded picture is within the pixel cap, its
// pixels are as many as its size says, and no side is over the texture
// limit; a refusal has a reason of one line; the decode gives back all of
// its share of the memory budget.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "assets/picture_decode.hpp"
#include "components/chat/picture_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace assets = ordyn_gui::assets;
    static const char* const kTypes[] = {
        "image/png",     "image/jpeg", "image/gif",       "image/webp",
        "image/svg+xml", "text/html",  "image/x-unknown", ""};
    if (size == 0) return 0;
    const char* type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    assets::PictureDecodeLimits limits;
    limits.max_pixels = 4'000'000;  // keeps a run fast; the check is the same
    limits.max_side = 512;
    limits.max_bytes = std::size_t{64} << 20;
    static assets::DecodeBudget budget(limits.max_bytes);
    const auto decoded = assets::decode_picture(type, body, limits, &budget);
    if (budget.in_use() != 0) __builtin_trap();

    ordyn_gui::components::chat::PictureStore store;
    const std::string url = "https://pictures.example/p.png";
    store.allow({url, "pictures.example", 443, "pictures.example"});
    (void)store.take_requests();
    if (decoded) {
        const auto& img = *decoded;
        if (img.width <= 0 || img.height <= 0 || img.width > limits.max_side ||
            img.height > limits.max_side ||
            img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4)
            __builtin_trap();
        store.deliver(url, std::make_shared<const assets::RgbaImage>(img));
        const auto natural = store.natural_size(url);
        if (!natural || natural->x != static_cast<float>(img.width)) __builtin_trap();
    } else {
        const std::string& reason = decoded.error();
        if (reason.empty() || reason.find('\n') != std::string::npos) __builtin_trap();
        store.fail(url, reason);
    }
    store.drop_loaded();
    if (store.memory_used() != 0) __builtin_trap();
    return 0;
}
