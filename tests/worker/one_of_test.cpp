/*
 * Checks OneOf, a variant-like type over Text, Number and Counted: which alternative it holds,
 * visiting, equality, copy and move lifetimes, and the refusal to visit a moved-from value.
 * Counted carries a shared_ptr, so the pointer's use_count shows how many copies of held objects
 * are still alive. describe is a visitor with one overload per alternative, all returning
 * std::string, which is the shape visit accepts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ordyn_velk/one_of.hpp"

namespace {

using ordyn_velk::OneOf;

struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};
struct Number {
    int value = 0;
    bool operator==(const Number&) const = default;
};
// Each live Counted adds one to the shared_ptr's use_count, so the count is 1 plus the number of
// Counted objects still alive.
struct Counted {
    std::shared_ptr<int> alive;
    bool operator==(const Counted&) const = default;
};
using Value = OneOf<Text, Number, Counted>;

std::string describe(const Value& v) {
    struct Describe {
        std::string operator()(const Text& t) const { return "text " + t.value; }
        std::string operator()(const Number& n) const {
            return "number " + std::to_string(n.value);
        }
        std::string operator()(const Counted&) const { return "counted"; }
    };
    return visit(Describe{}, v);
}

TEST(OneOf, HoldsVisitsAndComparesLikeAVariant) {
    // index_of follows the order in the template list: Text is 0, Number 1, Counted 2.
    static_assert(Value::size == 3);
    static_assert(Value::index_of<Number> == 1);
    Value v = Text{"a"};
    EXPECT_EQ(v.index(), 0u);
    EXPECT_TRUE(holds_alternative<Text>(v));
    EXPECT_EQ(get_if<Number>(&v), nullptr);
    EXPECT_EQ(describe(v), "text a");
    // Asking get for an alternative that isn't held throws std::bad_variant_access.
    EXPECT_THROW(get<Number>(v), std::bad_variant_access);

    v = Number{7};
    EXPECT_EQ(describe(v), "number 7");
    // Visiting a non-const value gives the visitor a mutable reference, so the Number is changed
    // in place; the constexpr branch leaves the other kinds untouched.
    visit(
        [](auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Number>) x.value = 8;
        },
        v);
    EXPECT_EQ(get<Number>(v).value, 8);

    EXPECT_EQ(Value(Number{1}), Value(Number{1}));
    EXPECT_FALSE(Value(Number{1}) == Value(Number{2}));
    // Values holding different alternatives compare unequal even when both look empty.
    EXPECT_FALSE(Value(Number{0}) == Value(Text{""}));
}

TEST(OneOf, CopiesCloneMovesTransferAndEverythingIsReleased) {
    auto alive = std::make_shared<int>(0);
    {
        Value a = Counted{alive};
        Value b = a;  // a clone: two holders
        // The three owners are alive, a and b.
        EXPECT_EQ(alive.use_count(), 3);
        Value c = std::move(a);  // the same object moves
        // The move empties the source instead of leaving a moved-from Counted in it, so the count
        // stays at 3: alive, b and c.
        EXPECT_TRUE(a.valueless());
        EXPECT_EQ(alive.use_count(), 3);
        b = Text{"x"};  // assigning drops the old alternative
        EXPECT_EQ(alive.use_count(), 2);
        a = c;  // a moved-from value takes a new one
        EXPECT_EQ(alive.use_count(), 3);
        std::vector<Value> many;
        for (int i = 0; i < 100; ++i)
            many.push_back(i % 2 ? Value(Counted{alive}) : Value(Number{i}));
        // Of the 100 indices, the 50 odd ones hold a Counted: 3 + 50 = 53.
        EXPECT_EQ(alive.use_count(), 53);
        c = c;  // self-assignment keeps the value
        EXPECT_TRUE(holds_alternative<Counted>(c));
    }
    // Leaving the scope destroys every holder, the vector included, leaving only alive.
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(OneOf, AVisitorGivesOneResultTypeAndAMovedFromValueIsRefused) {
    // A visitor whose results differ by kind (here int and std::string) or
    // that misses a kind fails visit's compile-time check.
    auto mixed = [](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Text>)
            return std::string("t");
        else
            return 1;
    };
    auto text_only = [](const Text&) {};
    auto any = [](const auto&) { return 1; };
    using ordyn_velk::one_of_detail::OneResult;
    // OneResult holds only when the visitor accepts every alternative and all calls give the same
    // result type.
    static_assert(!OneResult<decltype(mixed)&, const Text&, const Number&, const Counted&>);
    static_assert(!OneResult<decltype(text_only)&, const Text&, const Number&, const Counted&>);
    static_assert(OneResult<decltype(any)&, const Text&, const Number&, const Counted&>);

    Value a = Number{3};
    Value b = std::move(a);
    const Value& ca = a;
    // A valueless value throws both through a mutable and through a const reference, before any
    // visitor runs.
    EXPECT_THROW(visit([](auto&) {}, a), std::bad_variant_access);
    EXPECT_THROW(visit([](const auto&) {}, ca), std::bad_variant_access);
    EXPECT_EQ(describe(b), "number 3");
}

}  // namespace
