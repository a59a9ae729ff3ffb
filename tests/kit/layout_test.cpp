/*
 * Drives the layout helpers through the ImGui harness and checks the rectangles they produce. The
 * helpers covered are framed blocks with margins and three width modes, rows filled from both
 * edges or wrapped, linear animation values, the queue of clicked hyperlinks, edge and central
 * panels, text taken literally, and very long wrapped text. box() places a fixed-size dummy and
 * records its rectangle under an id, so each test reads positions back through ui.rect. Several
 * tests run more than one frame before measuring.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;

// record_last_item must come straight after the Dummy, so the id labels the dummy's rectangle and
// not some other item's.
void box(const char* id, float w, float h) {
    ImGui::Dummy(ImVec2(w, h));
    kit::record_last_item(id);
}

TEST(Layout, FramesWrapTheirContentInsideTheMargins) {
    ImGuiHarness ui(ImGuiHarness::Options{.root_window = false});
    ImRect fit, fill, exact;
    ui.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 600});
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        // The checks below read the margin as left 16, right 8, top 12 and bottom 4. The fit frame
        // around a 50×20 box is therefore 74 wide and 36 high.
        const kit::FrameStyle style{.fill = IM_COL32(1, 2, 3, 255), .margin = {16, 8, 12, 4}};
        fit = kit::framed(style, kit::FrameWidth::fit(), [] { box("a", 50, 20); });
        fill = kit::framed(style, kit::FrameWidth::fill(), [] {
            box("b", 10, 10);
            // The available width inside is the frame's.
            box("c", ImGui::GetContentRegionAvail().x, 10);
        });
        // An exact width of 146 applies to the content, so the frame measures 146 + 16 + 8 = 170.
        exact = kit::framed(style, kit::FrameWidth::exact(146), [] { box("d", 10, 10); });
        ImGui::End();
    });
    // A fill frame spans the window's content region, from the padding on the left to 400 minus
    // the padding on the right.
    const float left = ImGui::GetStyle().WindowPadding.x;
    EXPECT_FLOAT_EQ(fit.GetWidth(), 50 + 16 + 8);
    EXPECT_FLOAT_EQ(fit.GetHeight(), 20 + 12 + 4);
    EXPECT_FLOAT_EQ(ui.rect("a")->Min.x, fit.Min.x + 16);
    EXPECT_FLOAT_EQ(ui.rect("a")->Min.y, fit.Min.y + 12);
    EXPECT_FLOAT_EQ(fill.Min.x, left);
    EXPECT_FLOAT_EQ(fill.Max.x, 400 - left);
    EXPECT_FLOAT_EQ(ui.rect("c")->Max.x, fill.Max.x - 8);
    EXPECT_FLOAT_EQ(exact.GetWidth(), 146 + 16 + 8);
    // Frames stack like any item.
    EXPECT_GT(fill.Min.y, fit.Max.y);
    EXPECT_GT(exact.Min.y, fill.Max.y);
}

TEST(Layout, RowsPlaceItemsFromBothEdgesAndWrap) {
    ImGuiHarness ui(ImGuiHarness::Options{.root_window = false});
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({300, 400});
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            // item() places boxes from the left and item_right() from the right edge inward; the
            // checks show an 8-pixel gap between neighbours on each side.
            kit::Row row("row");
            row.item([] { box("left1", 40, 10); });
            row.item([] { box("left2", 40, 30); });
            row.item_right([] { box("right1", 50, 20); });
            row.item_right([] { box("right2", 30, 20); });
        }
        {
            kit::Row wrap("wrap", kit::RowOptions{.spacing = 10, .wrap = true});
            for (int i = 0; i < 5; ++i) {
                wrap.item([i] { box(("w" + std::to_string(i)).c_str(), 100, 20); });
            }
        }
        box("below", 10, 10);
        ImGui::End();
    };
    ui.set_draw(draw);
    ui.frames(3);
    const float pad = ImGui::GetStyle().WindowPadding.x, right = 300 - pad;
    const auto l1 = *ui.rect("left1"), l2 = *ui.rect("left2");
    const auto r1 = *ui.rect("right1"), r2 = *ui.rect("right2");
    EXPECT_FLOAT_EQ(l1.Min.x, pad);
    EXPECT_FLOAT_EQ(l2.Min.x, l1.Max.x + 8);
    EXPECT_FLOAT_EQ(r1.Max.x, right);
    EXPECT_FLOAT_EQ(r2.Max.x, r1.Min.x - 8);
    // Vertically centred on the tallest item.
    EXPECT_FLOAT_EQ(l1.Min.y, l2.Min.y + 10);
    EXPECT_FLOAT_EQ(r1.Min.y, l2.Min.y + 5);

    const auto w0 = *ui.rect("w0"), w1 = *ui.rect("w1"), w2 = *ui.rect("w2");
    EXPECT_GE(w0.Min.y, l2.Max.y);
    EXPECT_FLOAT_EQ(w1.Min.x, w0.Max.x + 10);
    EXPECT_FLOAT_EQ(w1.Min.y, w0.Min.y);
    EXPECT_FLOAT_EQ(w2.Min.x, pad);  // no room left: a new line
    EXPECT_FLOAT_EQ(w2.Min.y, w0.Max.y + 3);
    EXPECT_GT(ui.rect("below")->Min.y, ui.rect("w4")->Max.y);
}

TEST(Layout, AnimatedValuesMoveLinearlyOverTheirTime) {
    ImGuiHarness ui;
    // With 0.05 s per frame and a 0.2 s duration, each frame moves the value by 0.25. So one frame
    // reaches 0.25, three reach 0.75, and any further frames stay clamped at 1.0.
    ui.set_delta_time(0.05f);
    bool on = false;
    float v = -1;
    ui.set_draw([&] { v = kit::animate_bool("fade", on, 0.2f); });
    ui.frame();
    EXPECT_EQ(v, 0.0f);  // starts at its target
    on = true;
    ui.frame();
    EXPECT_NEAR(v, 0.25f, 1e-4);
    ui.frames(2);
    EXPECT_NEAR(v, 0.75f, 1e-4);
    ui.frames(5);
    EXPECT_EQ(v, 1.0f);
    on = false;
    ui.frame();
    EXPECT_NEAR(v, 0.75f, 1e-4);
    EXPECT_NEAR(kit::animation_value("fade"), 0.75f, 1e-4);
    // Another context keeps its own values.
    ImGuiHarness other;
    // Animation values are kept per ImGui context, so a new harness reads 0 for the same id.
    other.frame([] { EXPECT_EQ(kit::animation_value("fade"), 0.0f); });
}

TEST(Layout, LinksAreQueuedForTheApplicationOldestFirst) {
    ImGuiHarness ui;
    ui.set_draw([&] {
        kit::hyperlink("Docs", "https://example.com/docs");
        // The last argument is the id the test clicks, in place of the long visible label.
        kit::hyperlink("Open verification page", "https://auth.example/activate?x=1", 11, 0,
                       "verify");
    });
    ui.frame();
    // Drawing a link queues nothing; only clicks do, one entry each, duplicates included.
    EXPECT_EQ(kit::pending_links(), 0u);
    ui.click("Docs");
    ui.click("verify");
    ui.click("Docs");
    EXPECT_EQ(kit::pending_links(), 3u);
    EXPECT_EQ(kit::take_link(), "https://example.com/docs");
    EXPECT_EQ(kit::take_link(), "https://auth.example/activate?x=1");
    EXPECT_EQ(kit::take_link(), "https://example.com/docs");
    // Once the three entries are taken in click order, the empty queue answers nullopt.
    EXPECT_EQ(kit::take_link(), std::nullopt);
}

TEST(Layout, PanelsTakeTheEdgesAndTheCentreTheRest) {
    ImGuiHarness ui(ImGuiHarness::Options{.display_size = {1000, 600}, .root_window = false});
    ImRect central;
    ui.set_draw([&] {
        const kit::FrameStyle frame{.fill = IM_COL32(9, 9, 9, 255), .margin = {16, 16, 12, 12}};
        kit::begin_panel("top", {.side = kit::PanelSide::Top, .min_size = 20, .frame = frame});
        box("top_content", 10, 30);
        kit::end_panel();
        kit::begin_panel("side", {.side = kit::PanelSide::Right,
                                  .default_size = 300,
                                  .min_size = 96,
                                  .resizable = true,
                                  .frame = frame});
        box("side_content", 10, 10);
        kit::end_panel();
        kit::begin_central_panel("centre", frame);
        central = ImRect(ImGui::GetWindowPos(),
                         ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
        kit::end_panel();
    });
    ui.frames(3);
    // The top panel fits its content: 30 + 12 + 12.
    EXPECT_FLOAT_EQ(central.Min.y, 54);
    // The right panel's default 300 leaves the centre ending at 1000 − 300 = 700, and its content
    // starts after the 16-pixel left margin, at 716.
    EXPECT_FLOAT_EQ(central.Max.x, 700);
    EXPECT_FLOAT_EQ(central.Max.y, 600);
    EXPECT_FLOAT_EQ(ui.rect("side_content")->Min.x, 716);

    // Dragging the side panel's inner edge 100 px left widens it.
    const auto grip = *ui.rect("side/resize");
    // Hover, press, drag and release each get a frame of their own, so the grip sees the press
    // before the mouse moves.
    ui.move_mouse(grip.GetCenter());
    ui.frame();
    ui.mouse_down();
    ui.frame();
    ui.move_mouse({grip.GetCenter().x - 100, grip.GetCenter().y});
    ui.frame();
    ui.mouse_up();
    ui.frames(2);
    // Dragging 100 pixels left widens the panel from 300 to about 400, pulling the centre's right
    // edge from 700 to about 600.
    EXPECT_NEAR(central.Max.x, 600, 3);
}

TEST(Layout, TextIsDataNotAFormat) {
    ImGuiHarness ui;
    ImVec2 a, b;
    ui.frame([&] {
        // The percent sequences are drawn as literal characters, so the drawn item's width equals
        // text_size of the same string.
        kit::text("100% %s %n");
        a = ImGui::GetItemRectSize();
        b = kit::text_size("100% %s %n");
    });
    EXPECT_FLOAT_EQ(a.x, b.x);
    // visible_label drops a "##" and everything after it, and leaves a label without one
    // unchanged.
    EXPECT_EQ(kit::visible_label("Save##toolbar"), "Save");
    EXPECT_EQ(kit::visible_label("Save"), "Save");
}

// Wrapped text from outside may be of any length: drawing it, scrolled
// anywhere, must not overflow a draw list's 16-bit indices (the toolkit
// asserts), and it still takes the height of all its lines.
TEST(Layout, LongWrappedTextDrawsAtAnyScroll) {
    // Each input is at least 100000 bytes: one unbroken run, space-separated words,
    // newline-separated lines, and repeated multibyte characters.
    std::string words;
    while (words.size() < 100000)
        words += "word ";
    std::string lines;
    while (lines.size() < 100000)
        lines += "a line\n";
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"unbroken", std::string(100000, 'W')},
        {"words", words},
        {"lines", lines},
        {"multibyte",
         [] {
             std::string s;
             while (s.size() < 100000)
                 s += "\xd7\xa9\xe2\x82\xac";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImGuiHarness ui(ImGuiHarness::Options{.display_size = {400, 300}, .root_window = false});
        float height = 0;
        float scroll = 0;
        ui.set_draw([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("long_text");
            kit::text_wrapped(c.text);
            height = ImGui::GetCursorPosY();
            // scroll is a fraction of the largest scroll, and each position gets two frames,
            // because the first one sets the scroll from the previous frame's maximum.
            ImGui::SetScrollY(ImGui::GetScrollMaxY() * scroll);
            ImGui::End();
        });
        for (const float at : {0.0f, 0.5f, 1.0f}) {
            scroll = at;
            ui.frames(2);
        }
        // The cursor after the text shows the full wrapped height, not just the part in view.
        EXPECT_GT(height, 1000.0f);
    }
}

}  // namespace
