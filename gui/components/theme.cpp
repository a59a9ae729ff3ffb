/*
 * Holds the process-wide theme as one atomic byte and maps it, by index 0 to 2, into two parallel
 * tables: the palette roles widgets read while drawing, and the colours that become the Dear ImGui
 * style. `apply_theme` stores the byte first and then installs `theme_style` on a context, so
 * `palette()`, `backdrop_color()` and `link_color()` follow the new theme even when no context is
 * given. `legible` darkens accent text for the Light theme by searching with `contrast_ratio`, and
 * keeps recent answers in a small static ring.
 */
#include "components/theme.hpp"

#include <array>
#include <atomic>
#include <cmath>

namespace ordyn_gui::components {
namespace {

// Relaxed loads and stores are enough because only the byte itself is shared; it starts at 0,
// which reads as Dark.
std::atomic<std::uint8_t> g_theme{0};

// Any byte other than 1 or 2 reads as Dark, so a stray value never indexes past the tables.
ThemeMode from_byte(std::uint8_t v) {
    switch (v) {
        case 1:
            return ThemeMode::Light;
        case 2:
            return ThemeMode::Retro;
        default:
            return ThemeMode::Dark;
    }
}

// Both tables are ordered Dark, Light, Retro to match the enum values; an out-of-range mode falls
// back to entry 0.
std::size_t index_of(ThemeMode mode) {
    const auto v = static_cast<std::uint8_t>(mode);
    return v <= 2 ? v : 0;
}

// Retro's muted text is the one translucent role: #33ff33 at alpha 179,
// defined by its premultiplied form (36, 179, 36, 179).
constexpr ImU32 kRetroMuted = from_premultiplied(36, 179, 36, 179);

// The Light theme's page is translucent over the moving background, which
// is mostly night sky: its backdrop is opaque enough, and its muted text dark
// enough, for that text to read at 4.5:1 even where black lies below.
constexpr ImU32 kLightBackdrop = rgb(0xf8f9fd, 225);
constexpr ImU32 kLightMuted = rgb(0x545d6b);

// The Light page, opaque, where black lies below it.
ImU32 light_page_over_black() {
    // Straight-alpha compositing over black scales each channel by alpha/255 with integer
    // division, e.g. 248 at alpha 225 becomes 248*225/255 = 218.
    const Rgba c = unpack(kLightBackdrop);
    const auto dim = [&](int v) { return v * c.a / 255; };
    return IM_COL32(dim(c.r), dim(c.g), dim(c.b), 255);
}

// The banner and the shadows look the same in every theme.
constexpr ImU32 kBanner = rgb(0xeab308);
// These four are shared by every palette entry below, so the banner and shadows never change with
// the theme.
constexpr ImU32 kOnBanner = rgb(0x000000);
constexpr ImU32 kDialogShadow = rgb(0x000000, 60);
constexpr ImU32 kToastShadow = rgb(0x000000, 40);

// clang-format off
const std::array<Palette, 3> kPalettes = {{
    // Dark
    {rgb(0x1a1f2e), rgb(0xededed), rgb(0x646e82), rgb(0x4a5568), rgb(0xa3aab8), rgb(0x1a1f2e),
     {1.0f, rgb(0x4a5568)},
     COLOR_SUCCESS, COLOR_WARNING, COLOR_ERROR, COLOR_INFO, COLOR_ACCENT,
     kBanner, kOnBanner, kDialogShadow, kToastShadow},
    // Light
    {rgb(0xf0f2f8), rgb(0x1c1c1c), rgb(0x5f6a7a), rgb(0xd2d7e1), kLightMuted, rgb(0xffffff),
     {1.0f, rgb(0xd2d7e1)},
     COLOR_SUCCESS, COLOR_WARNING, COLOR_ERROR, COLOR_INFO, COLOR_ACCENT,
     kBanner, kOnBanner, kDialogShadow, kToastShadow},
    // Retro
    {rgb(0x050505), rgb(0x33ff33), rgb(0x00b400), rgb(0x33ff33), kRetroMuted, rgb(0x050505),
     {1.0f, rgb(0x33ff33)},
     rgb(0x00ff00), rgb(0xffd700), rgb(0xff0000), rgb(0x00ffff), rgb(0xff8c00),
     kBanner, kOnBanner, kDialogShadow, kToastShadow},
}};
// clang-format on

// One of the five interaction states of a widget.
struct WidgetLook {
    // Fill behind the widget in this state.
    ImU32 fill;
    float border_width;
    ImU32 border;
    ImU32 foreground;
};

// The raw colours behind one theme's Dear ImGui style, read only by `theme_style` and the backdrop
// and link getters.
struct ThemeDef {
    // Chooses which of the toolkit's two colour presets the style starts from; any colour
    // `theme_style` does not set keeps that preset's value.
    bool dark;
    // panel_bg is also what `backdrop_color_for` returns.
    ImU32 panel_bg, window_bg, faint_bg, extreme_bg;
    ImU32 link;
    ImU32 selection_fill;
    // Reused for slider grabs, active separators and resize grips, and the navigation highlight.
    ImU32 selection_stroke;
    WidgetLook noninteractive, inactive, hovered, active, open;
    // The weak fills the toolkit's own plain buttons use: inactive, hovered, active.
    ImU32 weak_inactive, weak_hovered, weak_active;
    // Kept with the theme but not copied into the style by `theme_style`.
    ImU32 window_border;
    // Scroll bar grabs: idle, hovered, held.
    ImU32 grab, grab_hovered, grab_active;
};

// clang-format off
const std::array<ThemeDef, 3> kThemes = {{
    // Dark
    {true, rgb(0x0a0a0a, 210), rgb(0x0a0a0a, 220), rgb(0x1a1f2e, 200), rgb(0x1a1f2e, 220),
     rgb(0xc084fc), rgb(0x322350), rgb(0xc084fc),
     {rgb(0x1a1f2e), 1, rgb(0x4a5568), rgb(0xa3aab8)},
     {rgb(0x1a1f2e), 1, rgb(0x4a5568), rgb(0xededed)},
     {rgb(0x202836), 1, rgb(0x5a6578), rgb(0xededed)},
     {rgb(0x322350), 1, rgb(0xffffff), rgb(0xededed)},
     {rgb(0x202836), 1, rgb(0x3c3c3c), rgb(0xededed)},
     rgb(0x3c3c3c), rgb(0x464646), rgb(0x373737), rgb(0x3c3c3c),
     rgb(0x3c3c3c), rgb(0x464646), rgb(0x322350)},
    // Light
    {false, kLightBackdrop, rgb(0xffffff, 190), rgb(0xf0f2f8, 170), rgb(0xf5f6fa, 190),
     rgb(0x5828d3), rgb(0xe6dcfa), rgb(0x5828d3),
     {rgb(0xf8f8f8), 1, rgb(0xd2d7e1), rgb(0x1c1c1c)},
     {rgb(0xe6e6e6), 1, rgb(0xd2d7e1), rgb(0x1c1c1c)},
     {rgb(0xf0ebfc), 1, rgb(0x696969), rgb(0x1c1c1c)},
     {rgb(0xe6dcfa), 1, rgb(0x000000), rgb(0x1c1c1c)},
     {rgb(0xdcdcdc), 1, rgb(0xa0a0a0), rgb(0x000000)},
     rgb(0xe6e6e6), rgb(0xdcdcdc), rgb(0xa5a5a5), rgb(0xbebebe),
     // The toolkit's pale grabs vanish on the pale fills they lie on.
     rgb(0x6e7583), rgb(0x565f6d), rgb(0x5828d3)},
    // Retro
    {true, rgb(0x000000, 190), rgb(0x000000, 200), rgb(0x000f00, 160), rgb(0x000000, 190),
     rgb(0x00ffff), rgb(0x005000), rgb(0xff1493),
     {rgb(0x050505), 1, rgb(0x33ff33), rgb(0x33ff33)},
     {rgb(0x050505), 1, rgb(0x33ff33), rgb(0x33ff33)},
     {rgb(0x141414), 1.5f, rgb(0x00ff00), rgb(0x33ff33)},
     {rgb(0x005000), 1, rgb(0xffffff), rgb(0x33ff33)},
     {rgb(0x141414), 1, rgb(0x3c3c3c), rgb(0x33ff33)},
     rgb(0x3c3c3c), rgb(0x464646), rgb(0x373737), rgb(0x3c3c3c),
     rgb(0x3c3c3c), rgb(0x464646), rgb(0x005000)},
}};
// clang-format on

}  // namespace

// Any value other than Light or Retro is named Dark, matching `from_byte`.
std::string_view theme_name(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Light:
            return "Light";
        case ThemeMode::Retro:
            return "Retro";
        default:
            return "Dark";
    }
}

