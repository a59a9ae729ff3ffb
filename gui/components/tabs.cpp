/*
 * Draws a wrapping bar of button tabs inside a frame, and a breadcrumb of up to three coloured
 * chips; each returns what was clicked this frame. Widget ids come from positions, not labels, so
 * labels that are data or that repeat do not clash. The two extra tab_bar overloads only adapt
 * their labels to the span form.
 */
#include "components/tabs.hpp"
#include "components/data_id.hpp"

#include "components/badges.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

std::optional<std::size_t> tab_bar(std::string_view id, std::span<const std::string_view> labels,
                                   std::size_t selected) {
    const Palette& pal = palette();
    FrameStyle style;
    style.fill = pal.surface;
    style.stroke = pal.outline_stroke;
    style.rounding = 12;
    style.margin = Margin::same(4);
    std::optional<std::size_t> clicked;
    push_data_id(id);
    begin_frame(style);
    // An empty bar still places one item, so the frame has something to wrap.
    if (labels.empty()) ImGui::Dummy(ImVec2(0, 0));
    // Tabs that would run past the right edge start a new line, so that a
    // long bar in a narrow panel keeps every tab reachable.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool is_selected = i == selected;
        const std::string wid = "##tab" + std::to_string(i);
        const std::string registry_id = std::string(id) + "/" + std::to_string(i);
        detail::ButtonShape s;
        s.id = wid;
        s.shown = labels[i];
        s.font_size = 11;
        s.fill = is_selected ? COLOR_PRIMARY : IM_COL32(0, 0, 0, 0);
        s.text = is_selected ? IM_COL32(255, 255, 255, 255) : pal.text_muted;
        s.rounding = 8;
        s.registry_id = registry_id;
        s.registry_label = labels[i];
        if (i > 0) {
            ImGui::SameLine(0, 2);
            // A tab wider than the whole bar is still placed, on a line of its own, and overflows
            // it.
            if (ImGui::GetCursorScreenPos().x + detail::button_shape_size(s).x > right) {
                ImGui::NewLine();
            }
        }
        // Clicking the tab that is already selected returns nothing, so callers see only changes.
        if (detail::draw_button(s) && !is_selected) clicked = i;
    }
    end_frame();
    ImGui::PopID();
    return clicked;
}

std::optional<std::size_t> tab_bar(std::string_view id,
                                   std::initializer_list<std::string_view> labels,
                                   std::size_t selected) {
    // The list lives until the end of the full call, so the span over it stays valid throughout.
    return tab_bar(id, std::span<const std::string_view>(labels.begin(), labels.size()), selected);
}

std::optional<std::size_t> tab_bar(std::string_view id, const std::vector<std::string>& labels,
                                   std::size_t selected) {
    // These are views into the caller's strings, which only need to outlive this call.
    std::vector<std::string_view> views(labels.begin(), labels.end());
    return tab_bar(id, std::span<const std::string_view>(views), selected);
}

BreadcrumbSegment breadcrumb(std::optional<std::string_view> server,
                             std::optional<std::string_view> deployment,
                             std::optional<std::string_view> agent) {
    const std::optional<std::string_view> parts[] = {server, deployment, agent};
    const ImU32 colors[] = {COLOR_ACCENT, COLOR_SUCCESS, COLOR_INFO};
    BreadcrumbSegment clicked = BreadcrumbSegment::None;
    ImGui::PushID("breadcrumb");
    bool first = true;
    for (int i = 0; i < 3; ++i) {
        if (!parts[i]) continue;
        if (!first) ImGui::SameLine(0, 6);
        // The separator goes before every present segment except the server's, so a breadcrumb
        // without a server begins with one.
        if (i > 0) {
            text("\u203A", text_scale::label, palette().text_dim);
            ImGui::SameLine(0, 6);
        }
        first = false;
        // The text is data: the chip's id is the segment, not the text.
        const std::string id = "breadcrumb/" + std::to_string(i);
        // The returned segment is the index cast to BreadcrumbSegment. It stays None when no chip
        // was clicked.
        if (chip(*parts[i], colors[i], id)) clicked = static_cast<BreadcrumbSegment>(i);
    }
    ImGui::PopID();
    return clicked;
}

}  // namespace ordyn_gui::components
