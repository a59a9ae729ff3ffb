#pragma once
// Carrying out the user's decision on a tool call. An approved call of one
// of the local tools runs on this machine (inside the sandbox the local tool
// executor enforces) and its result goes to the server with the decision;
// every other decision goes alone. Outcomes reach the interface through
// the chat stream and the log, never through an event of their own.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/api_client.hpp"
#include "local_tools/executor.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::worker {

// Watches for the user's Stop while a local tool runs: returns once `done`
// fires, or as soon as the user stopped the turn (true), which ends the tool
// at once.
using StopWatch = std::function<bool(std::stop_token done)>;

// Runs the decision to its end. `in_turn` only changes the text logged for
// a decision that could not be sent ("Tool confirm: {}" inside a turn,
// "Tool confirm failed: {}" outside). With a `watch`, the tool runs on a
// thread of its own while the watch runs on this one; true when the watch
// saw the user stop (the tool's result, an error then, is still posted).
bool execute_tool_decision(const client::ApiClient& api, const app::SharedHandle& shared,
                           const cmd::ToolDecision& decision, bool in_turn,
                           std::chrono::milliseconds retry_step, std::stop_token stop = {},
                           const StopWatch& watch = nullptr);

// Posts the approval with the local tool's result: up to three attempts,
// again after attempt x `retry_step` when the transport failed or the
// server answered 5xx without saying it has no pending stream. Allow
// Always is never claimed for a result. The error is the last attempt's.
client::Result<void> post_tool_result(const client::ApiClient& api, std::string_view call_id,
                                      std::string_view chat_id, std::string_view tool_name,
                                      const nlohmann::json& params,
                                      const std::optional<std::string>& message,
                                      const local_tools::ClientToolResult& result,
                                      std::chrono::milliseconds retry_step,
                                      std::stop_token stop = {});

// The agent scope of a local tool run: the selected agent's id, or
// "default" without one.
std::string name_or_default(const std::optional<std::string>& value);

}  // namespace ordyn_gui::worker
