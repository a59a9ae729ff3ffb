#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include <imgui.h>

#include "ui/layered_frame.hpp"

namespace {

using ordyn_gui::ui::PanelCachePolicy;
using ordyn_gui::ui::PixelRect;
using Step = PanelCachePolicy::Step;

// Panels that change are drawn straight; panels that stay are put into the
// texture once and laid from it until they change; the texture is filled
// again only for panels it does not hold.
TEST(LayeredFrame, PanelsAreCachedOnlyWhileTheyStay) {
    struct Case {
        const char* name;
        std::uint64_t panels;
        Step step;
    };
    const Case steps[] = {
        {"the first frame", 1, Step::Straight},
        {"the same panels, the background moved", 1, Step::FillAndLay},
        {"and again", 1, Step::Lay},
        {"and again", 1, Step::Lay},
        {"a key typed", 2, Step::Straight},
        {"another key typed", 3, Step::Straight},
        {"typing stopped", 3, Step::FillAndLay},
        {"still", 3, Step::Lay},
        {"the cursor blinks off", 4, Step::Straight},
        {"the background moves under it", 4, Step::FillAndLay},
        {"the cursor blinks on", 3, Step::Straight},
        {"the texture holds the other state", 3, Step::FillAndLay},
        {"still", 3, Step::Lay},
    };
    PanelCachePolicy policy;
    for (const Case& c : steps)
        EXPECT_EQ(policy.next(c.panels), c.step) << c.name;

    policy.forget();
    EXPECT_EQ(policy.next(3), Step::FillAndLay)
        << "a texture that could not be filled holds nothing";
}

// The rectangle redrawn for a shooting star covers its vertices (and only
// those added after the mark), a pixel more for the antialiased fringe, and
// stays inside the window; nothing drawn or all of it outside gives none.
TEST(LayeredFrame, ThePassingRectangleCoversWhatWasAddedAfterTheMark) {
    ImGui::CreateContext();
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(-1000, -1000), ImVec2(3000, 3000));
    list.PushTextureID(ImTextureID{});
    list.AddRectFilled(ImVec2(0, 0), ImVec2(960, 640), IM_COL32(0, 0, 0, 255));
    const int mark = list.VtxBuffer.Size;
    const ImVec4 window(0, 0, 960, 640);

    EXPECT_FALSE(ordyn_gui::ui::passing_rect(list, mark, window)) << "nothing after the mark";

    // Each line's rectangle must hold the line and its fringe (a pixel or
    // more around it), and take at most three pixels more on each side.
    struct Case {
        const char* name;
        ImVec2 a, b;
        bool shown;
    };
    const Case cases[] = {
        {"a short line inside", {100.5f, 200.5f}, {150.5f, 220.5f}, true},
        {"a line past the right edge", {900, 10}, {1100, 60}, true},
        {"a line past the top left corner", {-40, -30}, {20, 25}, true},
        {"a line wholly outside", {1200, 10}, {1300, 60}, false},
    };
    for (const Case& c : cases) {
        list.VtxBuffer.resize(mark);
        list._VtxWritePtr = list.VtxBuffer.Data + mark;
        list.AddLine(c.a, c.b, IM_COL32_WHITE, 1.0f);
        const auto got = ordyn_gui::ui::passing_rect(list, mark, window);
        ASSERT_EQ(got.has_value(), c.shown) << c.name;
        if (!got) continue;
        const ImVec2 lo(std::min(c.a.x, c.b.x), std::min(c.a.y, c.b.y));
        const ImVec2 hi(std::max(c.a.x, c.b.x), std::max(c.a.y, c.b.y));
        EXPECT_LE(got->x, std::max(lo.x - 1, window.x)) << c.name;
        EXPECT_LE(got->y, std::max(lo.y - 1, window.y)) << c.name;
        EXPECT_GE(got->z, std::min(hi.x + 1, window.z)) << c.name;
        EXPECT_GE(got->w, std::min(hi.y + 1, window.w)) << c.name;
        EXPECT_GE(got->x, std::max(lo.x - 3, window.x)) << c.name;
        EXPECT_GE(got->y, std::max(lo.y - 3, window.y)) << c.name;
        EXPECT_LE(got->z, std::min(hi.x + 3, window.z)) << c.name;
        EXPECT_LE(got->w, std::min(hi.y + 3, window.w)) << c.name;
    }
    ImGui::DestroyContext();
}

// A callback that copies pixels keeps to its command's clip rectangle, in
// the window's pixels counted from the bottom.
TEST(LayeredFrame, ClipRectanglesInWindowPixels) {
    struct Case {
        const char* name;
        ImVec4 clip;
        ImVec2 pos, size, scale;
        PixelRect want;
    };
    const Case cases[] = {
        {"the whole window", {0, 0, 960, 640}, {0, 0}, {960, 640}, {1, 1}, {0, 0, 960, 640}},
        {"a star's rectangle",
         {99, 199, 152, 222},
         {0, 0},
         {960, 640},
         {1, 1},
         {99, 418, 152, 441}},
        {"at twice the pixels", {10, 20, 30, 40}, {0, 0}, {100, 100}, {2, 2}, {20, 120, 60, 160}},
        {"a viewport not at zero",
         {110, 220, 130, 240},
         {100, 200},
         {100, 100},
         {1, 1},
         {10, 60, 30, 80}},
    };
    for (const Case& c : cases) {
        const PixelRect r = ordyn_gui::ui::clip_in_pixels(c.clip, c.pos, c.size, c.scale);
        EXPECT_EQ(r.x0, c.want.x0) << c.name;
        EXPECT_EQ(r.y0, c.want.y0) << c.name;
        EXPECT_EQ(r.x1, c.want.x1) << c.name;
        EXPECT_EQ(r.y1, c.want.y1) << c.name;
    }
}

}  // namespace
