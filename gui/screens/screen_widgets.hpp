#pragma once
// Small pieces the screens share: labels and plain toolkit widgets that tests
// can find by id, the form card frame, a turning spinner, the placeholder
// shown while a connection is made, and the frames of the window's panels.

#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "components/fonts.hpp"
#include "components/layout.hpp"

namespace ordyn_gui::screens {

// A label recorded under `id` with its text, so a headless test can read it.
void label(std::string_view id, std::string_view text, float size = components::kDefaultTextSize,
           ImU32 color = 0, components::FontFace face = components::FontFace::Regular);
// The same, wrapped at the right edge.
void label_wrapped(std::string_view id, std::string_view text,
                   float size = components::kDefaultTextSize, ImU32 color = 0);

// The toolkit's single-line edit with a hint under the widget id
// `widget_id`, at the width set for the next item. While it is being typed
// in and `value` is changed elsewhere (a window that focused the field on
// opening and was then given its text, a form reset), it lets go and shows
// the new text. True when the text changed in this frame.
bool input_with_hint(const char* widget_id, const char* hint, std::string& value, int flags = 0);
// A single-line text edit `width` wide (negative: to the right edge) with a
// hint; recorded under `id`. True when the text changed in this frame.
bool text_edit(std::string_view id, std::string_view hint, std::string& value, float width);
// A multi-line text edit `width` wide and `rows` lines of the current font
// high; while it is empty and not being edited it shows `hint` (the
// toolkit's multi-line edit has none). Recorded under `id`; true when the
// text changed in this frame.
bool text_edit_multiline(std::string_view id, std::string_view hint, std::string& value,
                         float width, int rows, int flags = 0);
// One entry of an open combo box showing `shown` whole, as data ("##" in a
// server's text would otherwise cut it); push an id per entry first. True
// when it was picked.
bool combo_entry(std::string_view shown, bool selected);
// The toolkit's check box, recorded under `id`; true when it was toggled.
bool checkbox(std::string_view id, std::string_view text, bool& value);

// Surface fill, 1 px outline stroke, corner radius 12, margins 16 and 12.
components::FrameStyle form_card_style();
// A form card with a registry id, drawn `width` wide.
void form_card(std::string_view id, components::FrameWidth width,
               const std::function<void()>& body);

// Draws an item centred in a column `column_width` wide that starts at the
// cursor (measured like kit rows: the previous frame's width).
void center_in_column(std::string_view id, float column_width, const std::function<void()>& draw);

// A turning arc the height of a text line (or `size`).
void spinner(float size = 0.0f);

// The VelkServers and Agents frames' state while a connection is made: a
// header with `title` and two skeleton blocks.
void connecting_placeholder(std::string_view title);

// A small explanatory text under a section header (11 pt, muted, wrapped).
void explanatory_label(std::string_view text);

// Panel frames of the layout.
components::FrameStyle top_bar_panel_frame();
components::FrameStyle central_panel_frame();
components::FrameStyle side_panel_frame();

}  // namespace ordyn_gui::screens
