#include "components/data_id.hpp"

#include <imgui_internal.h>

namespace ordyn_gui::components {

ImGuiID data_id(std::string_view key) {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    const ImGuiID seed = window ? window->IDStack.back() : 0;
    return ImHashData(key.data(), key.size(), seed);
}

void push_data_id(std::string_view key) { ImGui::PushOverrideID(data_id(key)); }

}  // namespace ordyn_gui::components
