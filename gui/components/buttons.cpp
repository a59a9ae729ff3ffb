/*
 * Builds every push button from one shape description. `text_button` turns a label, style and size
 * into a `detail::ButtonShape`, and `detail::draw_button` sizes it, handles input, paints the
 * frame and label, shows the tooltip and records the item in the registry. `button`, `data_button`
 * and `icon_button` differ only in what they put into the shape: the text shown, the string used
 * as widget id, and the id and label the registry gets. `button_size` runs the same shape builder
 * without drawing, so measured and drawn sizes agree. Disabled buttons take a per-theme look
 * instead of the toolkit's fading.
 */
#include "components/buttons.hpp"
#include "components/data_id.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

namespace detail {

// Shows `text` as a tooltip once the last item has been hovered for half a second; an empty text
// shows nothing. The tooltip uses the default text size whatever font the button itself pushed,
// and `note_glyphs` sees the text before it is drawn.
void hover_text(std::string_view text) {
    if (text.empty()) return;
    if (ImGui::IsItemHovered() && GImGui->HoveredIdTimer >= 0.5f) {
        FontScope f(kDefaultTextSize);
        ImGui::BeginTooltip();
        note_glyphs(text);
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

// Size is the label size plus padding on both sides, raised to `min_size` on each axis; a positive
// `width` then replaces the width outright, even below the minimum. Example: a 60 × 17 label with
// padding (8, 4) and minimum (32, 36) gives 76 × 36.
ImVec2 button_shape_size(const ButtonShape& button_shape) {
    const ImVec2 ts = text_size(button_shape.shown, button_shape.font_size, button_shape.face);
    ImVec2 size(ts.x + button_shape.padding.x * 2, ts.y + button_shape.padding.y * 2);
    size.x = std::max(size.x, button_shape.min_size.x);
    size.y = std::max(size.y, button_shape.min_size.y);
    if (button_shape.width > 0) size.x = button_shape.width;
    return size;
}

// Lays out one button at the window's cursor and returns true only when it was pressed while
// enabled. The DisabledAlpha push and BeginDisabled are paired with the pops after the item, so
// any early exit added between them must still reach those pops.
bool draw_button(const ButtonShape& button_shape) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The disabled colours are chosen as they should look; the toolkit's
    // own fading would halve their contrast.
    if (!button_shape.enabled) {
        ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
        ImGui::BeginDisabled();
    }
    const ImGuiID id = data_id(button_shape.id);
    const ImVec2 size = button_shape_size(button_shape);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // ItemSize reserves the space even when ItemAdd reports the button clipped: the cursor
    // advances either way and only input and drawing are skipped.
    ImGui::ItemSize(bb);
    bool pressed = false;
    if (ImGui::ItemAdd(bb, id)) {
        bool hovered = false, held = false;
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
        // A press in progress is finished by its release even when Escape
        // comes in between (keyboard navigation would otherwise drop it).
        if (held) GImGui->ActiveIdUsingNavInputMask |= 1u << ImGuiNavInput_Cancel;
        // The hover growth changes only the painted shape; hit testing, the nav highlight and the
        // label keep `bb`.
        ImRect shape = bb;
        if (button_shape.expand_on_hover && (hovered || held) && button_shape.enabled)
            shape.Expand(1.0f);
        // A zero `hover_fill` means no hover colour, so the normal fill stays while hovered.
        FrameStyle look;
        look.fill = (hovered || held) && button_shape.hover_fill ? button_shape.hover_fill
                                                                 : button_shape.fill;
        look.stroke = {button_shape.stroke_width, button_shape.stroke};
        look.rounding = button_shape.rounding;
        paint_frame(window->DrawList, shape.Min, shape.Max, look);
        ImGui::RenderNavHighlight(bb, id);
        bool cut = false;
        {
            FontScope f(button_shape.font_size, button_shape.face);
            ImGui::PushStyleColor(ImGuiCol_Text, button_shape.text);
            note_glyphs(button_shape.shown);
            const ImVec2 ts = ImGui::CalcTextSize(
                button_shape.shown.data(), button_shape.shown.data() + button_shape.shown.size());
            const ImVec2 inner_min(bb.Min.x + button_shape.padding.x, bb.Min.y);
            const ImVec2 inner_max(bb.Max.x - button_shape.padding.x, bb.Max.y);
            // Labels are centred both ways unless `align_left`, which pins them to the left
            // padding.
            const ImVec2 align(button_shape.align_left ? 0.0f : 0.5f, 0.5f);
            // The Ex form draws what it is given: the plain one stops at "##",
            // and a data button's text may hold that.
            ImGui::RenderTextClippedEx(
                window->DrawList, inner_min, inner_max, button_shape.shown.data(),
                button_shape.shown.data() + button_shape.shown.size(), &ts, align, &bb);
            ImGui::PopStyleColor();
            // Cut short by the button, or by the edge of the window it is in.
            const ImRect& clip = window->ClipRect;
            // The half-pixel margins keep rounding noise from reporting a label that fits as cut.
            cut = ts.x > inner_max.x - inner_min.x + 0.5f || bb.Max.x > clip.Max.x + 0.5f ||
                  bb.Min.x < clip.Min.x - 0.5f;
        }
        // A label drawn whole needs no tooltip saying it again, which would
        // only cover the buttons beside it.
        if (button_shape.enabled && (cut || !button_shape.tooltip_when_cut))
            hover_text(button_shape.tooltip);
    }
    if (!button_shape.enabled) {
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
    }
    // Recorded even when clipped, so the registry sees the button's place and enabled state in
    // every frame. The registry id falls back to the widget id, and the label falls back to the
    // visible part of that id only when neither registry field is set.
    record_item(button_shape.registry_id.empty() ? button_shape.id : button_shape.registry_id,
                button_shape.registry_id.empty() && button_shape.registry_label.empty()
                    ? visible_label(button_shape.id)
                    : button_shape.registry_label,
                bb.Min, bb.Max, button_shape.enabled);
    // The enabled check keeps a disabled button from reporting a press, whatever ButtonBehavior
    // returned.
    return pressed && button_shape.enabled;
}

}  // namespace detail

// Secondary, Ghost and Outline take their colours from the palette and so follow the theme; the
// filled styles use fixed colours. A value outside the enum falls through to the Primary colours.
ButtonColors button_colors(ButtonVariant variant) {
    const Palette& p = palette();
    constexpr ImU32 white = IM_COL32(255, 255, 255, 255);
    constexpr ImU32 clear = IM_COL32(0, 0, 0, 0);
    switch (variant) {
        case ButtonVariant::Primary:
            return {rgb(0x5828d3), white, rgb(0x5828d3)};
        case ButtonVariant::Gradient:
            return {rgb(0x6432dc), white, rgb(0x5828d3)};
        case ButtonVariant::Secondary:
            return {p.surface, p.text, p.outline};
        case ButtonVariant::Ghost:
            return {clear, p.text_muted, clear};
        case ButtonVariant::Destructive:
            return {rgb(0xb91c1c), white, rgb(0xf87171)};
        case ButtonVariant::Outline:
            return {clear, p.text, p.outline};
        case ButtonVariant::Success:
            return {rgb(0x166534), white, rgb(0x4ade80)};
    }
    return {rgb(0x5828d3), white, rgb(0x5828d3)};
}

// Medium and any unlisted value share the 13 pt default.
float button_font_size(ButtonSize size) {
    switch (size) {
        case ButtonSize::Small:
            return 11;
        case ButtonSize::Large:
            return 15;
        default:
            return 13;
    }
}

// Width and height minima; Medium and any unlisted value get 32 × 36.
ImVec2 button_min_size(ButtonSize size) {
    switch (size) {
        case ButtonSize::Small:
            return {24, 28};
        case ButtonSize::Large:
            return {48, 44};
        default:
            return {32, 36};
    }
}

namespace {

// Owns the padded label. The shape's `shown` view is set by each caller after the struct has been
// returned, because a view set inside `text_button` could point into the local copy the return
// moves from.
struct TextButton {
    std::string shown;
    detail::ButtonShape button_shape;
};

// The shown text is `shown` when given, else the part of `label` before "##", padded with two
// spaces on each side. `label` stays the widget id in both cases, while the tooltip and registry
// label get the unpadded visible text. A disabled button takes the theme's disabled fill and text
// but keeps the style's stroke; only Outline draws a 1 px border.
TextButton text_button(std::string_view label, ButtonVariant variant, ButtonSize size, bool enabled,
                       std::optional<std::string_view> shown = std::nullopt) {
    TextButton b;
    const std::string_view visible = shown ? *shown : visible_label(label);
    b.shown = "  " + std::string(visible) + "  ";
    const ButtonColors c = button_colors(variant);
    auto& s = b.button_shape;
    s.id = label;
    s.font_size = button_font_size(size);
    // Looked up from the current theme on every call, so a theme switch shows in the next frame.
    const DisabledButtonLook off = disabled_button_look(current_theme());
    s.fill = enabled ? c.fill : off.fill;
    s.text = enabled ? c.text : off.text;
    s.stroke = c.stroke;
    s.stroke_width = variant == ButtonVariant::Outline ? 1.0f : 0.0f;
    s.rounding = 12;
    s.min_size = button_min_size(size);
    s.enabled = enabled;
    s.tooltip = visible;
    s.tooltip_when_cut = true;
    s.registry_label = visible;
    return b;
}

}  // namespace

// Light has its own pair. Retro labels use the dimmer text colour and every other theme the muted
// one, all over the same dark fill.
DisabledButtonLook disabled_button_look(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Light:
            return {rgb(0xe2e5ec), rgb(0x5f6a7a)};
        case ThemeMode::Retro:
            return {kDisabledButtonFill, palette_for(mode).text_dim};
        default:
            return {kDisabledButtonFill, palette_for(mode).text_muted};
    }
}

