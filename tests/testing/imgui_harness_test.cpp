/*
 * Exercises ImGuiHarness, which drives a toolkit context one frame at a time through an installed
 * draw callback. Items recorded with kit::record_last_item during a frame can then be found by id
 * or label. Clicks, keys, text and mouse moves are fed to the frames that follow. The tests check
 * that lookups see only the last frame, that time advances by the injected step, that each harness
 * owns its own context, and that one window can exceed 16-bit vertex indices.
 */
#include "imgui_harness.hpp"

#include <gtest/gtest.h>

#include <string>

#include "components/registry.hpp"

namespace {

using ordyn_testing::ImGuiHarness;
namespace kit = ordyn_gui::components;

TEST(ImGuiHarness, ClickFindsAnItemByIdAndReportsOneClick) {
    ImGuiHarness ui;
    int a = 0, b = 0;
    bool show_b = true;
    ui.set_draw([&] {
        if (ImGui::Button("Alpha")) ++a;
        kit::record_last_item("alpha_button", "Alpha");
        if (show_b) {
            if (ImGui::Button("Beta")) ++b;
            kit::record_last_item("beta_button", "Beta");
        }
    });
    ui.frame();
    ASSERT_TRUE(ui.find("alpha_button"));
    // find matches labels as well as ids, so the label "Beta" resolves to the item recorded as
    // beta_button.
    EXPECT_EQ(ui.find("Beta")->id, "beta_button");  // by label too

    EXPECT_TRUE(ui.click("beta_button"));
    // The click is delivered in the frames that follow; after three more frames b is exactly 1, so
    // the click is not repeated.
    ui.frames(3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    // The registry holds the last frame only.
    show_b = false;
    ui.frame();
    // show_b was false in the last frame, so beta_button was never recorded there, and both find
    // and click fail.
    EXPECT_FALSE(ui.find("beta_button"));
    EXPECT_FALSE(ui.click("beta_button"));
    EXPECT_FALSE(ui.find("no such item"));
}

TEST(ImGuiHarness, TimeAdvancesByTheInjectedStep) {
    ImGuiHarness ui;
    ui.set_delta_time(0.25f);
    ui.frames(8);
    // Eight frames of 0.25 s each give 8 × 0.25 = 2.0 s.
    EXPECT_NEAR(ui.time(), 2.0, 1e-6);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 0.25f);
    EXPECT_EQ(ui.frame_count(), 8);
}

TEST(ImGuiHarness, KeysAndTextReachTheToolkit) {
    ImGuiHarness ui;
    std::string buffer(64, '\0');
    int escapes = 0;
    ui.set_draw([&] {
        ImGui::InputText("##field", buffer.data(), buffer.size());
        kit::record_last_item("field");
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ++escapes;
    });
    ui.frame();
    ASSERT_TRUE(ui.click("field"));
    // The text holds a multibyte UTF-8 character and reaches the focused field only after the next
    // frame runs.
    ui.type_text("héllo");
    ui.frame();
    EXPECT_STREQ(buffer.c_str(), "héllo");

    ui.press_key(ImGuiKey_Backspace);
    // No frame is run explicitly here, so press_key must itself run the frames that apply the
    // backspace, which removes the whole last character.
    EXPECT_STREQ(buffer.c_str(), "héll");

    ui.press_key(ImGuiKey_Escape);
    ui.frames(2);
    // With repeat set to false, IsKeyPressed reports the press once, although two more frames
    // follow.
    EXPECT_EQ(escapes, 1);
}

TEST(ImGuiHarness, MouseHeldAcrossFramesIsOneClick) {
    ImGuiHarness ui;
    int clicks = 0, held_frames = 0;
    ui.set_draw([&] {
        if (ImGui::Button("Hold")) ++clicks;
        if (ImGui::IsItemActive()) ++held_frames;
        kit::record_last_item("hold");
    });
    ui.frame();
    auto r = ui.rect("hold");
    ASSERT_TRUE(r);
    ui.move_mouse(r->GetCenter());
    ui.mouse_down();
    ui.frames(5);
    // A button held for five frames has not clicked yet; the click comes only on the release
    // frame.
    EXPECT_EQ(clicks, 0);
    ui.mouse_up();
    ui.frame();
    EXPECT_EQ(clicks, 1);
    // IsItemActive counted the five held frames but not the release frame.
    EXPECT_EQ(held_frames, 5);
}

TEST(ImGuiHarness, EachHarnessHasItsOwnContext) {
    ImGuiHarness first;
    first.frame();
    {
        ImGuiHarness second;
        second.frames(3);
        EXPECT_NE(first.context(), second.context());
        EXPECT_EQ(second.frame_count(), 3);
    }
    first.frame();
    // The three frames of the second harness do not count toward the first, so first reaches 2.
    EXPECT_EQ(first.frame_count(), 2);
}

// As with the GL backend, one window may hold more than 16-bit indices reach.
TEST(ImGuiHarness, AWindowMayHoldMoreThan65536Vertices) {
    // The 4000 × 4000 display gives the text room. 300 lines of 600 characters push the draw data
    // past 1 << 16 = 65536 vertices, more than 16-bit indices can address.
    ImGuiHarness ui(ImGuiHarness::Options{.display_size = {4000, 4000}});
    const std::string line(600, 'x');
    ui.frame([&] {
        for (int i = 0; i < 300; ++i)
            ImGui::TextUnformatted(line.c_str());
    });
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->TotalVtxCount, 1 << 16);
}

}  // namespace
