#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "components/alerts.hpp"
#include "components/theme.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::AlertKind;
using kit::ThemeMode;

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

std::string rgb_text(ImU32 c) {
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", static_cast<unsigned>(c & 0xff),
                  static_cast<unsigned>((c >> 8) & 0xff), static_cast<unsigned>((c >> 16) & 0xff));
    return out;
}

// The colours of the glyphs drawn inside `r` in the last frame.
std::set<ImU32> glyph_colors_in(const ImRect& r) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::set<ImU32> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (v.uv.x == white.x && v.uv.y == white.y) continue;
            if (r.Contains(v.pos)) out.insert(v.col);
        }
    }
    return out;
}

// The alert colours are made for dark pages; on the Light theme's pale
// pages a title in them (the session-expired notice on the sign-in screen)
// read at about 1.6:1. White is the lightest page an alert lies on.
TEST(Alerts, TitlesReadOnTheLightThemesPages) {
    const struct {
        AlertKind kind;
        const char* title;
    } cases[] = {{AlertKind::Info, "Info title"},
                 {AlertKind::Success, "Success title"},
                 {AlertKind::Warning, "Warning title"},
                 {AlertKind::Error, "Error title"}};
    ordyn_testing::ImGuiHarness ui;
    kit::apply_theme(ThemeMode::Light);
    ui.set_draw([&] {
        for (const auto& c : cases)
            kit::alert({c.title, "what happened, in words", c.kind});
    });
    ui.frames(3);
    for (const auto& c : cases) {
        const auto& items = ui.all_items();
        const auto title = std::find_if(items.begin(), items.end(), [&](const auto& item) {
            return item.id == std::string("text:") + c.title;
        });
        ASSERT_NE(title, items.end()) << c.title;
        const std::set<ImU32> colors = glyph_colors_in(ImRect(title->min, title->max));
        ASSERT_FALSE(colors.empty()) << c.title;
        for (ImU32 color : colors) {
            EXPECT_GE(kit::contrast_ratio(color, kWhite), 4.5)
                << c.title << " drawn in " << rgb_text(color);
        }
    }
    kit::apply_theme(ThemeMode::Dark);
}

}  // namespace
