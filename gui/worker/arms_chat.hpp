#pragma once
// Worker arms: the streamed chat turn, tool decisions and keepalives, stored chat messages and the tool-call history.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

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
