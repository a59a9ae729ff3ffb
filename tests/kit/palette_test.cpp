#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/buttons.hpp"
#include "components/chat/markdown_colors.hpp"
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
    {"text_dim", [](const kit::Palette& p) { return p.text_dim; }, "#646e82/255", "#5f6a7a/255",
     "#00b400/255"},
    {"outline", [](const kit::Palette& p) { return p.outline; }, "#4a5568/255", "#d2d7e1/255",
     "#33ff33/255"},
    {"text_muted", [](const kit::Palette& p) { return p.text_muted; }, "#a3aab8/255", "#545d6b/255",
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
    EXPECT_EQ(hex(kit::backdrop_color_for(ThemeMode::Light)), "#f8f9fd/225");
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

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines
// define them, of opaque colours.
struct Lin {
    double r, g, b;
};

double linear(double c8) {
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// `top` (straight alpha) composited over the opaque `below`.
Lin over(ImU32 top, Lin below) {
    const Rgba t = kit::unpack(top);
    const double a = t.a / 255.0;
    return {t.r * a + below.r * (1 - a), t.g * a + below.g * (1 - a), t.b * a + below.b * (1 - a)};
}

double contrast(Lin fg, Lin bg) {
    const auto lum = [](Lin c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double a = lum(fg) + 0.05, b = lum(bg) + 0.05;
    return a > b ? a / b : b / a;
}

constexpr Lin kBlack{0, 0, 0}, kWhite{255, 255, 255};

TEST(Palette, TextKeepsItsContrastOnEveryFillItIsDrawnOn) {
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Retro}) {
        const kit::Palette& p = kit::palette_for(m);
        const std::string theme(kit::theme_name(m));
        // The panels' translucent fill lies over the moving background: take
        // whichever of black and white below it is worse.
        std::vector<std::pair<const char*, Lin>> fills = {{"surface", over(p.surface, kBlack)},
                                                          {"panel", over(p.panel, kBlack)}};
        for (Lin below : {kBlack, kWhite})
            fills.push_back({"backdrop", over(kit::backdrop_color_for(m), below)});
        struct Role {
            const char* name;
            ImU32 color;
            double least;
            bool on_backdrop;
        };
        // Muted text is also drawn on the page itself (a screen's intro, the
        // session's usage): it must read there too.
        const Role roles[] = {{"text", p.text, 4.5, true},
                              {"text_muted", p.text_muted, 4.5, true},
                              // Names, time stamps and disabled labels.
                              {"text_dim", p.text_dim, 3.0, false}};
        for (const Role& r : roles) {
            for (const auto& [fill_name, fill] : fills) {
                if (std::string_view(fill_name) == "backdrop" && !r.on_backdrop) continue;
                EXPECT_GE(contrast(over(r.color, fill), fill), r.least)
                    << theme << " " << r.name << " on " << fill_name;
            }
        }
        // A disabled button's label on its fill, the button on a card.
        const kit::DisabledButtonLook off = kit::disabled_button_look(m);
        const Lin fill = over(off.fill, over(p.surface, kBlack));
        EXPECT_GE(contrast(over(off.text, fill), fill), 3.0) << theme << " disabled button";
    }
}

}  // namespace

