#include "screens/deployment_window_frame.hpp"

#include <algorithm>
#include <cmath>

#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace floating_detail {

namespace {

constexpr float kScreenMargin = 16.0f;
constexpr float kCascadeStep = 28.0f;
constexpr const char* kBackdropName = "##floating_window_backdrop";

ImRect screen_rect() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    return ImRect(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
}

bool is_floating(const ImGuiWindow* w) {
    const ImGuiWindowFlags f = w->Flags;
    return (f & ImGuiWindowFlags_NoSavedSettings) && !(f & ImGuiWindowFlags_NoTitleBar) &&
           !(f &
             (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) &&
           w->WasActive;
}

// How far a window appearing now is shifted: one step further for each of
// our windows whose centre stands where it would go.
float cascade_shift(const std::string& name, ImVec2 centre) {
    float shift = 0;
    for (bool moved = true; moved;) {
        moved = false;
        for (const ImGuiWindow* w : GImGui->Windows) {
            if (name == w->Name || !is_floating(w)) continue;
            const ImVec2 c(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f);
            if (std::fabs(c.x - (centre.x + shift)) < kCascadeStep * 0.5f &&
                std::fabs(c.y - (centre.y + shift)) < kCascadeStep * 0.5f) {
                shift += kCascadeStep;
                moved = true;
            }
        }
    }
    return shift;
}

// The one dimming layer under our windows, drawn once a frame; each window
// keeps it behind itself, so it ends up behind the lowest. It never takes
// focus (it takes no input), and it must not be made a "never in front"
// window either: the toolkit puts such windows at the very back.
void draw_backdrop() {
    const ImGuiWindow* known = ImGui::FindWindowByName(kBackdropName);
    if (known && known->LastFrameActive == GImGui->FrameCount) return;
    const ImRect screen = screen_rect();
    ImGui::SetNextWindowPos(screen.Min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(screen.GetSize(), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(kBackdropName, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(2);
    // The toolkit keeps a window that never comes forward on focus at the
    // very back when it is made; it goes in front of everything here, and
    // each of our windows then puts it behind itself.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::GetWindowDrawList()->AddRectFilled(screen.Min, screen.Max, components::COLOR_SCRIM);
    components::record_item("floating_window_backdrop", {}, screen.Min, screen.Max, true,
                            components::ItemKind::Overlay);
    // What is behind the dimming takes no keys while our windows are open.
    components::mark_backdrop(kBackdropName);
    ImGui::End();
}

int display_index(const ImGuiWindow* w) {
    const ImVector<ImGuiWindow*>& all = GImGui->Windows;
    for (int i = 0; i < all.Size; ++i)
        if (all[i] == w) return i;
    return -1;
}

}  // namespace

ImGuiWindowFlags before_begin(const std::string& name, ImVec2 default_size,
                              WindowPlacement placement, std::optional<ImVec2> top_centre) {
    draw_backdrop();
    const ImRect screen = screen_rect();
    const ImVec2 room(std::max(screen.GetWidth() - 2 * kScreenMargin, 1.0f),
                      std::max(screen.GetHeight() - 2 * kScreenMargin, 1.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (placement == WindowPlacement::Pinned) {
        flags |= ImGuiWindowFlags_NoMove;
        ImGui::SetNextWindowPos(screen.GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    } else if (top_centre) {
        ImGui::SetNextWindowPos(*top_centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.0f));
    } else {
        const ImVec2 centre = screen.GetCenter();
        const float shift = cascade_shift(name, centre);
        ImGui::SetNextWindowPos(ImVec2(centre.x + shift, centre.y + shift), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
    }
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
    // Opaque, like the kit's dialogs: what is under the window must not
    // show through its text.
    const components::Palette& pal = components::palette();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.outline);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, pal.surface);
    return flags;
}

bool escape_pressed() {
    // Our dimming is the frontmost (no dialog stands over it) and no popup
    // is open; of our windows, only the one in front answers.
    if (!components::modal_escape(kBackdropName)) return false;
    const ImGuiWindow* current = ImGui::GetCurrentWindow()->RootWindow;
    const int mine = display_index(current);
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (w != current && is_floating(w) && display_index(w) > mine) return false;
    }
    return true;
}

bool after_begin(const char* title, const char* id, bool open) {
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Kept on the screen, whatever moved it there (a drag, a smaller window).
    const ImRect screen = screen_rect();
    ImVec2 pos = window->Pos;
    pos.x = std::max(std::min(pos.x, screen.Max.x - window->Size.x), screen.Min.x);
    pos.y = std::max(std::min(pos.y, screen.Max.y - window->Size.y), screen.Min.y);
    if (std::fabs(pos.x - window->Pos.x) >= 0.5f || std::fabs(pos.y - window->Pos.y) >= 0.5f)
        ImGui::SetWindowPos(pos);
    if (ImGuiWindow* dim = ImGui::FindWindowByName(kBackdropName);
        dim && display_index(dim) > display_index(window))
        ImGui::BringWindowToDisplayBehind(dim, window);
    if (!open) return false;
    components::record_item(id, title, window->Pos,
                            ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
    return true;
}

}  // namespace floating_detail

}  // namespace ordyn_gui::screens
