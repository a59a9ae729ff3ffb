#pragma once
// The toolkit's text fields, as the screens share them.

#include <string_view>

#include <imgui.h>

namespace ordyn_gui::components {

// While the field `id` is being typed in, the toolkit edits its own copy of
// the text and writes it back each frame. A text changed elsewhere (a
// message sent, queued messages put back) is put into that copy here, so
// the field keeps the keyboard and what is typed next lands after it: the
// cursor goes to the end, and undo starts again from this text. Call it
// before the field is drawn in the frame. A field not being typed in shows
// the text as it is; when it is typed in again its cursor starts at the
// end of it.
void replace_field_text(ImGuiID id, std::string_view text);

// Called right after a text field (record_last_item does, for every
// widget it records): when it is the field being typed in, what it holds at
// the end of the frame goes to the glyph fallback in the current font, so a
// letter first typed there is drawn from the next frame on. Password
// fields are left out. Costs a comparison unless the text changed.
void note_typed_field();

// For a form that opens inside a window that stays (a tab, a card): the
// next text field drawn in the window takes the keyboard when the form is
// drawn after a frame without it, as a window's first field does when the
// window opens. `id` names the form within the current window.
void focus_when_shown(std::string_view id);

}  // namespace ordyn_gui::components
