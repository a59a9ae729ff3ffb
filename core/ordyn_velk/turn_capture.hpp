#pragma once
// The raw request and response of recent chat turns, for the settings
// panel's "Last Turn (raw)" card. Nothing appends to it yet; a writer appends
// at the end so the newest record is last.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ordyn_velk::turn_capture {

struct TurnCapture {
    std::string chat_id;
    std::string agent_id;
    std::string url;
    std::string request;   // raw request body
    std::string response;  // raw response body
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
