// The toolkit's widgets as the screens draw them: the text each shows
// reaches the glyph fallback, so a letter the fonts lack is drawn from the
// frame after the one that first shows it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "components/buttons.hpp"
#include "components/glyph_fallback.hpp"
#include "components/toolkit_widgets.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;

// Letters no baked font has.
const std::string kUnseen = "Жёлтый 漢字";

class ToolkitWidgets : public ::testing::Test {
  protected:
    ToolkitWidgets() {
        kit::set_glyph_clock([this] { return clock_; });
        EXPECT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
    }
    ~ToolkitWidgets() override { kit::set_glyph_clock(nullptr); }
    std::chrono::steady_clock::time_point clock_{};
};

TEST_F(ToolkitWidgets, WhatEachShowsIsDrawnFromTheNextFrame) {
    const std::string label = kUnseen + "##w";
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"combo preview",
         [&] {
             if (kit::im::begin_combo("##combo", kUnseen.c_str())) ImGui::EndCombo();
         }},
        {"tree node label",
         [&] {
             if (kit::im::tree_node_ex(label.c_str())) ImGui::TreePop();
         }},
        {"tree node text under an id",
         [&] {
             if (kit::im::tree_node_ex("node", 0, kUnseen)) ImGui::TreePop();
         }},
        {"checkbox label",
         [&] {
             bool on = false;
             kit::im::checkbox(label.c_str(), &on);
         }},
        {"radio button label", [&] { kit::im::radio_button(label.c_str(), true); }},
        {"toolkit button", [&] { kit::im::button(label.c_str()); }},
        {"kit button", [&] { kit::button(label.c_str()); }},
        {"selectable", [&] { kit::im::selectable(label.c_str()); }},
        {"tooltip", [&] { kit::im::set_tooltip(kUnseen); }},
        {"window title",
         [&] {
             ImGui::SetNextWindowPos(ImVec2(100, 100));
             ImGui::SetNextWindowSize(ImVec2(300, 200));
             kit::im::begin(label.c_str());
             ImGui::End();
         }},
        {"a value in a field not typed in",
         [&] {
             std::string value = kUnseen;
             kit::im::input_text("##field", &value);
         }},
        {"a read-only text box",
         [&] {
             std::string value = "{\n  \"name\": \"" + kUnseen + "\"\n}";
             kit::im::input_text_multiline("##box", &value, ImVec2(300, 80),
                                           ImGuiInputTextFlags_ReadOnly);
         }},
        {"a field's hint",
         [&] {
             std::string value;
             kit::im::input_text_with_hint("##hinted", kUnseen.c_str(), &value);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ordyn_testing::ImGuiHarness ui{ordyn_testing::ImGuiHarness::Options{.own_fonts = true}};
        ui.set_draw(c.draw);
        // The frame that first shows the text may draw the replacement
        // glyph (a tooltip and a new window show from their second frame).
        ui.frames(2);
        EXPECT_EQ(ui.replacement_glyphs(), 0);
        EXPECT_EQ(kit::glyph_fallback_stats().added, 8u);  // Жёлтый 漢字
    }
}

TEST_F(ToolkitWidgets, AFieldsNewValueIsReadAndAPasswordNever) {
    ordyn_testing::ImGuiHarness ui{ordyn_testing::ImGuiHarness::Options{.own_fonts = true}};
    std::string secret = "пароль";
    std::string value = "Жёлтый";
    ui.set_draw([&] {
        kit::im::input_text("##secret", &secret, ImGuiInputTextFlags_Password);
        kit::im::input_text("##value", &value);
    });
    ui.frames(3);
    // The value's six letters, none of the password's.
    EXPECT_EQ(kit::glyph_fallback_stats().added, 6u);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x043F), nullptr);  // п
    // A value filled in later is read when it first shows.
    value = "Жёлтый жук";
    clock_ += kit::kMinRebuildGap;
    ui.frames(2);
    EXPECT_EQ(kit::glyph_fallback_stats().added, 9u);  // ж, у, к
    EXPECT_EQ(ui.replacement_glyphs(), 0);
}

}  // namespace
