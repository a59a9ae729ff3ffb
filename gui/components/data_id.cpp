#include "components/data_id.hpp"

#include <imgui_internal.h>

namespace ordyn_gui::components {

ImGuiID data_id(std::string_view key) {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    const ImGuiID seed = window ? window->IDStack.back() : 0;
    const ImGuiID id = ImHashData(key.data(), key.size(), seed);
    // The toolkit's own GetID keeps a held item alive; an id made here must
    // too, or a press lasting more than a frame is dropped before release.
    if (ImGui::GetCurrentContext()) ImGui::KeepAliveID(id);
    return id;
}

void push_data_id(std::string_view key) {
    ImGui::PushOverrideID(data_id(key));
}

}  // namespace ordyn_gui::components
