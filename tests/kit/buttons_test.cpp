/*
 * Tests the kit's buttons through an ImGui harness that draws a page every frame from the callback
 * given to set_draw and feeds it simulated mouse and key input. Each test installs a draw
 * callback, runs frames, then checks click counters the callback bumps, what the harness reports
 * about items, or whether the tooltip window is active. Cases cover click counting, presses held
 * over frames, disabled buttons, delayed tooltips, minimum sizes from button_size and per-theme
 * colours from button_colors.
 */
#include <gtest/gtest.h>

#include "components/buttons.hpp"
#include "components/icons.hpp"
#include "components/theme.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::ButtonSize;
using kit::ButtonVariant;
using ordyn_testing::ImGuiHarness;

// ImGui keeps a tooltip window once it has been created, so finding it is not enough: only its
// Active flag tells whether a tooltip was drawn in the latest frame.
bool tooltip_showing() {
    ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

TEST(Buttons, AClickIsReportedExactlyOnce) {
    ImGuiHarness ui;
    int save = 0, other = 0, edit = 0;
    ui.set_draw([&] {
        if (kit::button("Save")) ++save;
        if (kit::button("Other", ButtonVariant::Outline, ButtonSize::Small)) ++other;
        if (kit::icon_button(kit::icons::kPencil, "Edit", ButtonVariant::Secondary)) ++edit;
    });
    // One frame lays the buttons out first, so that click can find the item it aims at.
    ui.frame();
    ASSERT_TRUE(ui.click("Save"));
    // Five further frames would show a button that reports the same click again on later frames;
    // the count must still be exactly one.
    ui.frames(5);
    EXPECT_EQ(save, 1);
    ASSERT_TRUE(ui.click("Edit"));
    ui.frames(2);
    EXPECT_EQ(edit, 1);
    // Other is never aimed at, so any count above zero means a click reached the wrong button.
    EXPECT_EQ(other, 0);
}

// A real press lasts several frames: the button must stay the one held
// until the release, or the click is lost.
TEST(Buttons, APressHeldOverSeveralFramesStillClicks) {
    ImGuiHarness ui;
    int save = 0, edit = 0;
    ui.set_draw([&] {
        if (kit::button("Save")) ++save;
        if (kit::icon_button(kit::icons::kPencil, "Edit", ButtonVariant::Secondary)) ++edit;
    });
    ui.frame();
    // Each button is held down for ten frames before release; the click counts only if that button
    // is still the one held when the mouse comes up.
    for (const char* label : {"Save", "Edit"}) {
        ASSERT_TRUE(ui.hover(label));
        ui.mouse_down();
        ui.frames(10);
        ui.mouse_up();
        ui.frames(2);
    }
    EXPECT_EQ(save, 1);
    EXPECT_EQ(edit, 1);
}

TEST(Buttons, DisabledButtonsIgnoreClicksAndShowNoHoverText) {
    ImGuiHarness ui;
    int clicks = 0;
    ui.set_draw([&] {
        // The false argument disables the button; the icon button takes the same flag as its fifth
        // argument.
        if (kit::button("Delete", ButtonVariant::Destructive, ButtonSize::Medium, false)) ++clicks;
        if (kit::icon_button(kit::icons::kTrash, "Trash", ButtonVariant::Destructive, false))
            ++clicks;
    });
    ui.frame();
    // The harness reads the item's enabled state, which must follow the flag passed to button.
    EXPECT_FALSE(ui.find("Delete")->enabled);
    ASSERT_TRUE(ui.click("Delete"));
    ASSERT_TRUE(ui.click("Trash"));
    ui.frames(60);  // resting on it a whole second
    EXPECT_EQ(clicks, 0);
    // Even after a full second of hovering, a disabled button shows no tooltip.
    EXPECT_FALSE(tooltip_showing());
}

// An icon's tooltip names it; a text button's only repeats its label, so
// it shows only where the label is cut (here by a narrow window's edge).
TEST(Buttons, HoverTextAppearsAfterAMomentWhereItSaysMoreThanTheButton) {
    ImGuiHarness ui;
    ui.set_draw([&] {
        kit::button("Refresh");
        kit::icon_button(kit::icons::kPlus, "Add", ButtonVariant::Primary);
        // The 90-pixel-wide child cuts off the long label drawn inside it.
        ImGui::BeginChild("narrow", ImVec2(90, 60));
        kit::button("Show all the runs");
        ImGui::EndChild();
    });
    ui.frame();
    const struct {
        const char* name;
        bool shows;
    } cases[] = {{"Refresh", false}, {"Add", true}, {"Show all the runs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parking the mouse off screen for a frame ends any hover from the previous case, so each
        // case starts its hover timer from zero.
        ui.move_mouse({-100, -100});
        ui.frame();
        ASSERT_TRUE(ui.hover(c.name));
        // No tooltip on the first hovered frame; 40 frames later it must show exactly where the
        // case expects it.
        EXPECT_FALSE(tooltip_showing());
        ui.frames(40);
        EXPECT_EQ(tooltip_showing(), c.shows);
    }
}

TEST(Buttons, SizesGrowFromTheirMinimum) {
    ImGuiHarness ui;
    struct Case {
        const char* label;
        ButtonSize size;
        float min_w, min_h;
    };
    // With an empty label the height must equal the size's minimum exactly; text may only make a
    // button larger than these values.
    const Case cases[] = {
        {"ok", ButtonSize::Small, 24, 28},
        {"", ButtonSize::Small, 24, 28},
        {"", ButtonSize::Medium, 32, 36},
        {"", ButtonSize::Large, 48, 44},
        {"A much longer label", ButtonSize::Medium, 120, 36},
    };
    ui.frame([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            const ImVec2 s = kit::button_size(c.label, c.size);
            EXPECT_GE(s.x, c.min_w);
            EXPECT_GE(s.y, c.min_h);
            if (c.label[0] == 0) {
                EXPECT_EQ(s.y, c.min_h);
            }
        }
        // For the same label a Large button is wider than a Small one, so width depends on size
        // and not only on the text.
        EXPECT_GT(kit::button_size("Hi", ButtonSize::Large).x,
                  kit::button_size("Hi", ButtonSize::Small).x);
    });
}

TEST(Buttons, ColoursFollowTheVariantAndTheTheme) {
    ImGuiHarness ui;
    struct Case {
        kit::ThemeMode theme;
        ButtonVariant variant;
        ImU32 fill, text, stroke;
    };
    // Ghost and Outline have a fully transparent fill, and the Light Ghost also has a transparent
    // stroke.
    const ImU32 clear = IM_COL32(0, 0, 0, 0), white = IM_COL32_WHITE;
    const Case cases[] = {
        {kit::ThemeMode::Dark, ButtonVariant::Primary, kit::rgb(0x5828d3), white,
         kit::rgb(0x5828d3)},
        {kit::ThemeMode::Dark, ButtonVariant::Gradient, kit::rgb(0x6432dc), white,
         kit::rgb(0x5828d3)},
        {kit::ThemeMode::Dark, ButtonVariant::Destructive, kit::rgb(0xb91c1c), white,
         kit::rgb(0xf87171)},
        {kit::ThemeMode::Dark, ButtonVariant::Success, kit::rgb(0x166534), white,
         kit::rgb(0x4ade80)},
        {kit::ThemeMode::Dark, ButtonVariant::Secondary, kit::rgb(0x1a1f2e), kit::rgb(0xededed),
         kit::rgb(0x4a5568)},
        {kit::ThemeMode::Retro, ButtonVariant::Secondary, kit::rgb(0x050505), kit::rgb(0x33ff33),
         kit::rgb(0x33ff33)},
        {kit::ThemeMode::Retro, ButtonVariant::Outline, clear, kit::rgb(0x33ff33),
         kit::rgb(0x33ff33)},
        {kit::ThemeMode::Light, ButtonVariant::Ghost, clear, kit::rgb(0x545d6b), clear},
        {kit::ThemeMode::Light, ButtonVariant::Outline, clear, kit::rgb(0x1c1c1c),
         kit::rgb(0xd2d7e1)},
    };
    for (const auto& c : cases) {
        // button_colors reads whichever theme is current, so each case applies its own theme
        // before asking.
        kit::apply_theme(c.theme);
        const auto colors = kit::button_colors(c.variant);
        EXPECT_EQ(colors.fill, c.fill);
        EXPECT_EQ(colors.text, c.text);
        EXPECT_EQ(colors.stroke, c.stroke);
    }
    // Puts the Dark theme back so the theme set by the last case does not carry into later tests
    // in the same process.
    kit::apply_theme(kit::ThemeMode::Dark);
}

}  // namespace
