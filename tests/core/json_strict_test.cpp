/*
 * Tests for json_strict's depth guard. nested_deeper_than scans the raw text and counts brackets
 * and braces outside string literals, handling escapes, against kMaxNesting. parse_outside refuses
 * too-deep input before the JSON library parses it, and reports parse errors without the library's
 * exception prefix. parse also refuses deep input.
 */
#include "ordyn_velk/json_strict.hpp"

#include <string>

#include <gtest/gtest.h>

namespace js = ordyn_velk::json_strict;

namespace {

// nested(3) gives "[[[]]]": the given number of openers, then as many closers.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

}  // namespace

TEST(JsonStrict, nesting_is_counted_outside_strings_only) {
    struct Case {
        const char* name;
        std::string text;
        bool too_deep;
    };
    const Case cases[] = {
        {"at the limit", nested(js::kMaxNesting), false},
        {"one past", nested(js::kMaxNesting + 1), true},
        {"objects count too", std::string(300, '{') + std::string(300, '}'), true},
        {"brackets in a string", "[\"" + std::string(1000, '[') + "\"]", false},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", false},
        {"escaped backslash ends before the quote",
         "[\"\\\\\"" + std::string(300, '[') + std::string(300, ']') + "]", true},
        {"stray closers do not go negative", std::string(1000, ']') + nested(10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(js::nested_deeper_than(c.text), c.too_deep) << c.name;
}

TEST(JsonStrict, deep_outside_json_is_refused_before_the_library_sees_it) {
    // A hundred thousand levels would overflow the stack the first time the
    // value is copied or written out.
    const auto deep = js::parse_outside(nested(100000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "nested deeper than 256 levels");
    EXPECT_FALSE(js::parse(nested(100000)));

    const auto fine = js::parse_outside(R"({"a":[1,{"b":"]]]"}]})");
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ((*fine)["a"][1]["b"], "]]]");

    const auto bad = js::parse_outside("{\"a\":");
    ASSERT_FALSE(bad);
    // A malformed document still fails, but its message must not carry the JSON library's
    // exception prefix.
    EXPECT_EQ(bad.error().find("[json.exception"), std::string::npos) << bad.error();
}
