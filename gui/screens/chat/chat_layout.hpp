#pragma once
// The Chat screen's layout inside the central area: the chat list on the
// left, the header on top, the composer at the bottom, the tool approval
// prompt above it while a call waits, and the transcript in what is left.

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void chat_screen_layout(WindowState& app);

}  // namespace ordyn_gui::screens
