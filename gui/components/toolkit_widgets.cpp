#include "components/toolkit_widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/glyph_fallback.hpp"
#include "components/text_field.hpp"

namespace ordyn_gui::components::im {
namespace {

// What the toolkit shows of a label: the text before "##".
void note_label(const char* label) {
    if (!label) return;
    note_glyphs(std::string_view(label, ImGui::FindRenderedTextEnd(label) - label));
}

void note_text(const char* text) {
    if (text) note_glyphs(text);
}

// Right after the field `label`. Keyed by the field's id in its window: a
// value is read through once when it first shows, not every frame. (The
// item after a multi-line field is its group, so the id comes from the
// label.)
void note_field_text(const char* label, std::string_view value, ImGuiInputTextFlags flags) {
    if ((flags & ImGuiInputTextFlags_Password) != 0) return;
    note_typed_field();
    const ImGuiID key = ImHashStr("##noted_text", 0, ImGui::GetID(label));
    const int hash = static_cast<int>(ImHashData(value.data(), value.size()));
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetInt(key, ~hash) == hash) return;
    if (note_glyphs(value)) storage->SetInt(key, hash);
}

}  // namespace

bool begin(const char* name, bool* open, ImGuiWindowFlags flags) {
    // The title bar is drawn in the font current at Begin.
    if ((flags & ImGuiWindowFlags_NoTitleBar) == 0) note_label(name);
    return ImGui::Begin(name, open, flags);
}

bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    note_label(label);
    if ((flags & ImGuiComboFlags_NoPreview) == 0) note_text(preview);
    return ImGui::BeginCombo(label, preview, flags);
}

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
    note_label(label);
    return ImGui::Selectable(label, selected, flags, size);
}

bool button(const char* label, const ImVec2& size) {
    note_label(label);
    return ImGui::Button(label, size);
}

bool checkbox(const char* label, bool* value) {
    note_label(label);
    return ImGui::Checkbox(label, value);
}

bool radio_button(const char* label, bool active) {
    note_label(label);
    return ImGui::RadioButton(label, active);
}

bool tree_node_ex(const char* label, ImGuiTreeNodeFlags flags) {
    note_label(label);
    return ImGui::TreeNodeEx(label, flags);
}

bool tree_node_ex(const char* id, ImGuiTreeNodeFlags flags, std::string_view text) {
    note_glyphs(text);
    return ImGui::TreeNodeEx(id, flags, "%.*s", static_cast<int>(text.size()), text.data());
}

void text_unformatted(std::string_view text) {
    note_glyphs(text);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void set_tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    text_unformatted(text);
    ImGui::EndTooltip();
}

bool input_text(const char* label, std::string* value, ImGuiInputTextFlags flags) {
    const bool changed = ImGui::InputText(label, value, flags);
    note_field_text(label, *value, flags);
    return changed;
}

bool input_text_with_hint(const char* label, const char* hint, std::string* value,
                          ImGuiInputTextFlags flags) {
    if (value->empty()) note_text(hint);
    const bool changed = ImGui::InputTextWithHint(label, hint, value, flags);
    note_field_text(label, *value, flags);
    return changed;
}

bool input_text_multiline(const char* label, std::string* value, const ImVec2& size,
                          ImGuiInputTextFlags flags) {
    const bool changed = ImGui::InputTextMultiline(label, value, size, flags);
    note_field_text(label, *value, flags);
    return changed;
}

}  // namespace ordyn_gui::components::im
