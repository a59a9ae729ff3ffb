#pragma once
// The three colour themes: the process-wide current theme, the palette roles
// every widget reads while it draws, the colours that are the same in every
// theme, and Dear ImGui's own style for each theme.

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "components/color.hpp"

namespace ordyn_gui::components {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1, Retro = 2 };

// "Dark", "Light", "Retro": the names the settings file stores.
std::string_view theme_name(ThemeMode mode);
// Exact, case-sensitive; anything else is none.
std::optional<ThemeMode> parse_theme_name(std::string_view name);

struct Stroke {
    float width = 1.0f;
    ImU32 color = 0;
};

// The colour roles of one theme (straight alpha).
struct Palette {
    ImU32 panel;            // fill of framed blocks inside chat messages
    ImU32 text;             // primary text
    ImU32 text_dim;         // disabled labels, minor details, placeholders
    ImU32 outline;          // borders of cards, tab bars, outline buttons
    ImU32 text_muted;       // secondary text: section titles, key labels, messages
    ImU32 surface;          // fills of cards, tab bars, toasts, dialogs
    Stroke outline_stroke;  // the standard 1 px border
    // Status and emphasis: the fixed colours below in Dark and Light, the
    // Retro theme's own in Retro.
    ImU32 success;        // running, succeeded
    ImU32 warning;        // warnings, calls in progress
    ImU32 error;          // failures, destructive answers
    ImU32 info;           // totals and neutral counts
    ImU32 accent;         // Manage headings, the user's messages
    ImU32 banner;         // fill of the update banner across the top
    ImU32 on_banner;      // text on the banner
    ImU32 dialog_shadow;  // under a dialog
    ImU32 toast_shadow;   // under a toast, lighter
};

// The palette of a theme, and of the current theme.
const Palette& palette_for(ThemeMode mode);
const Palette& palette();

// Fixed colours, the same in every theme.
inline constexpr ImU32 COLOR_SUCCESS = rgb(0x4ade80);
inline constexpr ImU32 COLOR_WARNING = rgb(0xfbbf24);
inline constexpr ImU32 COLOR_ERROR = rgb(0xf87171);
inline constexpr ImU32 COLOR_INFO = rgb(0x60a5fa);
inline constexpr ImU32 COLOR_ACCENT = rgb(0xc084fc);
inline constexpr ImU32 COLOR_PRIMARY = rgb(0x5828d3);
// The dimming drawn over the window behind a dialog.
inline constexpr ImU32 COLOR_SCRIM = rgb(0x000000, 128);

// Stores the theme as the current one and installs its Dear ImGui style on
// the current context. GUI thread only.
void apply_theme(ThemeMode mode);
// Same, on the style of the given context.
void apply_theme(ImGuiContext* ctx, ThemeMode mode);

// The current theme: Dark until `apply_theme` is first called.
ThemeMode current_theme();
// True while the Retro theme is drawn. A colour that differs in Retro is a
// role of the palette, not a test of this.
inline bool is_retro() {
    return current_theme() == ThemeMode::Retro;
}

// The translucent fill of the application's panels in the current theme
// (equal to the window background the theme's panels use).
ImU32 backdrop_color();
ImU32 backdrop_color_for(ThemeMode mode);

// Link colour of the current theme.
ImU32 link_color();

// A fixed accent colour (the ones above, an agent's name, a status) used as
// text. The accents are chosen for the dark themes; on the Light theme's pale
// cards they are darkened until they read at 4.5:1 against the lightest fill
// they are drawn on. Dark and Retro get the colour unchanged. GUI thread
// only (answers are remembered).
ImU32 legible(ImU32 color);
ImU32 legible_for(ThemeMode mode, ImU32 color);

// Contrast ratio of two opaque colours (1 to 21), as the accessibility
// guidelines define it; alpha is ignored.
double contrast_ratio(ImU32 a, ImU32 b);

// The Dear ImGui style of a theme, as `apply_theme` installs it.
ImGuiStyle theme_style(ThemeMode mode);

}  // namespace ordyn_gui::components
