#pragma once
// The reader tasks of the two event streams. Each reads one streamed
// response, cuts it into events and hands them over through a bounded
// channel of 64 (the chat reader hands over the events of one read at
// once); dropping the receiving end ends the transfer at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// A copy of a response's raw bytes as they arrive, for the last-turn
// inspector: the first `limit` bytes are kept, the rest only counted. The
// reader writes it while the turn's owner may read it, hence the lock.
class RawResponseTap {
  public:
    explicit RawResponseTap(std::size_t limit) : limit_(limit) {}
    void add(std::string_view bytes);
    void set_status(long status);
    // The kept bytes, and how many more arrived.
    struct Copy {
        std::string bytes;
        std::uint64_t cut = 0;
        long status = 0;
    };
    Copy copy() const;

  private:
    mutable std::mutex mutex_;
    const std::size_t limit_;
    std::string bytes_;
    std::uint64_t cut_ = 0;
    long status_ = 0;
};

// "Stream idle for {}s — server may be hung or unreachable"
std::string idle_error_text(std::chrono::milliseconds idle_timeout);

// Reads the chat stream to its end; sends Error for a body that ends early,
// fails, stays silent past the idle limit or holds an oversized event.
void read_chat_stream(StreamTransfer& transfer, ordyn_velk::Sender<StreamEvent>& events,
                      StreamTiming timing, std::stop_token stop = {},
                      std::shared_ptr<RawResponseTap> tap = nullptr);

// Reads a goal step stream to its end; a body that ends early just ends the
// channel, a failed read sends Error. No timer.
void read_goal_stream(StreamTransfer& transfer, ordyn_velk::Sender<GoalStreamEvent>& events,
                      std::stop_token stop = {});

// Start the reader task for an opened transfer and return the receiving end.
ordyn_velk::Receiver<StreamEvent> start_chat_reader(std::unique_ptr<StreamTransfer> transfer,
                                                    StreamTiming timing,
                                                    std::shared_ptr<RawResponseTap> tap = nullptr);
ordyn_velk::Receiver<GoalStreamEvent> start_goal_reader(std::unique_ptr<StreamTransfer> transfer);

}  // namespace ordyn_gui::client
