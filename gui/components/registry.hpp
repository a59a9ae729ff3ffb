#pragma once
// The per-frame item registry: while it is switched on (tests switch it on),
// every kit widget records its rectangle under its id and its shown label,
// so a headless test finds a widget by name and clicks it there. The list
// is emptied when a frame starts, so after a frame it holds that frame's
// items. Off in the program: recording then costs one branch per widget.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace ordyn_gui::components {

struct ItemRecord {
    std::string id;     // the widget's id (its label, or the id the caller gave)
    std::string label;  // the text it shows (empty for unlabelled widgets)
    ImVec2 min, max;    // screen rectangle
    bool enabled = true;
    ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

void set_item_registry_enabled(bool on);
bool item_registry_enabled();

// Records an item of the current frame (no-op while the registry is off).
void record_item(std::string_view id, std::string_view label, ImVec2 min, ImVec2 max,
                 bool enabled = true);
// Records the toolkit's last item (ImGui::GetItemRectMin/Max): for screens
// that draw a plain toolkit widget and want tests to reach it.
void record_last_item(std::string_view id, std::string_view label = {}, bool enabled = true);

// The items recorded since the current context's frame started.
const std::vector<ItemRecord>& recorded_items();
// The last item recorded with this id; failing that, with this label.
const ItemRecord* find_item(std::string_view id_or_label);

}  // namespace ordyn_gui::components
