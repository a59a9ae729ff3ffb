#pragma once
// The prompt for a tool call that waits for the user's decision: Deny,
// Allow Always (never for destructive tools) and Allow, with an optional
// message for the agent.

#include <string>
#include <string_view>

#include "model/command_sink.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::screens {

// Sends the decision for `call` with the trimmed message (none when blank),
// empties the message and shows the next waiting call, if any.
void decide_tool_call(const app::PendingToolCall& call, bool approved, bool allow_always,
                      const app::SharedHandle& shared, worker::CommandSink& command_tx,
                      std::string& message);

}  // namespace ordyn_gui::screens
