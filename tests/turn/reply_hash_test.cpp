#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ordyn_velk/reply_hash.hpp"

namespace {

using ordyn_velk::reply_hash::reply_text_hash;

TEST(ReplyHash, MatchesTheKnownVectors) {
    struct Case {
        std::string text;
        std::uint64_t expected;
    };
    // The first four are the values the stored tool calls are keyed by;
    // the rest, from an independent SipHash-1-3, put the terminator at the
    // end of a block, alone in a block and after two whole blocks, and hash
    // through an embedded zero byte.
    const Case cases[] = {
        {"hello", 0xe037876b880b8ed9ULL},
        {"", 0x30406ea523c53defULL},
        {"Done.", 0xf7be860c52ca7d45ULL},
        {"h\xc3\xa9llo", 0xe73616f26c73b87fULL},
        {"1234567", 0xb9a4f30e757fe044ULL},
        {"12345678", 0x40cc4e544a5af2cdULL},
        {"abcdefghijklmnop", 0x3285423a7a07b06eULL},
        {std::string("a\0b", 3), 0x2100dd4a6f79e68bULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply_text_hash(c.text), c.expected) << c.text;
}

}  // namespace
