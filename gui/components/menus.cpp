/*
 * Draws an action menu's trigger and, while it is open, its popup list, and returns the index of
 * the item clicked this frame. The item labels are built and measured before the popup begins, so
 * every item button shares one width. The popup's name sits under the menu's data id, so menus
 * with different ids keep separate popups. Each item's registry id is the menu id plus its
 * position.
 */
#include "components/menus.hpp"
#include "components/data_id.hpp"

#include <algorithm>

#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

std::optional<std::size_t> dropdown_menu(const DropdownMenu& menu) {
    const Palette& pal = palette();
    push_data_id(menu.id);

    detail::ButtonShape trigger;
    trigger.id = "##menu_trigger";
    trigger.shown = icons::kDotsThreeVertical;
    trigger.font_size = 13;
    trigger.text = pal.text_muted;
    trigger.rounding = 12;
    trigger.min_size = {28, 28};
    trigger.tooltip = "Actions";
    trigger.registry_id = menu.id;
    trigger.registry_label = "Actions";
    // The click only opens the popup. The block below then draws it in this frame and in later
    // frames until it is closed.
    if (detail::draw_button(trigger)) ImGui::OpenPopup("##menu_popup");
    const ImVec2 tmin = ImGui::GetItemRectMin(), tmax = ImGui::GetItemRectMax();

    std::optional<std::size_t> clicked;
    const float pad = ImGui::GetStyle().WindowPadding.x;
    std::vector<std::string> shown;
    shown.reserve(menu.items.size());
    float widest = 0;
    for (const MenuItem& item : menu.items) {
        shown.push_back(item.icon.empty() ? item.label : item.icon + " " + item.label);
        widest = std::max(widest, text_size(shown.back(), text_scale::body).x + 8.0f);
    }
    // The popup is at least 150 wide. It is also at least as wide as the trigger once the window
    // padding on both sides is added back, and wide enough for the longest label plus 8. With a
    // 28-wide trigger and padding 8, the trigger term is 12, so either 150 or the widest label
    // decides.
    const float content_w = std::max({150.0f, (tmax.x - tmin.x) - 2 * pad, widest});
    if (begin_popup_below("##menu_popup", tmin, tmax, content_w)) {
        for (std::size_t i = 0; i < menu.items.size(); ++i) {
            const MenuItem& item = menu.items[i];
            // A destructive item gets a separator above it unless it is first, so the list never
            // opens with a rule.
            if (item.destructive && i > 0) separator(6);
            detail::ButtonShape s;
            const std::string id = "##item" + std::to_string(i);
            s.id = id;
            s.shown = shown[i];
            s.font_size = 13;
            s.text = !item.enabled ? pal.text_dim : item.destructive ? COLOR_ERROR : pal.text;
            s.rounding = 12;
            s.width = content_w;
            s.align_left = true;
            s.enabled = item.enabled;
            s.expand_on_hover = false;
            s.hover_fill = ImGui::GetColorU32(ImGuiCol_HeaderHovered);
            s.padding = {4, 2};
            const std::string registry_id = menu.id + "/" + std::to_string(i);
            s.registry_id = registry_id;
            s.registry_label = item.label;
            if (detail::draw_button(s)) {
                clicked = i;
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return clicked;
}

}  // namespace ordyn_gui::components
