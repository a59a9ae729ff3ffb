/*
 * Tests layout_faults, which flags overlapping items and items their window cannot show. Each case
 * records hand-placed boxes into a fixed 300 × 200 window and states whether the check should find
 * any fault. On a mismatch, the message lists every fault found, together with its window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/layout.hpp"
#include "components/registry.hpp"
#include "imgui_harness.hpp"
#include "layout_check.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::ItemKind;

// Draws `items` as recorded boxes into a 300 x 200 window (id, min, max,
// kind) and returns what the check finds.
struct Box {
    const char* id;
    ImVec2 min, max;
    // Boxes default to plain widgets; the Text, Container and Overlay kinds change which overlaps
    // count as faults.
    ItemKind kind = ItemKind::Widget;
};

// Draws the window twice with the same callback, then checks all_items. A content_h above zero
// adds a dummy of that height, so the window can scroll to items below its bottom edge.
std::vector<ordyn_testing::LayoutFault> check(const std::vector<Box>& boxes, float content_h = 0) {
    ordyn_testing::ImGuiHarness ui(ordyn_testing::ImGuiHarness::Options{.root_window = false});
    std::vector<ordyn_testing::LayoutFault> faults;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({300, 200});
        ImGui::Begin(
            "page", nullptr,
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        // The 10-pixel-wide dummy only sets the content height; it is not itself a recorded box.
        if (content_h > 0) ImGui::Dummy(ImVec2(10, content_h));
        for (const Box& b : boxes)
            kit::record_item(b.id, {}, b.min, b.max, true, b.kind);
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame(draw);
    return ordyn_testing::layout_faults(ui.all_items());
}

TEST(LayoutCheck, FindsOverlapsAndUnreachableItems) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        float content_h;
        bool fault;
    };
    // Example cases: a at 51 against b at 50 overlaps by 1 px and passes, while 80 against 50 (30
    // px) is flagged. A container may hold a widget and an overlay may cover anything, but text
    // over a button or over other text is flagged. An x of 340 is past the width of 300. A y of
    // 210–230 is past the height of 200 unless content_h 400 makes it reachable by scrolling.
    const Case cases[] = {
        {"side by side", {{"a", {10, 10}, {50, 30}}, {"b", {50, 10}, {90, 30}}}, 0, false},
        {"one pixel of overlap is rounding",
         {{"a", {10, 10}, {51, 30}}, {"b", {50, 10}, {90, 30}}},
         0,
         false},
        {"a button over a field", {{"a", {10, 10}, {80, 30}}, {"b", {50, 10}, {90, 30}}}, 0, true},
        {"text over a button",
         {{"text:Title", {10, 10}, {120, 24}, ItemKind::Text}, {"b", {100, 10}, {140, 30}}},
         0,
         true},
        {"a badge placed on a card",
         {{"card", {10, 10}, {200, 100}, ItemKind::Container}, {"badge", {20, 20}, {60, 30}}},
         0,
         false},
        {"text over text, one within the other",
         {{"text:Long title", {10, 10}, {120, 24}, ItemKind::Text},
          {"text:12", {100, 10}, {110, 24}, ItemKind::Text}},
         0,
         true},
        {"a toast over anything",
         {{"a", {10, 10}, {80, 30}}, {"toast", {0, 0}, {300, 60}, ItemKind::Overlay}},
         0,
         false},
        {"past the right edge", {{"a", {250, 10}, {340, 30}}}, 0, true},
        {"below a window that cannot scroll that far", {{"a", {10, 210}, {80, 230}}}, 0, true},
        {"below, within the scroll range", {{"a", {10, 210}, {80, 230}}}, 400, false},
    };
    for (const Case& c : cases) {
        const auto faults = check(c.boxes, c.content_h);
        std::string text;
        for (const auto& f : faults)
            text += f.window + ": " + f.text + "\n";
        // Only whether any fault was found is compared, not how many or which.
        EXPECT_EQ(!faults.empty(), c.fault) << c.name << "\n" << text;
    }
}

}  // namespace
