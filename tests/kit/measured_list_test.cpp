// A long list of rows of different heights: a frame draws the rows in view,
// the list is as tall as all its rows, and rows added or grown above the
// view leave the rows the reader sees where they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui_internal.h>

#include "components/measured_list.hpp"
#include "components/registry.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;

class MeasuredListUi : public ::testing::Test {
  protected:
    MeasuredListUi() {
        for (std::uint64_t k = 1; k <= 1000; ++k)
            keys.push_back(k * 10);
        ui.set_draw([this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 600});
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            list.sync(keys, [](std::size_t) { return 30.0f; });
            list.keep_anchor();
            drawn.clear();
            list.draw([this](std::size_t i) {
                drawn.push_back(keys[i]);
                ImGui::Dummy(ImVec2(100, height_of(keys[i])));
                kit::record_last_item("row/" + std::to_string(keys[i]));
            });
            scroll_max = ImGui::GetScrollMaxY();
            ImGui::End();
        });
    }
    // Heights from 20 to 110 points, none of them the estimate.
    static float height_of(std::uint64_t key) { return 20.0f + static_cast<float>(key % 100); }
    void scroll_to(float y) {
        ImGui::SetCurrentContext(ui.context());
        ImGui::SetScrollY(ImGui::FindWindowByName("page"), y);
    }

    ImGuiHarness ui{ImGuiHarness::Options{.root_window = false}};
    kit::MeasuredList list;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> drawn;
    float scroll_max = 0;
};

TEST_F(MeasuredListUi, DrawsTheRowsInViewAndReachesEveryRow) {
    ui.frames(2);
    EXPECT_EQ(drawn.front(), 10u);
    EXPECT_LT(drawn.size(), 40u);
    // Scrolling to the end, the last row is drawn, and once the rows there
    // are measured the list's height is theirs.
    for (int i = 0; i < 4; ++i) {
        scroll_to(scroll_max);
        ui.frames(2);
    }
    EXPECT_EQ(drawn.back(), 10000u);
    EXPECT_LT(drawn.size(), 40u);
    const auto last = ui.rect("row/10000");
    ASSERT_TRUE(last.has_value());
    EXPECT_LE(last->Max.y, 600.0f);
}

TEST_F(MeasuredListUi, RowsAddedOrGrownAboveTheViewLeaveItInPlace) {
    ui.frames(2);
    scroll_to(8000);
    ui.frames(3);
    ASSERT_GE(drawn.size(), 2u);
    const std::uint64_t seen = drawn[1];
    const float top = ui.rect("row/" + std::to_string(seen))->Min.y;
    struct Case {
        const char* what;
        std::vector<std::uint64_t> new_keys;
    };
    std::vector<std::uint64_t> inserted = keys;
    inserted.insert(inserted.begin() + 5, {3, 7, 11, 13, 17});
    std::vector<std::uint64_t> removed(keys.begin() + 20, keys.end());
    for (const Case& c : {Case{"inserted", inserted}, Case{"removed", removed}}) {
        keys = c.new_keys;
        ui.frames(2);
        const auto now = ui.rect("row/" + std::to_string(seen));
        ASSERT_TRUE(now.has_value()) << c.what;
        EXPECT_NEAR(now->Min.y, top, 1.0f) << c.what;
    }
}

// A child window out of sight (so is the transcript's in its first frame,
// while the panels around it find their sizes) shows nothing: the rows are
// neither drawn nor measured as empty then, so a long list opened in one
// lays out only what the next frame shows, at its real heights.
TEST(MeasuredList, AWindowThatShowsNothingLeavesTheRowsAsTheyWere) {
    ImGuiHarness ui{ImGuiHarness::Options{.root_window = false}};
    kit::MeasuredList list;
    const std::vector<std::uint64_t> keys{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<std::size_t> drawn;
    float height = 0;
    float child_top = 700;  // below the page's bottom
    ui.set_draw([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 600});
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorPosY(child_top);
        ImGui::BeginChild("rows", ImVec2(0, 500));
        list.sync(keys, [](std::size_t) { return 30.0f; });
        list.keep_anchor();
        drawn.clear();
        list.draw([&](std::size_t i) {
            drawn.push_back(i);
            ImGui::Dummy(ImVec2(100, 50));
        });
        height = list.height();
        ImGui::EndChild();
        ImGui::End();
    });
    ui.frame();
    EXPECT_TRUE(drawn.empty());
    EXPECT_FLOAT_EQ(height, 300.0f);
    child_top = 0;
    ui.frames(2);
    EXPECT_EQ(drawn.size(), keys.size());
    EXPECT_FLOAT_EQ(height, 10 * (50.0f + ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace
