#include "ordyn_velk/reply_hash.hpp"

#include <bit>
#include <cstddef>

namespace ordyn_velk::reply_hash {
namespace {

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    // One compression round per block: the "1" of SipHash-1-3.
    void block(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i)
        m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

}  // namespace

std::uint64_t reply_text_hash(std::string_view text) {
    // Keys k0 = k1 = 0, so the key words leave the initial constants as they are.
    SipState s;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        s.block(load_le(bytes + i, 8));

    // The tail, then the 0xFF terminator, then the length of the whole
    // message (text plus terminator) in the top byte. The terminator may
    // complete a block of its own.
    const std::size_t total = n + 1;
    std::uint64_t tail = load_le(bytes + i, n - i) | (std::uint64_t{0xFF} << (8 * (n - i)));
    if (n - i == 7) {
        s.block(tail);
        tail = 0;
    }
    tail |= std::uint64_t(total & 0xFF) << 56;
    s.block(tail);

    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace ordyn_velk::reply_hash
