#include <gtest/gtest.h>

#include <string>

#include "ordyn_velk/utf8.hpp"

namespace {

using namespace ordyn_velk::utf8;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, LossyDecodingReplacesEachMaximalBadSubpart) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ascii", "plain text, long enough for words", "plain text, long enough for words"},
        {"valid multi-byte", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + kFFFD + "b"},
        {"truncated 3-byte then ascii",
         "\xE2\x9C"
         "z",
         kFFFD + "z"},
        {"truncated at the end", "abc\xF0\x9F\x98", "abc" + kFFFD},
        {"overlong", "\xC0\xAF", kFFFD + kFFFD},
        {"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"invalid lead bytes", "\xFF\xFE", kFFFD + kFFFD},
        {"bad byte after a long ascii run", std::string(20, 'x') + "\xFF",
         std::string(20, 'x') + kFFFD},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_valid_lossy(c.in), c.out) << c.name;
        EXPECT_EQ(is_valid(c.in), c.in == c.out) << c.name;
        EXPECT_TRUE(is_valid(to_valid_lossy(c.in))) << c.name;
    }
}

TEST(Utf8, EncodesEachFormAndReplacesWhatHasNone) {
    struct Case {
        const char* name;
        char32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {"NUL", 0, std::string(1, '\0')},
        {"last of one byte", 0x7F, "\x7F"},
        {"first of two bytes", 0x80, "\xC2\x80"},
        {"last of two bytes", 0x7FF, "\xDF\xBF"},
        {"first of three bytes", 0x800, "\xE0\xA0\x80"},
        {"before the surrogates", 0xD7FF, "\xED\x9F\xBF"},
        {"first surrogate", 0xD800, kFFFD},
        {"last surrogate", 0xDFFF, kFFFD},
        {"after the surrogates", 0xE000, "\xEE\x80\x80"},
        {"last of three bytes", 0xFFFF, "\xEF\xBF\xBF"},
        {"first of four bytes", 0x10000, "\xF0\x90\x80\x80"},
        {"last code point", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {"past U+10FFFF", 0x110000, kFFFD},
        {"largest value", 0xFFFFFFFF, kFFFD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.cp), c.bytes) << c.name;
        std::string out = "x";
        append_code_point(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << c.name;
        EXPECT_TRUE(is_valid(c.bytes)) << c.name;
        // Reading the bytes back gives the character that was written.
        const auto read = code_point_at(c.bytes, 0);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(encode(read->value), c.bytes) << c.name;
        EXPECT_EQ(read->length, c.bytes.size()) << c.name;
    }
    // Icons' texts are made at compile time.
    static_assert(encoded(0x2400).view() == "\xE2\x90\x80");
}

TEST(Utf8, ReadsNoCharacterWhereNoneIsWellFormed) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"continuation byte", "\x80"},
        {"overlong two bytes", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte past F4", "\xF5\x80\x80\x80"},
        {"truncated at the end", "\xE2\x82"},
        {"ASCII where a continuation belongs", "\xC3("},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(code_point_at(c.bytes, 0).has_value()) << c.name;
    // The reader goes on at the next byte and finds what starts there.
    const std::string text = "\xC3(\xC3\xA9";
    EXPECT_EQ(code_point_at(text, 1)->value, U'(');
    EXPECT_EQ(code_point_at(text, 2)->value, U'\u00E9');
    EXPECT_EQ(code_point_at(text, 2)->length, 2u);
}

TEST(Utf8, TrimTakesUnicodeWhiteSpace) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},              // no-break space, ideographic space
        {"\xE2\x80\xA8\xC2\x85y\xE2\x80\x89", "y"},  // line separator, NEL, thin space
        {"\xC3\xA9", "\xC3\xA9"},                    // a letter is not trimmed
        {" \xE2\x9C\x93 ", "\xE2\x9C\x93"},
        {"   ", ""},
        {"", ""},
        {" \xFF ", "\xFF"},  // bad bytes are left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Utf8, FloorCharBoundary) {
    const std::string s =
        "ab\xE2\x82\xAC"
        "c";  // a b € c
    EXPECT_EQ(floor_char_boundary(s, 2), 2u);
    EXPECT_EQ(floor_char_boundary(s, 3), 2u);
    EXPECT_EQ(floor_char_boundary(s, 4), 2u);
    EXPECT_EQ(floor_char_boundary(s, 5), 5u);
    EXPECT_EQ(floor_char_boundary(s, 99), s.size());
    EXPECT_EQ(floor_char_boundary(s, 0), 0u);
}

TEST(Utf8, ElideBytesCutsBackToACharacter) {
    using ordyn_velk::utf8::elide_bytes;
    struct Case {
        std::string_view text;
        std::size_t max;
        std::string_view out;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},           {"abcd", 3, "abc\u2026"},
        {"ab\u20ac", 4, "ab\u2026"},  // the cut falls inside the euro sign
        {"ab\u20ac", 5, "ab\u20ac"}, {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elide_bytes(c.text, c.max), c.out) << c.text << " " << c.max;
    EXPECT_EQ(elide_bytes("abcd", 2, "..."), "ab...");
}

TEST(Utf8, SuffixBytesStartsOnACharacter) {
    using ordyn_velk::utf8::suffix_bytes;
    const std::string s =
        "ab\xE2\x82\xAC"
        "c";  // a b € c
    struct Case {
        std::size_t max;
        std::string_view tail;
    };
    const Case cases[] = {{0, ""},        {1, "c"},        {2, "c"}, {3, "c"},
                          {4, "\u20acc"}, {5, "b\u20acc"}, {99, s}};
    for (const Case& c : cases)
        EXPECT_EQ(suffix_bytes(s, c.max), c.tail) << c.max;
}

}  // namespace

TEST(Utf8, CutsCountCharactersNotBytes) {
    using ordyn_velk::utf8::elide;
    using ordyn_velk::utf8::first_chars;
    using ordyn_velk::utf8::prefix_bytes;
    struct Case {
        std::string_view text;
        std::size_t n;
        std::string_view first, elided;
    };
    const Case cases[] = {
        {"", 3, "", ""},
        {"abc", 3, "abc", "abc"},
        {"abcd", 3, "abc", "abc\u2026"},
        {"\u00e9\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9", "\u00e9\u00e9\u2026"},
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\u2026"},
        {"a\xFF"
         "b",
         2, "a\xFF", "a\xFF\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_chars(c.text, c.n), c.first) << c.text;
        EXPECT_EQ(elide(c.text, c.n), c.elided) << c.text;
    }
    EXPECT_EQ(prefix_bytes("\u00e9\u00e9", 3), "\u00e9");
}
