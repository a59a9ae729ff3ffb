#pragma once
// The Chat screen's layout inside the central area: the chat list on the
// left, the header on top, the composer at the bottom, the tool approval
// prompt above it while a call waits, and the transcript in what is left.

#include <optional>
#include <string>

#include "model/shared_records.hpp"
#include "screens/chat/tool_call_text.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void chat_screen_layout(WindowState& app);

// Empties the prompt's message whenever the waiting call changes (a new
// call, another call, or none any more); the same call keeps what the user
// typed.
void track_tool_prompt(WindowState& app, const std::optional<app::PendingToolCall>& waiting);

}  // namespace ordyn_gui::screens
