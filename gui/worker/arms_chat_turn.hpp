#pragma once
// Worker arms of the chat turn and tool decisions: the streamed turn
// (arms_chat_turn.cpp) and a decision that arrives between turns
// (arms_chat_tools.cpp).

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

// A chat turn with the message (worker/chat_turn.hpp).
void run_arm(Worker& worker, cmd::SendMessage& command);
// A chat turn with the last user message and the open chat; nothing
// without a last message.
void run_arm(Worker& worker, cmd::RetryMessage& command);
// A stop that arrives when no turn runs: ends a turn left streaming.
void run_arm(Worker& worker, cmd::StopChat& command);
// A decision that arrives when no turn runs (worker/tool_decisions.hpp).
void run_arm(Worker& worker, cmd::ToolDecision& command);

}  // namespace ordyn_gui::worker
