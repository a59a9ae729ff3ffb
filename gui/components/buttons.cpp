#include "components/buttons.hpp"

#include <algorithm>
#include <string>

#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

namespace detail {

void hover_text(std::string_view text) {
    if (text.empty()) return;
    if (ImGui::IsItemHovered() && GImGui->HoveredIdTimer >= 0.5f) {
        FontScope f(kDefaultTextSize);
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

ImVec2 button_spec_size(const ButtonSpec& spec) {
    const ImVec2 ts = text_size(spec.shown, spec.font_size, spec.face);
    ImVec2 size(ts.x + spec.padding.x * 2, ts.y + spec.padding.y * 2);
    size.x = std::max(size.x, spec.min_size.x);
    size.y = std::max(size.y, spec.min_size.y);
    if (spec.width > 0) size.x = spec.width;
    return size;
}

bool draw_button(const ButtonSpec& spec) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!spec.enabled) ImGui::BeginDisabled();
    const ImGuiID id = ImGui::GetID(spec.id.data(), spec.id.data() + spec.id.size());
    const ImVec2 size = button_spec_size(spec);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(bb);
    bool pressed = false;
    if (ImGui::ItemAdd(bb, id)) {
        bool hovered = false, held = false;
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
        // A press in progress is finished by its release even when Escape
        // comes in between (keyboard navigation would otherwise drop it).
        if (held) GImGui->ActiveIdUsingNavInputMask |= 1u << ImGuiNavInput_Cancel;
        ImRect shape = bb;
        if (spec.expand_on_hover && (hovered || held) && spec.enabled) shape.Expand(1.0f);
        FrameStyle look;
        look.fill = (hovered || held) && spec.hover_fill ? spec.hover_fill : spec.fill;
        look.stroke = {spec.stroke_width, spec.stroke};
        look.rounding = spec.rounding;
        paint_frame(window->DrawList, shape.Min, shape.Max, look);
        ImGui::RenderNavHighlight(bb, id);
        {
            FontScope f(spec.font_size, spec.face);
            ImGui::PushStyleColor(ImGuiCol_Text, spec.text);
            const ImVec2 ts =
                ImGui::CalcTextSize(spec.shown.data(), spec.shown.data() + spec.shown.size());
            const ImVec2 inner_min(bb.Min.x + spec.padding.x, bb.Min.y);
            const ImVec2 inner_max(bb.Max.x - spec.padding.x, bb.Max.y);
            const ImVec2 align(spec.align_left ? 0.0f : 0.5f, 0.5f);
            ImGui::RenderTextClipped(inner_min, inner_max, spec.shown.data(),
                                     spec.shown.data() + spec.shown.size(), &ts, align, &bb);
            ImGui::PopStyleColor();
        }
        if (spec.enabled) hover_text(spec.tooltip);
    }
    if (!spec.enabled) ImGui::EndDisabled();
    record_item(spec.registry_id.empty() ? spec.id : spec.registry_id,
                spec.registry_id.empty() && spec.registry_label.empty() ? visible_label(spec.id)
                                                                        : spec.registry_label,
                bb.Min, bb.Max, spec.enabled);
    return pressed && spec.enabled;
}

}  // namespace detail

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

struct TextButton {
    std::string shown;
    detail::ButtonSpec spec;
};

TextButton text_button(std::string_view label, ButtonVariant variant, ButtonSize size,
                       bool enabled) {
    TextButton b;
    const std::string_view visible = visible_label(label);
    b.shown = "  " + std::string(visible) + "  ";
    const ButtonColors c = button_colors(variant);
    auto& s = b.spec;
    s.id = label;
    s.font_size = button_font_size(size);
    s.fill = enabled ? c.fill : kDisabledButtonFill;
    s.text = enabled ? c.text : palette().text_dim;
    s.stroke = c.stroke;
    s.stroke_width = variant == ButtonVariant::Outline ? 1.0f : 0.0f;
    s.rounding = 12;
    s.min_size = button_min_size(size);
    s.enabled = enabled;
    s.tooltip = visible;
    s.registry_label = visible;
    return b;
}

}  // namespace

ImVec2 button_size(std::string_view label, ButtonSize size) {
    TextButton b = text_button(label, ButtonVariant::Primary, size, true);
    b.spec.shown = b.shown;
    return detail::button_spec_size(b.spec);
}

bool button(std::string_view label, ButtonVariant variant, ButtonSize size, bool enabled) {
    TextButton b = text_button(label, variant, size, enabled);
    b.spec.shown = b.shown;
    return detail::draw_button(b.spec);
}

bool icon_button(std::string_view glyph, std::string_view tooltip, ButtonVariant variant,
                 bool enabled) {
    const ButtonColors c = button_colors(variant);
    const std::string id = std::string(glyph) + "##" + std::string(tooltip);
    detail::ButtonSpec s;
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
