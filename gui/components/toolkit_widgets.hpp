#pragma once
// The toolkit's own widgets, for screens that draw them as they are: each
// hands the text it shows (a label up to its "##", a combo's preview, a
// window's title, a tooltip, a field's text) to the glyph fallback before
// the toolkit draws it, so a letter the fonts lack is drawn from the next
// frame on instead of the replacement glyph. Screens call these in place of
// the ImGui calls of the same name.

#include <string>
#include <string_view>

#include <imgui.h>

namespace ordyn_gui::components::im {

bool begin(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);
bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
bool selectable(const char* label, bool selected = false, ImGuiSelectableFlags flags = 0,
                const ImVec2& size = ImVec2(0, 0));
bool button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool checkbox(const char* label, bool* value);
bool radio_button(const char* label, bool active);
// A node whose label is its id (up to "##").
bool tree_node_ex(const char* label, ImGuiTreeNodeFlags flags = 0);
// A node shown as `text` under an id of its own: the text may hold "##".
bool tree_node_ex(const char* id, ImGuiTreeNodeFlags flags, std::string_view text);
void text_unformatted(std::string_view text);
// The tooltip of the item just drawn, in the current font.
void set_tooltip(std::string_view text);

// The text fields. The text a field shows while it is not typed in goes to
// the glyph fallback when it differs from what the field last gave it
// (a server value filled in, a form reset); while it is typed in, its own
// copy does (note_typed_field). A password field's text is never given.
bool input_text(const char* label, std::string* value, ImGuiInputTextFlags flags = 0);
bool input_text_with_hint(const char* label, const char* hint, std::string* value,
                          ImGuiInputTextFlags flags = 0);
bool input_text_multiline(const char* label, std::string* value, const ImVec2& size = ImVec2(0, 0),
                          ImGuiInputTextFlags flags = 0);

}  // namespace ordyn_gui::components::im
