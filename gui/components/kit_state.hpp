#pragma once
// State the kit keeps per Dear ImGui context: animated values by id, the
// queue of clicked links, the item registry of the frame, and scratch space
// of open frames. Dropped with its context. Internal to the kit.

#include <cstdint>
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
    // The size the user gave each resizable panel, kept while the layout
    // shows it narrower.
    std::unordered_map<ImGuiID, float> panel_wanted;
    // Each toast's height in the previous frame, by toast id: a long message
    // wraps, and the toasts above it make room.
    std::unordered_map<std::uint64_t, float> toast_heights;
    // Text a widget keeps between frames without its caller holding it (a
    // key being typed): wiped, not just freed, when dropped.
    std::unordered_map<ImGuiID, std::string> temp_texts;
    // The frontmost dimmed window (modal_backdrop): the one drawn last in
    // the previous frame, and so far in this one; and whether a popup was
    // open when this frame started.
    struct Backdrop {
        ImGuiID id = 0;
        ImGuiWindow* window = nullptr;
    };
    Backdrop backdrop_last;
    Backdrop backdrop_now;
    bool popup_open_last = false;
    // The text field being typed in, as the widget after it reported it
    // this frame, with the font it is drawn in; and what of it the glyph
    // fallback was last given.
    struct TypedField {
        ImGuiID id = 0;
        ImFont* font = nullptr;
        int length = -1;  // in the toolkit's characters
    };
    TypedField typed_now;
    TypedField typed_noted;

    KitState() = default;
    KitState(const KitState&) = delete;
    KitState& operator=(const KitState&) = delete;
    ~KitState();
};

// As the frame ends: the text of the field typed in goes to the glyph
// fallback when it changed (text_field.cpp).
void note_typed_text(ImGuiContext& ctx, KitState& state);

// Overwrites a string's bytes before emptying it.
void wipe(std::string& text);

// The state of the current context (created on first use).
KitState& kit_state();

}  // namespace ordyn_gui::components::detail
