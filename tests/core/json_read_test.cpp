/*
 * Tests that the json_read accessors return the caller's fallback, nullopt or nullptr when a
 * member is missing, has the wrong type, or the value is not an object at all, and return the
 * member's value otherwise.
 */
#include "ordyn_velk/json_read.hpp"

#include <gtest/gtest.h>

namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;

TEST(JsonRead, members_of_the_wrong_type_or_shape_give_the_fallback) {
    const Json obj = Json::parse(R"({"s":"x","n":-3,"u":7,"f":1.5,"b":true,"a":[1],"o":{}})");
    const Json not_object = Json::array({1, 2});
    EXPECT_EQ(jr::string_or(obj, "s", "?"), "x");
    EXPECT_EQ(jr::string_or(obj, "n", "?"), "?");
    EXPECT_EQ(jr::string_or(obj, "missing", "?"), "?");
    EXPECT_EQ(jr::string_or(not_object, "s", "?"), "?");
    EXPECT_EQ(jr::count_or_zero(obj, "u"), 7u);
    // A negative value and a fractional one both give zero, not a wrapped or truncated count.
    EXPECT_EQ(jr::count_or_zero(obj, "n"), 0u);
    EXPECT_EQ(jr::count_or_zero(obj, "f"), 0u);
    EXPECT_EQ(jr::integer(obj, "n"), -3);
    EXPECT_EQ(jr::integer(obj, "f"), std::nullopt);
    EXPECT_EQ(jr::number(obj, "f"), 1.5);
    EXPECT_EQ(jr::number(obj, "s"), std::nullopt);
    EXPECT_TRUE(jr::bool_or(obj, "b", false));
    EXPECT_TRUE(jr::bool_or(obj, "s", true));
    EXPECT_NE(jr::array_member(obj, "a"), nullptr);
    EXPECT_EQ(jr::array_member(obj, "o"), nullptr);
    EXPECT_EQ(jr::optional_string(obj, "s"), "x");
    EXPECT_EQ(jr::non_empty_string(Json{{"s", ""}}, "s"), std::nullopt);
    EXPECT_EQ(jr::items_of(Json{{"items", 3}}), nullptr);
    // A bare top-level array gives a non-null result, while an object whose "items" is not an
    // array gives nullptr.
    EXPECT_NE(jr::items_of(not_object), nullptr);
    // An unsigned value too large for integer's result gives nullopt rather than a wrapped number.
    EXPECT_EQ(jr::integer(Json{{"u", UINT64_MAX}}, "u"), std::nullopt);
}
