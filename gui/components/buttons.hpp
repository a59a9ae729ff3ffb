#pragma once
// Push buttons: a text button in seven styles and three sizes, and a compact
// button showing one icon glyph with a tooltip. Both return true in the
// frame in which they are activated (a click, or keyboard activation).

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "components/theme.hpp"

namespace ordyn_gui::components {

enum class ButtonVariant : std::uint8_t {
    Primary = 0,
    Gradient = 1,
    Secondary = 2,
    Ghost = 3,
    Destructive = 4,
    Outline = 5,
    Success = 6,
};

enum class ButtonSize : std::uint8_t { Small = 0, Medium = 1, Large = 2 };

struct ButtonColors {
    ImU32 fill;
    ImU32 text;
    ImU32 stroke;
};

// The colours of a style in the current theme.
ButtonColors button_colors(ButtonVariant variant);

// Label font size and minimum size of a button size.
float button_font_size(ButtonSize size);
ImVec2 button_min_size(ButtonSize size);

// The fill of a disabled button in the dark themes.
inline constexpr ImU32 kDisabledButtonFill = IM_COL32(0x3a, 0x44, 0x54, 255);

// A disabled text button's fill and label in a theme. They are drawn as they
// are, not faded again: the label stays readable (3:1) on the fill.
struct DisabledButtonLook {
    ImU32 fill;
    ImU32 text;
};
DisabledButtonLook disabled_button_look(ThemeMode mode);

// `label` is also the widget id; text that is not the program's own must
// carry a "##id" suffix (only what precedes "##" is shown).
bool button(std::string_view label, ButtonVariant variant = ButtonVariant::Primary,
            ButtonSize size = ButtonSize::Medium, bool enabled = true);

// A text button showing `shown` whole (text that is not the program's own,
// "##" and all) under the widget id `id`, which is also its registry id.
bool data_button(std::string_view shown, std::string_view id,
                 ButtonVariant variant = ButtonVariant::Primary,
                 ButtonSize size = ButtonSize::Medium, bool enabled = true);

// The size `button` takes for this label.
ImVec2 button_size(std::string_view label, ButtonSize size);

// `glyph` is one icon-font character; the tooltip is also the registry
// label. The widget id is glyph + tooltip: inside lists, push an id first.
bool icon_button(std::string_view glyph, std::string_view tooltip,
                 ButtonVariant variant = ButtonVariant::Ghost, bool enabled = true);

}  // namespace ordyn_gui::components
