#pragma once
// The frame of the screens' floating windows (the deployments' windows, the
// chat's Rename, Merge and History windows, the goal and template windows):
// an opaque titled toolkit window over a dimmed screen, `default_size` on
// appearing (a height of 0 follows the content, which scrolls once the
// screen is full), its body drawn by `body`. The window's rectangle is
// recorded under `id`. The window's first text field takes the keyboard
// when it opens, whichever button opened it. True when Escape asked the
// window to close: the caller closes it as its Cancel or close button would.
//
// A window appears centred (shifted down and right past any other such
// window already there) and in front; after that it stays where the user
// puts it and keeps its place among the others, coming to the front when it
// is clicked, as several may be open at once. It is only kept inside the
// screen. A pinned window stays centred and cannot be moved.

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "components/toolkit_widgets.hpp"

namespace ordyn_gui::screens {

enum class WindowPlacement { Movable, Pinned };

namespace floating_detail {
// Sets up the next window (place, size, look) and returns its flags; the
// count of pushed style values is left for `after_begin`.
// `top_centre`, when given, is where the middle of a movable window's top
// edge goes when it appears (instead of the screen's centre).
ImGuiWindowFlags before_begin(const std::string& name, ImVec2 default_size,
                              WindowPlacement placement,
                              std::optional<ImVec2> top_centre = std::nullopt);
// Restores the style, keeps the window on screen and the dimming behind
// it, and records it; false when its body is not to be drawn.
bool after_begin(const char* title, const char* id, bool open);
// Inside one of our windows: Escape was pressed for it (it is the one in
// front, and nothing stands over it).
bool escape_pressed();
}  // namespace floating_detail

template <class Body>
bool modal_window(const char* title, const char* id, ImVec2 default_size, Body&& body,
                  WindowPlacement placement = WindowPlacement::Movable,
                  std::optional<ImVec2> top_centre = std::nullopt) {
    const std::string name = fmt::format("{}##{}", title, id);
    const ImGuiWindowFlags flags =
        floating_detail::before_begin(name, default_size, placement, top_centre);
    const bool open = components::im::begin(name.c_str(), nullptr, flags);
    bool escape = false;
    if (floating_detail::after_begin(title, id, open)) {
        // The next text field submitted in this window (buttons take no
        // keyboard focus).
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        escape = floating_detail::escape_pressed();
        body();
    }
    ImGui::End();
    return escape;
}

template <class Body>
bool deployment_window(const char* title, const char* id, ImVec2 default_size, Body&& body) {
    return modal_window(title, id, default_size, std::forward<Body>(body));
}

}  // namespace ordyn_gui::screens
