#pragma once
// The chat transcript: every message of the open chat as a bubble (the
// user's on the right, replies on the left with their tool calls, reasoning,
// Markdown body and footer), the reply streaming in with its elapsed time,
// remaining-time estimate and stall warning, and the empty state. A secondary
// click on a message offers "Branch from here".

#include <cstdint>
#include <string>

#include "app/shared_state.hpp"
#include "components/chat/markdown.hpp"
#include "components/chat/message.hpp"
#include "worker/commands.hpp"

namespace ordyn_gui::screens {

using components::chat::MarkdownCache;
using components::chat::StreamProgress;
using components::chat::TranscriptRows;

// The central panel's contents.
void chat_view(bool show_thinking, const app::SharedHandle& shared,
               worker::CommandSender& command_tx, MarkdownCache& markdown_cache,
               StreamProgress& stream_progress, TranscriptRows& rows);

// The registry id of a message's clickable area ("msg_bubble/{n}").
std::string message_area_id(std::uint64_t message_index);

}  // namespace ordyn_gui::screens
