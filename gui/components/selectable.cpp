/*
 * A selectable row drawn as an unlabelled toolkit selectable with the text painted over it, so the
 * shown text never becomes part of the widget's id.
 */
#include "components/selectable.hpp"
#include "components/data_id.hpp"

#include <imgui.h>

#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

bool selectable_label(std::string_view shown, bool selected, float size, std::string_view id,
                      FontFace face) {
    const std::string_view key = id.empty() ? shown : id;
    const ImVec2 ts = text_size(shown, size, face);
    push_data_id(key);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The width is the text plus one frame padding. The text below starts half a padding in, which
    // leaves half a padding on each side.
    const bool clicked = ImGui::Selectable("##selectable", selected, 0, ImVec2(ts.x + pad.x, ts.y));
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    {
        FontScope f(size, face);
        note_glyphs(shown);
        ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + pad.x * 0.5f, min.y),
                                            ImGui::GetColorU32(palette().text), shown.data(),
                                            shown.data() + shown.size());
    }
    // Recorded after the id is popped, under the key, with the shown text as its label.
    record_last_item(key, shown);
    return clicked;
}

}  // namespace ordyn_gui::components
