#include <gtest/gtest.h>

#include <string>

#include "components/color.hpp"
#include "components/theme.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::Rgba;
using kit::ThemeMode;

std::string hex(ImU32 c) {
    const Rgba v = kit::unpack(c);
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x/%d", v.r, v.g, v.b, v.a);
    return buf;
}

struct RoleCase {
    const char* role;
    ImU32 (*get)(const kit::Palette&);
    const char* dark;
    const char* light;
    const char* retro;
};

// Straight-alpha values of every role in each theme.
const RoleCase kRoles[] = {
    {"panel", [](const kit::Palette& p) { return p.panel; }, "#1a1f2e/255", "#f0f2f8/255",
     "#050505/255"},
    {"text", [](const kit::Palette& p) { return p.text; }, "#ededed/255", "#1c1c1c/255",
     "#33ff33/255"},
    {"text_dim", [](const kit::Palette& p) { return p.text_dim; }, "#646e82/255", "#8c96a5/255",
     "#00b400/255"},
    {"outline", [](const kit::Palette& p) { return p.outline; }, "#4a5568/255", "#d2d7e1/255",
     "#33ff33/255"},
    {"text_muted", [](const kit::Palette& p) { return p.text_muted; }, "#a3aab8/255", "#646e7d/255",
     "#33ff33/179"},
    {"surface", [](const kit::Palette& p) { return p.surface; }, "#1a1f2e/255", "#ffffff/255",
     "#050505/255"},
    {"outline_stroke", [](const kit::Palette& p) { return p.outline_stroke.color; }, "#4a5568/255",
     "#d2d7e1/255", "#33ff33/255"},
};

TEST(Palette, EveryRoleHasItsStraightAlphaValueInEachTheme) {
    for (const auto& c : kRoles) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(hex(c.get(kit::palette_for(ThemeMode::Dark))), c.dark);
        EXPECT_EQ(hex(c.get(kit::palette_for(ThemeMode::Light))), c.light);
        EXPECT_EQ(hex(c.get(kit::palette_for(ThemeMode::Retro))), c.retro);
    }
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Retro}) {
        EXPECT_EQ(kit::palette_for(m).outline_stroke.width, 1.0f);
    }
}

TEST(Palette, RetroMutedTextKeepsItsPremultipliedLook) {
    const ImU32 muted = kit::palette_for(ThemeMode::Retro).text_muted;
    EXPECT_EQ(kit::to_premultiplied(muted), (Rgba{36, 179, 36, 179}));
    // Blended over black, as Dear ImGui blends straight alpha: #24b324.
    const Rgba s = kit::unpack(muted);
    EXPECT_EQ(kit::channel(s.r * s.a / 255.0), 0x24);
    EXPECT_EQ(kit::channel(s.g * s.a / 255.0), 0xb3);
}

TEST(Palette, PremultipliedFiguresConvertOnceToStraightAlpha) {
    struct Case {
        const char* what;
        ImU32 straight;
        Rgba premultiplied;
    };
    const Case cases[] = {
        {"info border at 60 %", kit::faded(kit::COLOR_INFO, 0.6), {58, 99, 150, 153}},
        {"success tint at 12 %", kit::from_premultiplied(9, 27, 15, 31), {9, 27, 15, 31}},
        {"success border at 40 %", kit::from_premultiplied(30, 89, 51, 102), {30, 89, 51, 102}},
        {"fully transparent", kit::from_premultiplied(0, 0, 0, 0), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kit::to_premultiplied(c.straight), c.premultiplied);
    }
    // An opaque colour is its own premultiplied form.
    EXPECT_EQ(kit::from_premultiplied(0xc0, 0x84, 0xfc, 255), kit::rgb(0xc084fc));
}

TEST(Palette, FixedColoursAndBackdropsPerTheme) {
    EXPECT_EQ(hex(kit::COLOR_SUCCESS), "#4ade80/255");
    EXPECT_EQ(hex(kit::COLOR_WARNING), "#fbbf24/255");
    EXPECT_EQ(hex(kit::COLOR_ERROR), "#f87171/255");
    EXPECT_EQ(hex(kit::COLOR_INFO), "#60a5fa/255");
    EXPECT_EQ(hex(kit::COLOR_ACCENT), "#c084fc/255");
    EXPECT_EQ(hex(kit::COLOR_PRIMARY), "#5828d3/255");
    EXPECT_EQ(hex(kit::backdrop_color_for(ThemeMode::Dark)), "#0a0a0a/210");
    EXPECT_EQ(hex(kit::backdrop_color_for(ThemeMode::Light)), "#f8f9fd/180");
    EXPECT_EQ(hex(kit::backdrop_color_for(ThemeMode::Retro)), "#000000/190");
}

TEST(Palette, ApplyThemeSwitchesTheCurrentThemeAndTheToolkitStyle) {
    ordyn_testing::ImGuiHarness ui;
    struct Case {
        ThemeMode mode;
        const char* window_bg;
        const char* selection;
        const char* text;
        const char* link;
    };
    const Case cases[] = {
        {ThemeMode::Light, "#ffffff/190", "#e6dcfa/255", "#1c1c1c/255", "#5828d3/255"},
        {ThemeMode::Retro, "#000000/200", "#005000/255", "#33ff33/255", "#00ffff/255"},
        {ThemeMode::Dark, "#0a0a0a/220", "#322350/255", "#ededed/255", "#c084fc/255"},
    };
    for (const auto& c : cases) {
        kit::apply_theme(c.mode);
        EXPECT_EQ(kit::current_theme(), c.mode);
        const ImGuiStyle& s = ImGui::GetStyle();
        auto col = [&](ImGuiCol i) { return hex(ImGui::ColorConvertFloat4ToU32(s.Colors[i])); };
        EXPECT_EQ(col(ImGuiCol_WindowBg), c.window_bg);
        EXPECT_EQ(col(ImGuiCol_Header), c.selection);
        EXPECT_EQ(col(ImGuiCol_Text), c.text);
        EXPECT_EQ(hex(kit::link_color()), c.link);
        EXPECT_EQ(&kit::palette(), &kit::palette_for(c.mode));
        EXPECT_EQ(s.FrameRounding, 12.0f);
        EXPECT_EQ(s.WindowRounding, 6.0f);
    }
}

TEST(Palette, ThemeNamesAreExact) {
    EXPECT_EQ(kit::parse_theme_name("Retro"), ThemeMode::Retro);
    EXPECT_EQ(kit::parse_theme_name("retro"), std::nullopt);
    EXPECT_EQ(kit::parse_theme_name(" Dark"), std::nullopt);
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Retro}) {
        EXPECT_EQ(kit::parse_theme_name(kit::theme_name(m)), m);
    }
}

}  // namespace
