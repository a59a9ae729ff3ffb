#pragma once
// The chat turn as the interface sees it: streamed text, reasoning and tool
// calls grow the live turn in SharedState; tool confirmations are answered
// from the agent's loaded permissions or queued for the user; the turn's
// end, cancel or failure folds the live turn into one transcript message;
// a finished turn sends the next queued message. The entry point,
// apply_chat_turn_event, is declared with the event application.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::app {

// Tool names from the stream may carry this prefix, the mark of a tool that
// runs on the server; calls keep it, and a result finds its call by the name
// without it.
inline constexpr std::string_view kToolNamePrefix = "ordyn:";

// The name without a leading "ordyn:".
std::string_view short_tool_name(std::string_view name);

// The last entry whose name equals `name`, or whose name without the prefix
// equals `short_name`, byte for byte.
ToolCallEntry* find_last_tool_call(std::vector<ToolCallEntry>& calls, std::string_view short_name,
                                   std::string_view name);

// Longest summary of an embedded result, in bytes, before "..." is added.
inline constexpr std::size_t kToolSummaryLimit = 120;

// The summary of a result embedded in a streamed chunk: the error when
// there is one, else the compact JSON of the value's "result" member cut to
// 120 bytes on a character boundary (with "..." when cut), else none.
std::optional<std::string> tool_event_summary(const std::optional<std::string>& error,
                                              const Json& value);

// The level the agent's permissions give a tool: its own entry under
// "tools" (the first with that name and a string level), else "default";
// none when the permissions are not loaded or say nothing usable.
std::optional<std::string> tool_permission_level(const std::optional<Json>& permissions,
                                                 std::string_view tool);

}  // namespace ordyn_gui::app
