/*
 * A masked input for secrets, plus the Enter check it shares with other fields.
 */
#include "components/secret_field.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit_state.hpp"
#include "components/registry.hpp"

namespace ordyn_gui::components {

bool enter_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
        // Keys are looked up through the legacy key map, and an index below zero is an unmapped
        // key that is skipped. Repeat is off, so holding Enter reports only once.
        const int index = io.KeyMap[key];
        if (index >= 0 && ImGui::IsKeyPressed(index, false)) return true;
    }
    return false;
}

bool secret_field(std::string_view id, std::string_view hint, float width, std::string& value) {
    const std::string widget_id = "##" + std::string(id);
    const std::string hint_text(hint);
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(widget_id.c_str(), hint_text.c_str(), &value,
                             ImGuiInputTextFlags_Password);
    const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
    // Recorded under the plain id with the hint as its label, so tests find the field by `id`, not
    // by the hidden toolkit id.
    record_last_item(id, hint);
    return entered;
}

void wipe_secret(std::string& text) {
    detail::wipe(text);
}

}  // namespace ordyn_gui::components
