#pragma once
// 64-bit FNV-1a over bytes: a quick, stable fingerprint for names and
// change checks (a diagram's cache file, a list's version), never a
// security measure. A fingerprint may be carried on over more bytes by
// passing it back as `h`; the values are fixed, as cache files are named
// by them.

#include <cstdint>
#include <string_view>

namespace ordyn_velk {

inline constexpr std::uint64_t kFnv1aOffset = 0xcbf29ce484222325ull;

constexpr std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = kFnv1aOffset) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace ordyn_velk
