#pragma once
// The per-frame item registry: while it is switched on (tests switch it on),
// every kit widget records its rectangle under its id and its shown label,
// so a headless test finds a widget by name and clicks it there. The list
// is emptied when a frame starts, so after a frame it holds that frame's
// items. Off in the program: recording then costs one branch per widget.
//
// Each record also names the toolkit window it was drawn in and what kind
// of item it is, so a layout check can tell a label drawn over a button
// from a badge placed on a card on purpose.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace ordyn_gui::components {

enum class ItemKind : std::uint8_t {
    Widget,     // a control, or drawing that takes its own place
    Text,       // a run of text from the kit's text calls (id "text:" + its start)
    Container,  // holds other items (a card, a badge, a dialog box)
    Overlay,    // lies over other items on purpose (a toast, a badge on a card)
    Panel,      // a panel of the screen's layout (window 0: the screen itself)
};

struct ItemRecord {
    std::string id;     // the widget's id (its label, or the id the caller gave)
    std::string label;  // the text it shows (empty for unlabelled widgets and text runs)
    ImVec2 min, max;    // screen rectangle
    bool enabled = true;
    ItemKind kind = ItemKind::Widget;
    ImGuiID window = 0;  // the toolkit window drawn into (0 for panels)
    ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

void set_item_registry_enabled(bool on);
bool item_registry_enabled();

// Records an item of the current frame (no-op while the registry is off).
void record_item(std::string_view id, std::string_view label, ImVec2 min, ImVec2 max,
                 bool enabled = true, ItemKind kind = ItemKind::Widget);
// Records a run of text the kit drew (the toolkit's last item).
void record_text(std::string_view text);
// The screen area a layout panel took.
void record_panel(std::string_view id, ImVec2 min, ImVec2 max);

// Records the toolkit's last item (ImGui::GetItemRectMin/Max): for screens
// that draw a plain toolkit widget and want tests to reach it.
void record_last_item(std::string_view id, std::string_view label = {}, bool enabled = true);

// The items recorded since the current context's frame started.
const std::vector<ItemRecord>& recorded_items();

}  // namespace ordyn_gui::components
