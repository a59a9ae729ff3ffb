/*
 * Draws small labelled shapes, namely tone badges, chips and status pills, and maps status words
 * to badge tones. A badge takes fixed colours for its tone, or the caller's for Custom, and elides
 * its text to a width. It then draws it in a rounded frame and records it in the registry under
 * its full text. Chips hand the shared button drawing a fill and border derived from one colour; a
 * status pill is a dot followed by its label.
 */
#include "components/badges.hpp"

#include <array>
#include <cmath>

#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

// Custom has no case here and falls to the default grey, but badge never calls this for Custom.
BadgeColors badge_tone_colors(BadgeTone tone) {
    switch (tone) {
        case BadgeTone::Success:
            return {rgb(0x4ade80, 38), rgb(0x4ade80), rgb(0x16a34a, 50)};
        case BadgeTone::Warning:
            return {rgb(0xfbbf24, 38), rgb(0xfbbf24), rgb(0xd97706, 50)};
        case BadgeTone::Error:
            return {rgb(0xf87171, 38), rgb(0xf87171), rgb(0xe11d48, 50)};
        case BadgeTone::Info:
            return {rgb(0x8b5cf6, 38), rgb(0xa78bfa), rgb(0x7c3aed, 50)};
        case BadgeTone::Muted:
            return {rgb(0x64748b, 25), rgb(0x94a3b8), rgb(0x64748b, 30)};
        default:
            return {rgb(0x94a3b8, 25), rgb(0x94a3b8), rgb(0x94a3b8, 40)};
    }
}

BadgeResponse badge(const Badge& b) {
    const BadgeColors c = b.tone == BadgeTone::Custom ? b.custom : badge_tone_colors(b.tone);
    const float size = b.small ? text_scale::detail : text_scale::label;
    FrameStyle style;
    style.fill = c.fill;
    style.stroke = {1.0f, c.stroke};
    style.rounding = 14;
    style.margin = {6, 6, 2, 2};
    std::string cut;
    std::string_view shown = b.text;
    // A max_width of zero or less means no eliding; otherwise the left and right margins come off
    // first, so 100 with 6 and 6 leaves 88 for the text.
    if (b.max_width > 0) {
        cut = elide_to_width(b.text, b.max_width - style.margin.left - style.margin.right, size);
        shown = cut;
    }
    begin_frame(style);
    if (!b.icon.empty()) {
        text(b.icon, size, legible(c.text));
        ImGui::SameLine(0, 3);
    }
    text(shown, size, legible(c.text));
    const ImRect r = end_frame();
    // The registry gets the full text, not the elided one, and hovering shows the whole text.
    record_item(b.text, b.text, r.Min, r.Max, true, ItemKind::Container);
    whole_on_hover(shown, b.text);
    return {ImGui::IsItemHovered(), r};
}

namespace {
// The colour's red, green and blue times k (nearest, halves up) as the
// premultiplied channels of a tint with the given alpha.
ImU32 tint(ImU32 color, double k, int alpha) {
    // For chip_fill a channel at 255 becomes 255 × 0.12 = 30.6, rounded to 31, with alpha 31: the
    // colour itself at about 12 % opacity.
    const Rgba c = unpack(color);
    return from_premultiplied(channel(c.r * k), channel(c.g * k), channel(c.b * k), alpha);
}
}  // namespace

ImU32 chip_fill(ImU32 color) {
    return tint(color, 0.12, 31);
}
// 255 × 0.3 = 76.5 rounds half up to 77, matching the alpha of 77, so the border is the colour at
// about 30 %.
ImU32 chip_border(ImU32 color) {
    return tint(color, 0.3, 77);
}

bool chip(std::string_view label, ImU32 color, std::string_view id) {
    // With no id, the label passes through visible_label for display and serves whole as the id;
    // with an id, the label is shown as given.
    const std::string_view shown = id.empty() ? visible_label(label) : label;
    detail::ButtonShape s;
    s.id = id.empty() ? label : id;
    s.shown = shown;
    s.font_size = 11;
    s.fill = chip_fill(color);
    s.text = legible(color);
    s.stroke = chip_border(color);
    s.stroke_width = 1;
    s.rounding = 99;
    s.registry_label = shown;
    return detail::draw_button(s);
}

void status_pill(std::string_view label, ImU32 color) {
    const float text_h = text_size("Ag", text_scale::label).y;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Centres the 10-pixel dot on the label's line height: text 16 high puts it 3 below the line
    // top, and text shorter than 10 puts it on the top.
    const float dot_y = p.y + std::max((text_h - 10.0f) * 0.5f, 0.0f);
    ImGui::SetCursorScreenPos(ImVec2(p.x, dot_y));
    ImGui::Dummy(ImVec2(10, 10));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5, dot_y + 5), 5.0f,
                                                detail::draw_color(color), 16);
    ImGui::SameLine();
    // Back to the line top, so the label starts level with where the row began and not with the
    // dot.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, p.y));
    text(label, text_scale::label, legible(color));
}

// Exact, case-sensitive matches; any other word, empty included, is Muted.
BadgeTone status_badge_tone(std::string_view w) {
    if (w == "info" || w == "in_progress") return BadgeTone::Info;
    if (w == "ready" || w == "active" || w == "running" || w == "healthy" || w == "success" ||
        w == "allowed" || w == "completed") {
        return BadgeTone::Success;
    }
    if (w == "pending" || w == "warning" || w == "confirm" || w == "starting" || w == "deploying" ||
        w == "provisioning") {
        return BadgeTone::Warning;
    }
    if (w == "error" || w == "failed" || w == "denied" || w == "stopped" || w == "deleted" ||
        w == "destructive") {
        return BadgeTone::Error;
    }
    return BadgeTone::Muted;
}

}  // namespace ordyn_gui::components