// Built as Primary: the variant changes colours only, so the size matches `button` in any style
// with the same label and size.
ImVec2 button_size(std::string_view label, ButtonSize size) {
    TextButton b = text_button(label, ButtonVariant::Primary, size, true);
    b.button_shape.shown = b.shown;
    return detail::button_shape_size(b.button_shape);
}

bool button(std::string_view label, ButtonVariant variant, ButtonSize size, bool enabled) {
    TextButton b = text_button(label, variant, size, enabled);
    b.button_shape.shown = b.shown;
    return detail::draw_button(b.button_shape);
}

// `id` goes into `text_button` as the label, so it becomes the widget id, while `shown` bypasses
// the "##" split. The registry gets `id` as its id and the shown text as its label.
bool data_button(std::string_view shown, std::string_view id, ButtonVariant variant,
                 ButtonSize size, bool enabled) {
    TextButton b = text_button(id, variant, size, enabled, shown);
    b.button_shape.shown = b.shown;
    b.button_shape.registry_id = id;
    return detail::draw_button(b.button_shape);
}

// The glyph is shown alone, unpadded, at 13 pt, with no minimum size set here; the tooltip serves
// as registry id and label. A disabled icon button is transparent with dim text instead of using
// the theme's disabled look.
bool icon_button(std::string_view glyph, std::string_view tooltip, ButtonVariant variant,
                 bool enabled) {
    const ButtonColors c = button_colors(variant);
    // Two icon buttons with the same glyph and tooltip in one id scope share this id.
    const std::string id = std::string(glyph) + "##" + std::string(tooltip);
    detail::ButtonShape s;
    s.id = id;
    s.shown = glyph;
    s.font_size = 13;
    s.fill = enabled ? c.fill : IM_COL32(0, 0, 0, 0);
    s.text = enabled ? c.text : palette().text_dim;
    s.rounding = 6;
    s.enabled = enabled;
    s.tooltip = tooltip;
    s.registry_id = tooltip;
    s.registry_label = tooltip;
    return detail::draw_button(s);
}

}  // namespace ordyn_gui::components
