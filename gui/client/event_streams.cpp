/*
 * Starts and runs the reader tasks that turn one streamed HTTP response into events on a bounded
 * channel. start_reader builds the channel and ties the receiver's drop to the transfer's
 * canceller. It then spawns a task that owns the transfer and the sender through a shared state,
 * calls read_chat_stream or read_goal_stream, and lets both go when reading ends. The chat reader
 * hands over each read's events as a batch, copies raw bytes into an optional RawResponseTap, and
 * sends a Heartbeat per tick. It ends with one Error for idle silence, an oversized event, an
 * early end or a failure. The goal reader passes events one by one and reports only a failed read.
 */
#include "client/event_streams.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "ordyn_velk/runtime.hpp"

namespace ordyn_gui::client {

namespace {

using Clock = std::chrono::steady_clock;

// What the reader task owns: the transfer and the only sender, both let go
// as soon as the reader ends so the consumer sees the channel close.
template <class Event>
struct ReaderState {
    std::unique_ptr<StreamTransfer> transfer;
    std::optional<ordyn_velk::Sender<Event>> sender;
};

template <class Event, class Read>
ordyn_velk::Receiver<Event> start_reader(const char* name, std::unique_ptr<StreamTransfer> transfer,
                                         Read read) {
    auto [tx, rx] = ordyn_velk::bounded_channel<Event>(kStreamChannelCapacity);
    // Dropping the receiver wakes the transfer wherever it waits.
    tx.set_close_callback([canceller = transfer->canceller()] { canceller.cancel(); });
    // The task holds this state. The close callback holds only a copy of the canceller, whose
    // state outlives the transfer, so a receiver dropped after the reset below still finds a live
    // state and merely sets its flag.
    auto state = std::make_shared<ReaderState<Event>>();
    state->transfer = std::move(transfer);
    state->sender.emplace(std::move(tx));
    ordyn_velk::runtime::spawn(name, [state, read](std::stop_token stop) {
        read(*state->transfer, *state->sender, stop);
        // The sender goes first, so the channel closes as soon as reading ends. Releasing the
        // transfer then tears down its curl handles.
        state->sender.reset();
        state->transfer.reset();
    });
    return std::move(rx);
}

}  // namespace

std::string idle_error_text(std::chrono::milliseconds idle_timeout) {
    // Whole seconds, truncated: 300000 ms gives "Stream idle for 300s", 1500 ms gives "1s".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(idle_timeout).count();
    return "Stream idle for " + std::to_string(seconds) +
           "s \xE2\x80\x94 server may be hung or unreachable";
}

void RawResponseTap::add(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // std::min keeps this from wrapping. With limit 10, 8 bytes kept and 5 arriving: room 2, kept
    // 2, cut grows by 3.
    const std::size_t room = limit_ - std::min(limit_, bytes_.size());
    const std::size_t kept = std::min(room, bytes.size());
    bytes_.append(bytes.substr(0, kept));
    cut_ += bytes.size() - kept;
}

void RawResponseTap::set_status(long status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

RawResponseTap::Copy RawResponseTap::copy() const {
    std::lock_guard lock(mutex_);
    return {bytes_, cut_, status_};
}

void read_chat_stream(StreamTransfer& transfer, ordyn_velk::Sender<StreamEvent>& events,
                      StreamTiming timing, std::stop_token stop,
                      std::shared_ptr<RawResponseTap> tap) {
    ChatEventDecoder decoder(timing.idle_timeout);
    bool over = false;  // a final event went out, or nobody listens any more
    auto last_activity = Clock::now();

    auto emit = [&](StreamEvent&& e) {
        if (!events.send(std::move(e), stop)) {
            over = true;
            return false;
        }
        return true;
    };
    // The events of one read go over together: a server that flushes every
    // token sends a read's worth of tiny events, and a hand-over each would
    // make the intake follow the consumer's wake-ups rather than the bytes.
    std::vector<StreamEvent> batch;
    // Never refuses, so the decoder always finishes the read; whether the consumer still listens
    // is learnt from send_all below.
    auto collect = [&](StreamEvent&& e) {
        batch.push_back(std::move(e));
        return true;
    };
    auto on_bytes = [&](std::string_view bytes) {
        last_activity = Clock::now();
        if (tap) tap->add(bytes);
        const SseParser::Status status = decoder.feed(bytes, collect);
        // An empty batch counts as handed. A refused send_all means the receiver is gone or stop
        // was requested.
        const bool handed = batch.empty() || events.send_all(batch, stop);
        batch.clear();
        if (!handed) {
            over = true;
            return false;
        }
        // The status is read only after the batch went out, so events decoded before a final event
        // or an oversized one still reach the consumer.
        switch (status) {
            case SseParser::Status::Ok:
                return true;
            case SseParser::Status::Stopped:
                over = true;
                return false;
            case SseParser::Status::TooLarge:
                events.send(
                    StreamEvent::Error{oversized_event_message(SseParser::kMaxPendingBytes)}, stop);
                over = true;
                return false;
        }
        return false;
    };
    auto on_tick = [&] {
        // Idle time runs from the last byte, not the last tick. With the defaults there is a
        // Heartbeat about every 5 s, and at 300 s of silence an Error instead.
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_activity);
        if (idle >= timing.idle_timeout) {
            events.send(StreamEvent::Error{idle_error_text(timing.idle_timeout)}, stop);
            over = true;
            return false;
        }
        return emit(
            StreamEvent::Heartbeat{static_cast<std::uint64_t>(idle.count()),
                                   static_cast<std::uint64_t>(timing.idle_timeout.count())});
    };

    const auto outcome = transfer.run(on_bytes, timing.heartbeat_interval, on_tick, stop);
    // Nothing more to say when a final event went out or the consumer left; otherwise the reason
    // the body stopped becomes the turn's Error.
    if (over) return;
    switch (outcome.end) {
        case StreamTransfer::End::BodyEnded:
            // The body ended without the decoder ever reporting a final event.
            events.send(StreamEvent::Error{std::string(kStreamClosedEarly)}, stop);
            break;
        case StreamTransfer::End::Failed:
            events.send(StreamEvent::Error{outcome.error}, stop);
            break;
        // A cancel from the stop token or a dropped receiver: nobody is left to tell.
        case StreamTransfer::End::Stopped:
            break;
    }
}

void read_goal_stream(StreamTransfer& transfer, ordyn_velk::Sender<GoalStreamEvent>& events,
                      std::stop_token stop) {
    GoalEventDecoder decoder;
    bool over = false;
    auto emit = [&](GoalStreamEvent&& e) {
        if (!events.send(std::move(e), stop)) {
            over = true;
            return false;
        }
        return true;
    };
    auto on_bytes = [&](std::string_view bytes) {
        switch (decoder.feed(bytes, emit)) {
            case SseParser::Status::Ok:
                return true;
            case SseParser::Status::Stopped:
                over = true;
                return false;
            case SseParser::Status::TooLarge:
                events.send(
                    GoalStreamEvent::Error{oversized_event_message(SseParser::kMaxPendingBytes)},
                    stop);
                over = true;
                return false;
        }
        return false;
    };
    auto no_tick = [] { return true; };
    // No tick interval, so run waits up to a second per poll and on_tick is never called.
    const auto outcome = transfer.run(on_bytes, std::nullopt, no_tick, stop);
    // A body that simply ends sends nothing; the reader's end closes the channel.
    if (!over && outcome.end == StreamTransfer::End::Failed) {
        events.send(GoalStreamEvent::Error{outcome.error}, stop);
    }
}

ordyn_velk::Receiver<StreamEvent> start_chat_reader(std::unique_ptr<StreamTransfer> transfer,
                                                    StreamTiming timing,
                                                    std::shared_ptr<RawResponseTap> tap) {
    return start_reader<StreamEvent>(
        "chat-stream", std::move(transfer),
        [timing, tap](StreamTransfer& t, ordyn_velk::Sender<StreamEvent>& s, std::stop_token stop) {
            read_chat_stream(t, s, timing, stop, tap);
        });
}

ordyn_velk::Receiver<GoalStreamEvent> start_goal_reader(std::unique_ptr<StreamTransfer> transfer) {
    return start_reader<GoalStreamEvent>(
        "goal-stream", std::move(transfer),
        [](StreamTransfer& t, ordyn_velk::Sender<GoalStreamEvent>& s, std::stop_token stop) {
            read_goal_stream(t, s, stop);
        });
}

}  // namespace ordyn_gui::client
