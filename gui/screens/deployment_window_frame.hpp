#pragma once
// The frame of a screen's window (the deployment windows, the goal windows):
// an opaque titled toolkit window, centred when it appears (moved by
// `offset`, so that windows open together do not cover each other exactly),
// `default_size` on appearing (0 on an axis fits the content), its body
// drawn by `body`. The window's rectangle is recorded under `id`.

#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

template <class Body>
void framed_window(const char* title, const char* id, ImVec2 default_size,
                   ImGuiWindowFlags flags, ImVec2 offset, Body&& body) {
    const std::string name = fmt::format("{}##{}", title, id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 centre = vp->GetCenter();
    ImGui::SetNextWindowPos(ImVec2(centre.x + offset.x, centre.y + offset.y), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(default_size, ImGuiCond_Appearing);
    // Opaque, like the kit's dialogs: the list under the window must not
    // show through its text.
    const components::Palette& pal = components::palette();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.outline);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, pal.surface);
    const bool open = ImGui::Begin(
        name.c_str(), nullptr, flags | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    if (open) {
        components::record_item(id, title, ImGui::GetWindowPos(),
                                ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                       ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
        body();
    }
    ImGui::End();
}

template <class Body>
void deployment_window(const char* title, const char* id, ImVec2 default_size, Body&& body) {
    framed_window(title, id, default_size, 0, ImVec2(0, 0), std::forward<Body>(body));
}

}  // namespace ordyn_gui::screens
