#pragma once
// Internals shared by the kit's files: the record of an open frame, and
// colour helpers that honour the layer opacity.

#include <imgui.h>
#include <imgui_internal.h>

#include "components/layout.hpp"

namespace ordyn_gui::components::detail {

struct OpenFrame {
    ImDrawListSplitter splitter;
    ImDrawList* draw_list = nullptr;
    ImGuiWindow* window = nullptr;
    FrameStyle style;
    bool exact = false;
    ImVec2 start, inner_start;
    float inner_right = 0;
    float saved_work_right = 0, saved_content_right = 0;
};

// A colour with the current style alpha (layer opacity, disabled look)
// applied, for drawing straight into a draw list.
inline ImU32 draw_color(ImU32 c) {
    return ImGui::GetColorU32(c);
}

// Paints a frame's shadow, fill and border into `dl`.
void paint_frame(ImDrawList* dl, ImVec2 min, ImVec2 max, const FrameStyle& style);

// Asks for another frame within 16 ms (something animates).
void keep_animating();

}  // namespace ordyn_gui::components::detail

#include <string_view>

#include "components/fonts.hpp"

namespace ordyn_gui::components::detail {

// Everything a kit push button (buttons, tabs, chips, menu items) decides.
struct ButtonShape {
    std::string_view id;     // hashed into the widget id
    std::string_view shown;  // the text drawn
    float font_size = kDefaultTextSize;
    FontFace face = FontFace::Regular;
    ImU32 fill = 0, text = 0, stroke = 0;
    float stroke_width = 0;
    float rounding = 0;
    ImVec2 min_size{0, 0};
    ImVec2 padding{4, 1};
    float width = 0;  // exact width when > 0
    bool align_left = false;
    bool enabled = true;
    bool expand_on_hover = true;
    ImU32 hover_fill = 0;      // fill while hovered, when set
    std::string_view tooltip;  // shown while hovered and enabled
    // The tooltip only repeats the label: shown only while the label is cut.
    bool tooltip_when_cut = false;
    std::string_view registry_id, registry_label;
};

ImVec2 button_shape_size(const ButtonShape& button_shape);
bool draw_button(const ButtonShape& button_shape);

// Shows `text` as a tooltip once the last item has been hovered a moment.
void hover_text(std::string_view text);

}  // namespace ordyn_gui::components::detail
