#pragma once
// The raw request and response of recent chat turns, for the settings
// panel's "Last Turn (raw)" card. The chat turn appends one record when it
// ends, so the newest record is last. A record never holds the request's
// headers: the Authorization header and the token stay out of it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ordyn_velk::turn_capture {

struct TurnCapture {
    std::string chat_id;
    std::string agent_id;
    std::string method;    // "POST"
    std::string label;     // what the request was for: "chat"
    std::string url;       // the address posted to, without a query
    std::string request;   // raw request body
    std::string response;  // raw response body (the event stream), capped
    std::optional<std::string> error;
    std::uint64_t started_at_ms = 0;
    std::uint32_t event_count = 0;
    std::uint64_t duration_ms = 0;
    std::optional<std::uint16_t> status;
};

inline constexpr std::size_t kTurnCaptureCapacity = 10;

void append(TurnCapture capture);
std::optional<TurnCapture> last();
std::vector<TurnCapture> all();

}  // namespace ordyn_velk::turn_capture
