#pragma once
// Colours of the kit. Dear ImGui blends with straight (unmultiplied) alpha,
// so every colour the kit hands to it is straight. Some of the kit's colours
// are defined as premultiplied values (a tint that is "the colour with every
// channel, alpha included, times 0.2", say); those go through
// `from_premultiplied` once, where they are defined.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <imgui.h>

namespace ordyn_gui::components {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// #rrggbb, opaque or at an alpha of a/255 (straight).
constexpr ImU32 rgb(std::uint32_t hex, std::uint8_t a = 255) {
    return IM_COL32((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, a);
}

constexpr Rgba unpack(ImU32 c) {
    return {static_cast<std::uint8_t>((c >> IM_COL32_R_SHIFT) & 0xff),
            static_cast<std::uint8_t>((c >> IM_COL32_G_SHIFT) & 0xff),
            static_cast<std::uint8_t>((c >> IM_COL32_B_SHIFT) & 0xff),
            static_cast<std::uint8_t>((c >> IM_COL32_A_SHIFT) & 0xff)};
}

constexpr ImU32 pack(Rgba c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// Nearest integer, halves up, clamped to a channel.
constexpr std::uint8_t channel(double v) {
    const double r = v + 0.5;
    if (r <= 0) return 0;
    if (r >= 255) return 255;
    return static_cast<std::uint8_t>(r);
}

// A premultiplied colour (every colour channel already times alpha/255) as
// the straight colour that blends to the same result.
constexpr ImU32 from_premultiplied(int r, int g, int b, int a) {
    if (a <= 0) return IM_COL32(0, 0, 0, 0);
    const double k = 255.0 / a;
    return IM_COL32(channel(r * k), channel(g * k), channel(b * k), channel(a));
}

// The premultiplied form of a straight colour (what the other direction
// gives back, for comparing with premultiplied figures).
constexpr Rgba to_premultiplied(ImU32 straight) {
    const Rgba c = unpack(straight);
    const double k = c.a / 255.0;
    return {channel(c.r * k), channel(c.g * k), channel(c.b * k), c.a};
}

// The colour with every premultiplied channel, alpha included, multiplied by
// `factor` (a fade of the colour to factor × its opacity), as straight alpha.
constexpr ImU32 faded(ImU32 straight, double factor) {
    const Rgba p = to_premultiplied(straight);
    return from_premultiplied(channel(p.r * factor), channel(p.g * factor), channel(p.b * factor),
                              channel(p.a * factor));
}

// Straight colour with its alpha replaced.
constexpr ImU32 with_alpha(ImU32 straight, std::uint8_t a) {
    return (straight & ~IM_COL32_A_MASK) | (static_cast<ImU32>(a) << IM_COL32_A_SHIFT);
}

// Each channel (alpha included) moved from `from` towards `to` by t in 0..1.
constexpr ImU32 mix(ImU32 from, ImU32 to, float t) {
    const Rgba a = unpack(from), b = unpack(to);
    auto m = [t](std::uint8_t x, std::uint8_t y) { return channel(x + (y - x) * double(t)); };
    return pack({m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)});
}

inline ImVec4 to_vec4(ImU32 c) {
    return ImGui::ColorConvertU32ToFloat4(c);
}

}  // namespace ordyn_gui::components