namespace {

// The fixed accents are made for dark panels; used as text on the Light
// theme they must still read on its palest card, and stay as they are in the
// dark themes.
TEST(Palette, AccentTextReadsOnTheLightThemesCards) {
    const ImU32 accents[] = {kit::COLOR_SUCCESS, kit::COLOR_WARNING, kit::COLOR_ERROR,
                             kit::COLOR_INFO,    kit::COLOR_ACCENT,  kit::rgb(0xa78bfa),
                             kit::rgb(0x94a3b8)};
    const kit::Palette& light = kit::palette_for(ThemeMode::Light);
    for (ImU32 accent : accents) {
        const ImU32 shown = kit::legible_for(ThemeMode::Light, accent);
        for (ImU32 fill : {kit::rgb(0xffffff), light.surface})
            EXPECT_GE(kit::contrast_ratio(shown, fill), 4.5) << std::hex << accent;
        // And on the page's backdrop where the night sky below it is black.
        const Lin page = over(kit::backdrop_color_for(ThemeMode::Light), kBlack);
        EXPECT_GE(contrast(over(shown, page), page), 4.5) << std::hex << accent << " on the page";
        EXPECT_EQ(kit::unpack(shown).a, kit::unpack(accent).a);
        EXPECT_EQ(kit::legible_for(ThemeMode::Dark, accent), accent);
        EXPECT_EQ(kit::legible_for(ThemeMode::Retro, accent), accent);
    }
    // Already dark enough: left alone.
    EXPECT_EQ(kit::legible_for(ThemeMode::Light, kit::COLOR_PRIMARY), kit::COLOR_PRIMARY);
}

// A scroll bar's grab, idle, hovered or held, stands out at 3:1 from every
// fill of the Light theme it lies on: a code block, a card, the bubble, a
// window and the page.
TEST(Palette, LightScrollBarsStandOutFromWhatTheyLieOn) {
    ordyn_testing::ImGuiHarness ui;
    kit::apply_theme(ThemeMode::Light);
    const kit::Palette& p = kit::palette();
    const Lin page = over(kit::backdrop_color_for(ThemeMode::Light), kBlack);
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::vector<std::pair<const char*, Lin>> fills = {
        {"code block", over(ordyn_gui::components::chat::code_background(), kWhite)},
        {"card", over(p.surface, kWhite)},
        {"bubble", over(p.panel, kWhite)},
        {"page", page},
        {"window", over(ImGui::GetColorU32(style.Colors[ImGuiCol_WindowBg]), page)}};
    for (ImGuiCol grab :
         {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive}) {
        const ImU32 color = ImGui::GetColorU32(style.Colors[grab]);
        for (const auto& [name, fill] : fills)
            EXPECT_GE(contrast(over(color, fill), fill), 3.0) << "grab " << grab << " on " << name;
    }
    kit::apply_theme(ThemeMode::Dark);
}

}  // namespace

namespace {

namespace chat = ordyn_gui::components::chat;

// A reply's alert titles are read on the message bubble in every theme;
// in the Light theme its code blocks must stand out from the bubble, and
// their text and every highlighted token read on the block's fill.
TEST(Palette, MessageAlertsAndCodeReadOnTheirFills) {
    ordyn_testing::ImGuiHarness ui;
    const chat::Role alerts[] = {chat::Role::AlertNote, chat::Role::AlertTip,
                                 chat::Role::AlertImportant, chat::Role::AlertWarning,
                                 chat::Role::AlertCaution};
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Retro}) {
        kit::apply_theme(m);
        const std::string theme(kit::theme_name(m));
        const ImU32 bubble = kit::palette().panel;
        for (chat::Role role : alerts) {
            EXPECT_GE(kit::contrast_ratio(chat::markdown_role_color(role, {}), bubble), 4.5)
                << theme << " alert role " << static_cast<int>(role);
        }
    }
    kit::apply_theme(ThemeMode::Light);
    const ImU32 block = chat::code_background();
    EXPECT_TRUE(kit::contrast_ratio(block, kit::palette().panel) >= 1.1 || chat::code_border())
        << "the code block's fill " << hex(block) << " is lost on the bubble";
    EXPECT_GE(kit::contrast_ratio(chat::markdown_role_color(chat::Role::Code, {}), block), 4.5);
    for (int s = 0; s <= static_cast<int>(ordyn_gui::ui::CodeStyle::Error); ++s) {
        const auto style = static_cast<ordyn_gui::ui::CodeStyle>(s);
        EXPECT_GE(kit::contrast_ratio(chat::code_color(style), block), 4.5)
            << "token style " << s << " " << hex(chat::code_color(style));
    }
    kit::apply_theme(ThemeMode::Dark);
}

}  // namespace
