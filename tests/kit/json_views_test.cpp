/*
 * Checks the JSON display helpers by drawing each into a fresh harness frame and comparing the
 * recorded item labels in reading order. lines() sorts what the harness recorded into rows and
 * columns, and draw() runs one frame of a view and returns those labels. The checks cover leaf
 * text, a nested tree with sorted keys and a compacted deepest level, and the metrics view's empty
 * and wrong-shape messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/json_views.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using nlohmann::json;
using ordyn_testing::ImGuiHarness;

// The texts a view drew, top to bottom, left to right.
std::vector<std::string> lines(const ImGuiHarness& ui) {
    // Items whose top edges lie within half a pixel of each other count as one row and are ordered
    // by x; otherwise the higher item comes first. For example, tops at 10.2 and 10.0 share a row.
    // The stable sort keeps the harness's recorded order for items tied on both.
    auto items = ui.items();
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.min.y + 0.5f < b.min.y ||
               (std::abs(a.min.y - b.min.y) <= 0.5f && a.min.x < b.min.x);
    });
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.label);
    return out;
}

std::vector<std::string> draw(const std::function<void()>& view) {
    // A new harness per call, so labels from an earlier view never mix into this one.
    ImGuiHarness ui;
    ui.frame(view);
    return lines(ui);
}

TEST(JsonViews, LeavesShowTheirText) {
    struct Case {
        json value;
        std::string text;
    };
    // Null and the empty string both show an em dash, while an empty array or object gives empty
    // leaf text.
    const Case cases[] = {
        {true, "true"},      {false, "false"},     {json(nullptr), "—"}, {"", "—"},
        {"plain", "plain"},  {10, "10"},           {1.5, "1.5"},         {-3, "-3"},
        {json::array(), ""}, {json::object(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::json_leaf_text(c.value), c.text) << c.value.dump();
}

TEST(JsonViews, TreeSortsKeysAndCompactsFromItsFifthLevel) {
    // Keys come out sorted, each as a "key:" line followed by its value's line.
    EXPECT_EQ(draw([] { kit::json_tree(json::parse(R"({"b": 1, "a": true})"), 0); }),
              (std::vector<std::string>{"a:", "true", "b:", "1"}));
    EXPECT_EQ(draw([] { kit::json_tree(json::array(), 0); }), std::vector<std::string>{"(empty)"});
    EXPECT_EQ(draw([] { kit::json_tree(json::object(), 0); }), std::vector<std::string>{"(empty)"});
    EXPECT_EQ(draw([] { kit::json_tree(json::parse(R"([1, "x", null])"), 0); }),
              (std::vector<std::string>{"1", "x", "—"}));
    // Five levels, the top one counted as the first: the fifth is one line.
    EXPECT_EQ(draw([] {
                  // The l5 member sits at the fifth level, so it is printed as compact JSON on one
                  // line instead of being expanded.
                  kit::json_tree(json::parse(R"({"l1": {"l2": {"l3": {"l4": {"l5": [1, 2]}}}}})"),
                                 0);
              }),
              (std::vector<std::string>{"l1:", "l2:", "l3:", "l4:", R"({"l5":[1,2]})"}));
    // A value that cannot be serialised shows an empty line.
    EXPECT_EQ(kit::compact_json(json("\xff")), "");
}

TEST(JsonViews, MetricsViewListsMembersInKeyOrder) {
    EXPECT_EQ(
        draw([] { kit::metrics_view(json::parse(R"({"b": 1, "a": true, "c": null, "d": "x"})")); }),
        (std::vector<std::string>{"a:", "true", "b:", "1", "c:", "—", "d:", "x"}));
    EXPECT_EQ(draw([] { kit::metrics_view(json::object()); }),
              std::vector<std::string>{"No metrics yet."});
    // An array where an object is expected gets a warning line, and its elements are still listed
    // after it.
    EXPECT_EQ(draw([] { kit::metrics_view(json::parse("[1, 2]")); }),
              (std::vector<std::string>{"Unexpected response shape", "1", "2"}));
}

}  // namespace
