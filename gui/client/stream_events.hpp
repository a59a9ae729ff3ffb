#pragma once
// Turns the items of the event-stream parser into the events of the chat
// stream and of the goal step stream.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/sse_parser.hpp"
#include "ordyn_velk/api/stream_types.hpp"

namespace ordyn_gui::client {

using ordyn_velk::api::GoalStreamEvent;
using ordyn_velk::api::StreamEvent;
using ordyn_velk::api::TokenUsage;

// How long a tool result's summary may be before it is cut.
inline constexpr std::size_t kToolSummaryMaxBytes = 120;

// The chat event for one data line, or nothing when the name is unknown, the
// data is not JSON or a required member is missing.
std::optional<StreamEvent> chat_event_from(std::string_view name, std::string_view data);

// The goal event for one data line, or nothing when the name is unknown or the
// data is not JSON.
std::optional<GoalStreamEvent> goal_event_from(std::string_view name, std::string_view data);

// The summary shown for a tool's result object: its "error" text, else its
// "result" (a string whole, any other value as compact JSON cut to 120 bytes
// on a character boundary plus "..."), else nothing.
std::optional<std::string> tool_result_summary(const nlohmann::json& result);

// Bytes in, chat events out. A server comment counts as a heartbeat with no
// idle time. Stops after Done or Error.
class ChatEventDecoder {
  public:
    explicit ChatEventDecoder(std::chrono::milliseconds idle_timeout = std::chrono::minutes(5),
                              std::size_t max_pending_bytes = SseParser::kMaxPendingBytes)
        : parser_(max_pending_bytes),
          idle_timeout_ms_(static_cast<std::uint64_t>(idle_timeout.count())) {}

    // `emit` returns false when nobody takes events any more.
    SseParser::Status feed(std::string_view bytes, FunctionRef<bool(StreamEvent&&)> emit);

  private:
    SseParser parser_;
    std::uint64_t idle_timeout_ms_;
};

// Bytes in, goal events out. Comments are ignored. Stops after Done or Error.
class GoalEventDecoder {
  public:
    explicit GoalEventDecoder(std::size_t max_pending_bytes = SseParser::kMaxPendingBytes)
        : parser_(max_pending_bytes) {}

    SseParser::Status feed(std::string_view bytes, FunctionRef<bool(GoalStreamEvent&&)> emit);

  private:
    SseParser parser_;
};

// The error an event stream ends with when one event grows past the limit.
std::string oversized_event_message(std::size_t max_pending_bytes);

}  // namespace ordyn_gui::client
