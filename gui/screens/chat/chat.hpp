#pragma once
// The chat screen's panel contents, which the chat screen layout hands out:
// the chat list (left, screens/chat/chat_list.cpp), the header (top,
// screens/chat/chat_header.cpp), the composer (bottom, screens/chat/composer.cpp), the
// tool approval prompt (above the composer while a call waits,
// screens/chat/tool_approval.cpp) and the transcript (the rest, in
// screens/chat/chat_transcript.hpp).

#include <string>
#include <string_view>

#include "model/command_sink.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"
#include "screens/chat/chat_transcript.hpp"

namespace ordyn_gui::screens {
struct WindowState;
struct ToolPromptState;
}  // namespace ordyn_gui::screens

namespace ordyn_gui::screens {

// The side panel, ending with the chat windows.
void chat_side_panel(WindowState& app);
void chat_header_host(WindowState& app);
void composer_frame(WindowState& app);
// Whether a tool call waits for a decision. The prompt keeps its own copy
// of the call (`prompt.box`), taken again only when the waiting call is
// another or has other parameters; the message typed is emptied when the
// call id changes.
bool take_waiting_tool_call(const app::SharedHandle& shared, ToolPromptState& prompt);
// The prompt for the call in `prompt.box`: its summary, the box showing the
// call whole, the optional message to the agent (in `prompt`) and Deny,
// Allow Always and Allow.
void tool_approval_host(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                        ToolPromptState& prompt);

}  // namespace ordyn_gui::screens