// Round-trips with `theme_name`; a misspelt or differently cased name gives nullopt and leaves the
// choice to the caller.
std::optional<ThemeMode> parse_theme_name(std::string_view name) {
    if (name == "Dark") return ThemeMode::Dark;
    if (name == "Light") return ThemeMode::Light;
    if (name == "Retro") return ThemeMode::Retro;
    return std::nullopt;
}

// Returns a reference into a static table, valid for the whole program.
const Palette& palette_for(ThemeMode mode) {
    return kPalettes[index_of(mode)];
}
const Palette& palette() {
    return palette_for(current_theme());
}

// Converts the stored byte back through `from_byte`.
ThemeMode current_theme() {
    return from_byte(g_theme.load(std::memory_order_relaxed));
}

// Reads the table directly, so it works for a theme that is not current.
ImU32 backdrop_color_for(ThemeMode mode) {
    return kThemes[index_of(mode)].panel_bg;
}
ImU32 backdrop_color() {
    return backdrop_color_for(current_theme());
}
ImU32 link_color() {
    return kThemes[index_of(current_theme())].link;
}

double contrast_ratio(ImU32 a, ImU32 b) {
    const auto luminance = [](ImU32 c) {
        const Rgba v = unpack(c);
        const auto lin = [](double c8) {
            const double x = c8 / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(v.r) + 0.7152 * lin(v.g) + 0.0722 * lin(v.b);
    };
    // Ordering the two makes the result at least 1 whichever argument is lighter.
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

ImU32 legible_for(ThemeMode mode, ImU32 color) {
    // Only Light is adjusted; Dark and Retro keep the colour as given.
    if (mode != ThemeMode::Light) return color;
    // White is the lightest fill a Light card or chip sits on; the page's
    // backdrop over black is the darkest.
    constexpr ImU32 kLightest = rgb(0xffffff);
    const ImU32 darkest = light_page_over_black();
    const Rgba c = unpack(color);
    // Scales all three channels by 1.0, 0.95, 0.90 and so on down to 0.0, truncating each, and
    // returns the first shade that reads at 4.5:1 on both the white fill and the page over black;
    // alpha is kept as it was.
    for (int step = 0; step <= 20; ++step) {
        const double k = 1.0 - step * 0.05;
        const ImU32 darker = IM_COL32(static_cast<int>(c.r * k), static_cast<int>(c.g * k),
                                      static_cast<int>(c.b * k), c.a);
        if (contrast_ratio(darker, kLightest) >= 4.5 && contrast_ratio(darker, darkest) >= 4.5)
            return darker;
    }
    // Reached only if no step of the search passed; the colour becomes black with its own alpha.
    return IM_COL32(0, 0, 0, c.a);
}

// Wraps `legible_for` with a cache; for Dark and Retro it returns before touching the cache, so
// every cached answer is a Light answer.
ImU32 legible(ImU32 color) {
    const ThemeMode mode = current_theme();
    if (mode != ThemeMode::Light) return color;
    // Called for every badge and chip each frame, with a handful of accents:
    // remember the last few answers instead of searching again.
    struct Known {
        ImU32 from = 0, to = 0;
        bool set = false;
    };
    // Sixteen slots filled in turn; once full, the oldest slot is overwritten, so a colour may be
    // searched again after sixteen others. These statics make the function unsafe to call from
    // more than one thread.
    static std::array<Known, 16> known;
    static std::size_t next = 0;
    for (const Known& k : known)
        if (k.set && k.from == color) return k.to;
    const ImU32 to = legible_for(mode, color);
    known[next] = {color, to, true};
    next = (next + 1) % known.size();
    return to;
}

// Builds a fresh style, so any size the theme does not set is the toolkit's default rather than
// the one from a previous theme.
ImGuiStyle theme_style(ThemeMode mode) {
    const ThemeDef& t = kThemes[index_of(mode)];
    const Palette& p = palette_for(mode);
    ImGuiStyle s;  // the toolkit's default sizes
    if (t.dark) {
        ImGui::StyleColorsDark(&s);
    } else {
        ImGui::StyleColorsLight(&s);
    }

    s.WindowRounding = 6.0f;
    s.ChildRounding = 6.0f;
    s.PopupRounding = 6.0f;
    s.FrameRounding = 12.0f;
    s.GrabRounding = 12.0f;
    s.ScrollbarRounding = 12.0f;
    s.TabRounding = 6.0f;
    s.WindowBorderSize = 1.0f;
    s.PopupBorderSize = 1.0f;
    s.FrameBorderSize = 1.0f;
    s.ItemSpacing = ImVec2(8.0f, 3.0f);
    s.WindowPadding = ImVec2(6.0f, 6.0f);
    s.IndentSpacing = 18.0f;

    // Each palette value is converted from packed form to the float colour the style stores.
    ImVec4* c = s.Colors;
    auto set = [&](ImGuiCol idx, ImU32 col) { c[idx] = to_vec4(col); };
    set(ImGuiCol_Text, t.inactive.foreground);
    set(ImGuiCol_TextDisabled, p.text_dim);
    set(ImGuiCol_WindowBg, t.window_bg);
    set(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    set(ImGuiCol_PopupBg, t.window_bg);
    set(ImGuiCol_Border, t.inactive.border);
    set(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
    set(ImGuiCol_FrameBg, t.extreme_bg);
    set(ImGuiCol_FrameBgHovered, t.hovered.fill);
    set(ImGuiCol_FrameBgActive, t.active.fill);
    set(ImGuiCol_TitleBg, t.noninteractive.fill);
    set(ImGuiCol_TitleBgActive, t.noninteractive.fill);
    set(ImGuiCol_TitleBgCollapsed, t.noninteractive.fill);
    set(ImGuiCol_MenuBarBg, t.faint_bg);
    set(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    set(ImGuiCol_ScrollbarGrab, t.grab);
    set(ImGuiCol_ScrollbarGrabHovered, t.grab_hovered);
    set(ImGuiCol_ScrollbarGrabActive, t.grab_active);
    set(ImGuiCol_CheckMark, t.inactive.foreground);
    set(ImGuiCol_SliderGrab, t.selection_stroke);
    set(ImGuiCol_SliderGrabActive, t.selection_stroke);
    set(ImGuiCol_Button, t.weak_inactive);
    set(ImGuiCol_ButtonHovered, t.weak_hovered);
    set(ImGuiCol_ButtonActive, t.weak_active);
    set(ImGuiCol_Header, t.selection_fill);
    set(ImGuiCol_HeaderHovered, t.hovered.fill);
    set(ImGuiCol_HeaderActive, t.active.fill);
    set(ImGuiCol_Separator, t.noninteractive.border);
    set(ImGuiCol_SeparatorHovered, t.hovered.border);
    set(ImGuiCol_SeparatorActive, t.selection_stroke);
    set(ImGuiCol_ResizeGrip, IM_COL32(0, 0, 0, 0));
    set(ImGuiCol_ResizeGripHovered, t.hovered.border);
    set(ImGuiCol_ResizeGripActive, t.selection_stroke);
    set(ImGuiCol_Tab, t.inactive.fill);
    set(ImGuiCol_TabHovered, t.hovered.fill);
    set(ImGuiCol_TabActive, t.selection_fill);
    set(ImGuiCol_TabUnfocused, t.inactive.fill);
    set(ImGuiCol_TabUnfocusedActive, t.selection_fill);
    set(ImGuiCol_TableHeaderBg, t.faint_bg);
    set(ImGuiCol_TableBorderStrong, t.noninteractive.border);
    set(ImGuiCol_TableBorderLight, t.noninteractive.border);
    set(ImGuiCol_TableRowBg, IM_COL32(0, 0, 0, 0));
    set(ImGuiCol_TableRowBgAlt, t.faint_bg);
    set(ImGuiCol_TextSelectedBg, t.selection_fill);
    set(ImGuiCol_NavHighlight, t.selection_stroke);
    set(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 128));
    // Returned by value; nothing is installed until `apply_theme` assigns it.
    return s;
}

// The theme is recorded before the null check, so with no context only the current theme changes.
void apply_theme(ImGuiContext* ctx, ThemeMode mode) {
    g_theme.store(static_cast<std::uint8_t>(mode), std::memory_order_relaxed);
    if (!ctx) return;
    // The style getter works on the current context, so the given one is made current for the
    // assignment and the previous one restored, even if it was null.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    ImGui::GetStyle() = theme_style(mode);
    ImGui::SetCurrentContext(previous);
}

// With no current context this passes null and only records the theme.
void apply_theme(ThemeMode mode) {
    apply_theme(ImGui::GetCurrentContext(), mode);
}

}  // namespace ordyn_gui::components
