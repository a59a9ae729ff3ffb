// The streaming UTF-8 check file_read runs over what it reads: long pieces
// are checked a block at a time where the processor can, so every malformed
// sequence is tried at every position around a block's edge and against a
// feed of one byte at a time (the byte-wise check alone).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ordyn_velk/tools/text.hpp"

namespace {

using ordyn_velk::tools::text::Utf8Validator;

struct Outcome {
    std::size_t accepted = 0;
    std::uint64_t newlines = 0;
    bool ok = true;
    bool at_boundary = true;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{accepted " << o.accepted << ", newlines " << o.newlines << ", ok " << o.ok
        << ", at_boundary " << o.at_boundary << "}";
}

// Fed in pieces that end at `cuts`, as a reader would; what was accepted
// counts up to the first piece that stopped short.
Outcome feed_once(const std::string& text, const std::vector<std::size_t>& cuts) {
    Utf8Validator v;
    Outcome out;
    std::size_t from = 0;
    auto feed = [&](std::size_t to) {
        const std::string_view piece(text.data() + from, to - from);
        const std::size_t n = v.feed(piece, out.newlines);
        out.accepted += n;
        from = to;
        return n == piece.size();
    };
    bool going = true;
    for (const std::size_t cut : cuts)
        if (going && cut > from && cut < text.size()) going = feed(cut);
    if (going) feed(text.size());
    out.ok = v.ok();
    out.at_boundary = v.at_boundary();
    return out;
}

// The same with each block check the validator may use (the widest the
// processor has, the 32-byte one, and none: byte-wise alone), which must
// all agree.
Outcome feed_in_pieces(const std::string& text, const std::vector<std::size_t>& cuts) {
    using ordyn_velk::tools::text::detail::BlockCheck;
    using ordyn_velk::tools::text::detail::use_block_check;
    use_block_check(BlockCheck::Widest);
    const Outcome widest = feed_once(text, cuts);
    for (const auto& [check, name] :
         {std::pair{BlockCheck::Avx2, "32-byte"}, std::pair{BlockCheck::None, "byte-wise"}}) {
        use_block_check(check);
        EXPECT_EQ(feed_once(text, cuts), widest) << name << " block check";
    }
    use_block_check(BlockCheck::Widest);
    return widest;
}

Outcome feed_whole(const std::string& text) {
    return feed_in_pieces(text, {});
}

Outcome feed_byte_by_byte(const std::string& text) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < text.size(); ++i)
        cuts.push_back(i);
    return feed_in_pieces(text, cuts);
}

// ASCII with line feeds, `n` bytes.
std::string filler(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i % 7 == 6 ? '\n' : static_cast<char>('a' + i % 26);
    return s;
}

TEST(Utf8Validator, EverySequenceAtEveryPlaceAroundABlockEdge) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", true},                  // é
        {"\xE2\x82\xAC", true},              // €
        {"\xF0\x9F\x98\x80", true},          // an emoji
        {"\xED\x9F\xBF", true},              // the last before the surrogates
        {"\xEE\x80\x80", true},              // the first after them
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"\xC2\x80\xDF\xBF", true},          // the ends of the two-byte range
        {"\xE0\xA0\x80\xEF\xBF\xBF", true},  // and of the three-byte one
        {"\xF0\x90\x80\x80", true},          // the first four-byte character
        {"\xC0\x80", false},                 // overlong
        {"\xC1\xBF", false},
        {"\xE0\x80\x80", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x80\x80\x80", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},  // surrogates
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFF", false},
        {"\xFE", false},
        {"\x80", false},          // a continuation alone
        {"\xC3\xA9\xA9", false},  // one too many
        {"\xC3\x41", false},      // cut short by ASCII
        {"\xC3\xC3\xA9", false},  // by another lead
        {"\xE2\x82\x41", false},
        {"\xE2\x41\x82", false},
        {"\xF0\x9F\x98\x41", false},
        {"\xF0\x9F\x41\x42", false},
        {"\xF0\x9F\x98\x80\x80", false},
        {"\xC3\n", false},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at < 140; ++at) {
            const std::string text = filler(at) + c.bytes + filler(200);
            SCOPED_TRACE(::testing::Message() << "case " << &c - cases << " at " << at);
            const Outcome expected = feed_byte_by_byte(text);
            EXPECT_EQ(expected.ok, c.valid);
            EXPECT_EQ(feed_whole(text), expected);
            EXPECT_EQ(feed_in_pieces(text, {at + 1, 64, 65, 128}), expected);
            EXPECT_EQ(feed_in_pieces(text, {at + 2, at + 3, 100}), expected);
        }
    }
}

TEST(Utf8Validator, ACharacterLeftOpenAtTheEnd) {
    // Valid so far, but not at a boundary; invalid once it ends there.
    for (const std::string open : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0"}) {
        for (std::size_t at = 60; at < 200; ++at) {
            const std::string text = filler(at) + open;
            const Outcome got = feed_whole(text);
            EXPECT_EQ(got, (Outcome{text.size(), at / 7, true, false})) << at;
            EXPECT_EQ(got, feed_byte_by_byte(text)) << at;
        }
    }
}

TEST(Utf8Validator, LongTextsCountEveryLineFeed) {
    std::string lines;
    for (int i = 0; i < 5'000; ++i)
        lines += "The quick brown fox jumps over the lazy dog, again and again. \xC3\xA9\n";
    for (const auto& [text, newlines] :
         {std::pair{std::string(100'000, '\n'), 100'000}, std::pair{lines, 5'000}}) {
        EXPECT_EQ(feed_whole(text), (Outcome{text.size(), static_cast<std::uint64_t>(newlines)}));
        EXPECT_EQ(feed_whole(text), feed_byte_by_byte(text));
    }
}

TEST(Utf8Validator, RandomTextAgreesWithTheByteWiseCheck) {
    // Mostly valid text of every character length with line feeds, some of
    // it broken by a random byte, a dropped byte or a cut; fed whole and in
    // random pieces.
    const std::vector<std::string> pieces = {
        "a", "\n", "bc", "\xC3\xA9", "\xE2\x82\xAC", " ", "\xF0\x9F\x98\x80", "\xED\x9F\xBF"};
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t length = rng() % 2000;
        while (text.size() < length)
            text += pieces[rng() % pieces.size()];
        switch (round % 4) {
            case 1:
                text[rng() % (text.size() + 1) % std::max<std::size_t>(text.size(), 1)] =
                    static_cast<char>(rng());
                break;
            case 2:
                if (!text.empty()) text.erase(rng() % text.size(), 1);
                break;
            case 3:
                text.resize(rng() % (text.size() + 1));
                break;
            default:
                break;
        }
        const Outcome expected = feed_byte_by_byte(text);
        SCOPED_TRACE(round);
        EXPECT_EQ(feed_whole(text), expected);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < text.size(); at += 1 + rng() % 300)
            cuts.push_back(at);
        EXPECT_EQ(feed_in_pieces(text, cuts), expected);
    }
}

}  // namespace
