#include "ordyn_velk/fnv1a.hpp"

#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

using ordyn_velk::fnv1a;

// The published FNV-1a 64 values: diagram cache files are named by them, so
// a change here would orphan every file already rendered.
TEST(Fnv1a, GivesThePublishedValuesAndCarriesOn) {
    struct Case {
        std::string_view bytes;
        std::uint64_t value;
    };
    constexpr Case kCases[] = {
        {"", 0xcbf29ce484222325ull},       {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull}, {std::string_view("\0", 1), 0xaf63bd4c8601b7dfull},
        {"\xff", 0xaf64724c8602eb6eull},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(fnv1a(c.bytes), c.value) << "bytes of length " << c.bytes.size();
    // Carried on over more bytes, a fingerprint is that of all of them.
    EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
    static_assert(fnv1a("a") == 0xaf63dc4c8601ec8cull);
}
