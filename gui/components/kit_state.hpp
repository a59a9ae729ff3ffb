#pragma once
// State the kit keeps per Dear ImGui context: animated values by id, the
// queue of clicked links, the item registry of the frame, and scratch space
// of open frames. Dropped with its context. Internal to the kit.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/registry.hpp"

namespace ordyn_gui::components::detail {

struct OpenFrame;

struct KitState {
    std::unordered_map<ImGuiID, float> animations;
    std::deque<std::string> links;
    std::vector<ItemRecord> items;
    std::vector<std::unique_ptr<OpenFrame>> frames;  // pool; `open_frames` are in use
    std::size_t open_frames = 0;
    ImRect remaining;  // screen area not yet taken by panels this frame
    int frame = -1;    // ImGui frame count `remaining` belongs to
    // Text a widget keeps between frames without its caller holding it (a
    // key being typed): wiped, not just freed, when dropped.
    std::unordered_map<ImGuiID, std::string> temp_texts;

    KitState() = default;
    KitState(const KitState&) = delete;
    KitState& operator=(const KitState&) = delete;
    ~KitState();
};

// Overwrites a string's bytes before emptying it.
void wipe(std::string& text);

// The state of the current context (created on first use).
KitState& kit_state();

}  // namespace ordyn_gui::components::detail
