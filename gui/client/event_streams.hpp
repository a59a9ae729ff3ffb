#pragma once
// The reader tasks of the two event streams. Each reads one streamed
// response, cuts it into events and hands them over through a bounded
// channel of 64; dropping the receiving end ends the transfer at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "client/http_transport.hpp"
#include "client/stream_events.hpp"
#include "ordyn_velk/channel.hpp"

namespace ordyn_gui::client {

inline constexpr std::size_t kStreamChannelCapacity = 64;
inline constexpr std::string_view kStreamClosedEarly =
    "Stream closed before a final event was received";

// The chat reader's watch over a silent connection.
struct StreamTiming {
    // A Heartbeat after every interval spent without a byte.
    std::chrono::milliseconds heartbeat_interval{5'000};
    // The turn fails once this long passed without a byte.
    std::chrono::milliseconds idle_timeout{300'000};
};

// "Stream idle for {}s — server may be hung or unreachable"
std::string idle_error_text(std::chrono::milliseconds idle_timeout);

// Reads the chat stream to its end; sends Error for a body that ends early,
// fails, stays silent past the idle limit or holds an oversized event.
void read_chat_stream(StreamTransfer& transfer, ordyn_velk::Sender<StreamEvent>& events,
                      StreamTiming timing, std::stop_token stop = {});

// Reads a goal step stream to its end; a body that ends early just ends the
// channel, a failed read sends Error. No timer.
void read_goal_stream(StreamTransfer& transfer, ordyn_velk::Sender<GoalStreamEvent>& events,
                      std::stop_token stop = {});

// Start the reader task for an opened transfer and return the receiving end.
ordyn_velk::Receiver<StreamEvent> start_chat_reader(std::unique_ptr<StreamTransfer> transfer,
                                                    StreamTiming timing);
ordyn_velk::Receiver<GoalStreamEvent> start_goal_reader(std::unique_ptr<StreamTransfer> transfer);

}  // namespace ordyn_gui::client
