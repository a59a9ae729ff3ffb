#pragma once
// Small inline markers: the badge (a tinted pill with an optional icon and a
// short text), the chip (a clickable pill in the caller's colour) and the
// status pill (a coloured dot and word). Their colours do not follow the
// theme.

#include <cstdint>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_gui::components {

enum class BadgeTone : std::uint8_t {
    Default = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
    Info = 4,
    Muted = 5,
    Custom = 6,
};

struct BadgeColors {
    ImU32 fill;
    ImU32 text;
    ImU32 stroke;
};

// Fill, text and 1 px stroke of a tone (straight alpha); Custom has none of
// its own and gives the Default look.
BadgeColors badge_tone_colors(BadgeTone tone);

struct Badge {
    std::string_view text{};
    BadgeTone tone = BadgeTone::Default;
    bool small = false;       // 9 pt text instead of 11
    std::string_view icon{};  // one icon glyph, or empty for none
    BadgeColors custom{};     // the colours of a Custom badge (straight alpha)
    // Above 0: at most this wide, the text cut with an ellipsis and whole on
    // hover (`text_elided`'s way), for a text the server names.
    float max_width = 0;
};

// What the toolkit reports for a badge: it senses hovering only.
struct BadgeResponse {
    bool hovered = false;
    ImRect rect;
};

BadgeResponse badge(const Badge& badge);

// A clickable pill whose label, fill (12 %) and border (30 %) come from
// `color`; true in the frame in which it is activated. Without an `id` the
// label is also the id (and only what precedes "##" is shown); with one the
// label is shown whole, which is how text that is not the program's own is
// passed.
bool chip(std::string_view label, ImU32 color, std::string_view id = {});
// The chip's fill and border for a colour (straight alpha).
ImU32 chip_fill(ImU32 color);
ImU32 chip_border(ImU32 color);

// A 10 × 10 dot in `color` followed by the text at 11 pt in the same colour.
void status_pill(std::string_view text, ImU32 color);

// The tone of a status word (exact, case-sensitive), for status badges.
BadgeTone status_badge_tone(std::string_view word);

}  // namespace ordyn_gui::components
