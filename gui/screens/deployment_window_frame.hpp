#pragma once
// The frame of a modal window (the deployments' windows, the chat's
// Rename and History windows): a titled toolkit window over a dimmed
// screen, kept centred and inside the screen, `default_size` on appearing
// (a height of 0 follows the content, which scrolls once the screen is
// full), its body drawn by `body`. The window's rectangle is recorded under
// `id`. The window's first text field takes the keyboard when it opens,
// whichever button opened it. True when Escape asked the window to close:
// the caller closes it as its Cancel or close button would.

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

template <class Body>
bool modal_window(const char* title, const char* id, ImVec2 default_size, Body&& body) {
    const bool escape = components::modal_escape(id);
    const std::string name = fmt::format("{}##{}", title, id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    constexpr float kScreenMargin = 16.0f;
    const ImVec2 room(std::max(vp->Size.x - 2 * kScreenMargin, 1.0f),
                      std::max(vp->Size.y - 2 * kScreenMargin, 1.0f));
    // What is behind stays reachable: a window may open another (a backup's
    // confirmation) and the list may switch the window to another deployment.
    components::modal_backdrop(id, /*pass_clicks=*/true);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    const float width = std::min(default_size.x, room.x);
    if (default_size.y <= 0) {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(width, 0.0f), 0),
                                            ImVec2(width > 0 ? width : room.x, room.y));
    } else {
        ImGui::SetNextWindowSize(ImVec2(width, std::min(default_size.y, room.y)),
                                 ImGuiCond_Appearing);
        ImGui::SetNextWindowSizeConstraints(ImVec2(1, 1), room);
    }
    // Opaque, like the kit's dialogs: the list under the window must not
    // show through its text.
    const components::Palette& pal = components::palette();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.outline);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, pal.surface);
    const bool open = ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (open) {
        components::record_item(id, title, ImGui::GetWindowPos(),
                                ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                       ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
        // The next text field submitted in this window (buttons take no
        // keyboard focus).
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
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
