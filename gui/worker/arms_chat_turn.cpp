#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/turn_capture.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/arms_chat_turn.hpp"
#include "worker/chat_turn.hpp"
#include "worker/keepalive.hpp"
#include "worker/tool_decisions.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;
using ordyn_velk::api::StreamEvent;
namespace utf8 = ordyn_velk::utf8;
namespace turn_capture = ordyn_velk::turn_capture;

namespace {

std::mutex g_timing_mutex;
ChatTurnTiming g_timing;

// A retry time further out than this is shown as this far out; the
// server's number must not overflow the clock.
constexpr std::chrono::hours kLongestRetryDelay{24 * 365};

constexpr std::string_view kListCollectionsHint = "Use list_collections";
constexpr std::string_view kSingleDeniedPrefix = "Access to collection '";
constexpr std::string_view kManyDeniedMarker = "references collections you don't have access to: ";

constexpr std::string_view kToolEventMarker = ev::StreamChunk::kToolEventMarker;

// What the debug log keeps of a reply: its size and its two ends. It is
// written once, when the turn ends, however many chunks made the reply.
class ReplyLog {
  public:
    static constexpr std::size_t kEnd = 300;

    void add(std::string_view text, std::uint64_t chunks) {
        bytes_ += text.size();
        chunks_ += chunks;
        if (head_.size() < kEnd) head_.append(text.substr(0, kEnd - head_.size()));
        if (text.size() >= kEnd) {
            tail_.assign(text.substr(text.size() - kEnd));
        } else {
            tail_.append(text);
            if (tail_.size() > 2 * kEnd) tail_.erase(0, tail_.size() - kEnd);
        }
    }

    // One line, at debug level only.
    void write(const TurnOutcome& outcome) const {
        using ordyn_velk::logger::LogLevel;
        if (ordyn_velk::logger::log_min_level.load(std::memory_order_relaxed) >
            static_cast<std::uint8_t>(LogLevel::Debug)) {
            return;
        }
        std::string line =
            fmt::format("Chat reply: {} bytes in {} chunks, {} events{}", bytes_, chunks_,
                        outcome.events, outcome.error ? ", ended by: " + *outcome.error : "");
        if (bytes_ > 0) {
            const std::string_view head(head_);
            std::string_view tail(tail_);
            if (tail.size() > kEnd) tail.remove_prefix(tail.size() - kEnd);
            const bool whole = bytes_ <= kEnd;
            line += fmt::format("; {}: {}", whole ? "text" : "first bytes",
                                quoted(head.substr(0, utf8::floor_char_boundary(head, kEnd))));
            if (!whole) {
                // The tail starts on a character of its own.
                while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80)
                    tail.remove_prefix(1);
                line += fmt::format("; last bytes: {}", quoted(tail));
            }
        }
        ordyn_velk::logger::write_log(LogLevel::Debug, line);
    }

  private:
    // A JSON string: one line whatever the text holds.
    static std::string quoted(std::string_view text) {
        return nlohmann::json(std::string(text))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    std::uint64_t bytes_ = 0;
    std::uint64_t chunks_ = 0;
    std::string head_;
    std::string tail_;
};

// Everything one turn owns besides its event receiver.
class Turn {
  public:
    Turn(Worker& worker, const ChatTurnTiming& timing)
        : worker_(worker), timing_(timing), keepalives_(worker.api(), timing.keepalive_period) {}

    // Applies the events that arrived together and hands what they make
    // to the interface under one lock; true when one of them ends the turn
    // (those after it are dropped).
    bool apply_all(std::deque<StreamEvent>& batch) {
        bool ended = false;
        for (StreamEvent& event : batch) {
            ++outcome_.events;
            if (!std::holds_alternative<StreamEvent::Heartbeat>(event.value)) ++received_;
            if (std::visit([this](auto& e) { return on(e); }, event.value)) {
                ended = true;
                break;
            }
        }
        if (!ended && (!out_.empty() || !text_.empty() || received_ > 0)) (void)locked();
        return ended;
    }

    // The once-per-turn record of the reply in the debug log.
    void log_reply() const { reply_log_.write(outcome_); }

    const TurnOutcome& outcome() const { return outcome_; }

    // A command read while a tool ran, oldest first.
    std::optional<Command> next_taken() {
        if (taken_.empty()) return std::nullopt;
        Command c = std::move(taken_.front());
        taken_.pop_front();
        return c;
    }

    // Acts on a command taken during the turn; true when it ends the turn.
    bool take(Command& command) {
        if (holds_alternative<cmd::StopChat>(command)) return stop();
        if (auto* decision = get_if<cmd::ToolDecision>(&command)) {
            // The call's keepalive runs on while its tool runs and its
            // result is posted: the server must not give up meanwhile. The
            // user's Stop ends the tool at once, then the turn.
            const bool stopped = execute_tool_decision(
                worker_.api(), worker_.shared(), *decision, /*in_turn=*/true,
                timing_.result_retry_step, worker_.stop_token(),
                [this](std::stop_token done) { return watch_for_stop(done); });
            keepalives_.stop(decision->call_id);
            return stopped && stop();
        }
        // Anything else is the user's too: it runs after the turn.
        worker_.hold(std::move(command));
        return false;
    }

    // The end of the turn: no keepalive sends again; each is joined once
    // the stream has been let go.
    void stop_keepalives() { keepalives_.request_stop_all(); }
    void finish() { keepalives_.stop_all(); }

  private:
    bool stop() {
        outcome_.error = "cancelled";
        auto s = app::expect_lock(worker_.shared());
        std::optional<std::string> chat_id = s->chat_id;
        s->streaming = false;
        s->heartbeat.reset();
        s->retry_status.reset();
        app::push_log_str(*s, AppLogLevel::Info, "Chat cancelled by user");
        app::push_ui_event(*s, ev::ChatCancelled{std::move(chat_id)});
        return true;
    }

    // While a local tool runs: the user's commands are read on, a Stop ends
    // the tool (true), anything else is taken up by the turn once the tool
    // is done (next_taken). The worker's end, or the window's, ends the tool
    // too.
    bool watch_for_stop(std::stop_token done) {
        std::stop_source wake;
        std::stop_callback on_done(done, [&] { wake.request_stop(); });
        std::stop_callback on_end(worker_.stop_token(), [&] { wake.request_stop(); });
        for (;;) {
            std::optional<Command> command = worker_.commands().recv(wake.get_token());
            if (command && holds_alternative<cmd::StopChat>(*command)) return true;
            if (command) {
                taken_.push_back(std::move(*command));
                continue;
            }
            if (done.stop_requested()) return false;
            return true;  // the worker is told to end, or nobody can send any more
        }
    }
    bool on(StreamEvent::Chunk& e) {
        if (e.content.find(kToolEventMarker) != std::string::npos) {
            // A tool event stays a chunk of its own.
            push(ev::StreamChunk{std::move(e.content)});
            return false;
        }
        if (text_kind_ != TextKind::Reply) end_text();
        // Two pieces of text must not make the marker where they meet.
        const std::size_t join = text_.size();
        text_ += e.content;
        if (join > 0 &&
            text_.find(kToolEventMarker, join - std::min(join, kToolEventMarker.size() - 1)) !=
                std::string::npos) {
            text_.resize(join);
            end_text();
            text_ = std::move(e.content);
        }
        text_kind_ = TextKind::Reply;
        ++text_chunks_;
        return false;
    }
    bool on(StreamEvent::Thinking& e) {
        if (text_kind_ != TextKind::Thinking) end_text();
        text_ += e.content;
        text_kind_ = TextKind::Thinking;
        return false;
    }
    bool on(StreamEvent::ToolCall& e) {
        push(ev::StreamToolCall{std::move(e.params), std::move(e.tool)});
        return false;
    }
    bool on(StreamEvent::ToolResult& e) {
        if (!e.success && e.summary) {
            merge_denied_collections(denied_, denied_collection_names(*e.summary));
        }
        push(ev::StreamToolResult{e.success, std::move(e.summary), std::move(e.tool)});
        return false;
    }
    bool on(StreamEvent::ConfirmTool& e) {
        keepalives_.start(e.call_id, e.chat_id, e.tool);
        app::PendingToolCall call{std::move(e.tool), std::move(e.call_id), std::move(e.chat_id),
                                  e.params ? std::move(*e.params) : nlohmann::json()};
        push(ev::ToolConfirmRequested{std::move(call)});
        return false;
    }
    bool on(StreamEvent::Heartbeat& e) {
        auto s = locked();
        s->heartbeat =
            app::HeartbeatStatus{e.idle_ms, e.idle_timeout_ms, std::chrono::steady_clock::now()};
        app::push_ui_event(*s, ev::StreamHeartbeat{e.idle_ms, e.idle_timeout_ms});
        return false;
    }
    bool on(StreamEvent::Retrying& e) {
        const auto now = std::chrono::steady_clock::now();
        std::optional<app::MonoTime> retry_at;
        if (e.delay_ms) {
            constexpr auto kLongest =
                std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetryDelay).count();
            const auto delay = std::min<std::uint64_t>(*e.delay_ms, kLongest);
            retry_at = now + std::chrono::milliseconds(static_cast<std::int64_t>(delay));
        }
        auto s = locked();
        s->retry_status = app::RetryStatus{e.reason, now, retry_at, e.attempt, e.max_attempts};
        app::push_ui_event(
            *s, ev::StreamRetrying{e.attempt, e.max_attempts, std::move(e.reason), e.delay_ms});
        return false;
    }
    bool on(StreamEvent::Done& e) {
        auto s = locked();
        s->heartbeat.reset();
        s->retry_status.reset();
        if (e.context_window) s->context_window = e.context_window;
        // Streaming ends when the interface folds the reply into the
        // transcript, in the same frame.
        app::push_ui_event(*s, ev::StreamDone{std::move(e.token_usage), std::move(e.chat_id),
                                              e.execution_time_ms});
        if (!denied_.empty()) {
            app::push_ui_event(*s, ev::CollectionAccessDenied{std::exchange(denied_, {})});
        }
        return true;
    }
    bool on(StreamEvent::Error& e) {
        outcome_.error = e.error;
        auto s = locked();
        app::push_log(*s, AppLogLevel::Error, fmt::format("Chat: {}", e.error));
        s->streaming = false;
        s->heartbeat.reset();
        s->retry_status.reset();
        app::push_ui_event(*s, ev::ChatFailed{s->chat_id, std::move(e.error)});
        return true;
    }

    void push(WorkerEvent event) {
        end_text();
        out_.push_back(std::move(event));
    }

    // The text gathered from consecutive chunks (or reasoning) becomes one
    // event.
    void end_text() {
        if (text_.empty()) return;
        if (text_kind_ == TextKind::Reply) {
            reply_log_.add(text_, std::exchange(text_chunks_, 0));
            out_.push_back(ev::StreamChunk{std::exchange(text_, {})});
        } else {
            out_.push_back(ev::StreamThinking{std::exchange(text_, {})});
        }
    }

    // The state's lock, with what the batch made so far handed over first,
    // so that the interface sees it in the order it came.
    app::StateGuard locked() {
        end_text();
        auto s = app::expect_lock(worker_.shared());
        for (WorkerEvent& event : out_)
            app::push_ui_event(*s, std::move(event));
        out_.clear();
        s->stream_received += std::exchange(received_, 0);
        return s;
    }

    Worker& worker_;
    const ChatTurnTiming& timing_;
    KeepaliveSet keepalives_;
    // Collections failed tool results said the agent may not read; handed
    // to the interface once, after the done event.
    std::vector<std::string> denied_;
    std::deque<Command> taken_;
    TurnOutcome outcome_;
    // What the batch being applied makes for the interface.
    enum class TextKind { Reply, Thinking };
    std::vector<WorkerEvent> out_;
    std::string text_;
    TextKind text_kind_ = TextKind::Reply;
    std::uint64_t text_chunks_ = 0;
    std::uint64_t received_ = 0;
    ReplyLog reply_log_;
};

std::uint64_t unix_ms(std::chrono::system_clock::time_point t) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// The record of a turn for the last-turn inspector. Only the body is
// taken from the request, never a header: no token reaches it.
turn_capture::TurnCapture begin_capture(Worker& worker, std::string_view message,
                                        const std::optional<std::string>& chat_id) {
    turn_capture::TurnCapture c;
    c.method = "POST";
    c.label = "chat";
    c.url = worker.api().base_url() + "/chat/stream";
    c.request = client::ApiClient::chat_stream_body(message, chat_id)
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    c.chat_id = chat_id.value_or("");
    c.agent_id = app::expect_lock(worker.shared())->agent_id.value_or("");
    c.started_at_ms = unix_ms(std::chrono::system_clock::now());
    return c;
}

void end_capture(turn_capture::TurnCapture c, const client::RawResponseTap& tap,
                 std::chrono::steady_clock::time_point started, const Worker& worker) {
    client::RawResponseTap::Copy raw = tap.copy();
    c.response = std::move(raw.bytes);
    if (raw.cut != 0) {
        c.response +=
            fmt::format("\n\u2026 [cut here: {} more bytes of the response not kept]", raw.cut);
    }
    if (raw.status > 0 && raw.status <= 999) c.status = static_cast<std::uint16_t>(raw.status);
    c.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started)
               .count()));
    if (auto id = app::expect_lock(worker.shared())->chat_id; id && c.chat_id.empty())
        c.chat_id = *id;
    turn_capture::append(std::move(c));
}

}  // namespace

ChatTurnTiming chat_turn_timing() {
    std::lock_guard lock(g_timing_mutex);
    return g_timing;
}

void set_chat_turn_timing(ChatTurnTiming timing) {
    std::lock_guard lock(g_timing_mutex);
    g_timing = timing;
}

std::vector<std::string> denied_collection_names(std::string_view summary) {
    if (summary.find(kListCollectionsHint) == std::string_view::npos) return {};
    if (summary.starts_with(kSingleDeniedPrefix)) {
        const std::string_view rest = summary.substr(kSingleDeniedPrefix.size());
        const std::size_t quote = rest.find('\'');
        if (quote != std::string_view::npos && quote > 0 &&
            rest.substr(quote).find("is not allowed") != std::string_view::npos) {
            return {std::string(rest.substr(0, quote))};
        }
    }
    const std::size_t marker = summary.find(kManyDeniedMarker);
    if (marker == std::string_view::npos) return {};
    std::string_view list = summary.substr(marker + kManyDeniedMarker.size());
    if (const std::size_t allowed = list.find(". Allowed ("); allowed != std::string_view::npos) {
        list = list.substr(0, allowed);
    }
    while (!list.empty() && list.back() == '.')
        list.remove_suffix(1);
    std::vector<std::string> names;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = utf8::trim(list.substr(0, comma));
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return names;
}

void merge_denied_collections(std::vector<std::string>& into, std::vector<std::string> names) {
    for (std::string& name : names) {
        if (std::find(into.begin(), into.end(), name) == into.end())
            into.push_back(std::move(name));
    }
}

void handle_chat_failure(client::ApiClient& api, const app::SharedHandle& shared,
                         const client::ClientError& error) {
    if (error.status() == std::uint16_t{401}) {
        app::expect_lock(shared)->streaming = false;
        end_expired_session(api, shared);
        return;
    }
    auto s = app::expect_lock(shared);
    s->streaming = false;
    std::string text = error.to_string();
    app::push_log(*s, AppLogLevel::Error, fmt::format("Chat failed: {}", text));
    app::push_ui_event(*s, ev::ChatFailed{s->chat_id, std::move(text)});
}

TurnOutcome drive_chat_stream(Worker& worker, ordyn_velk::Receiver<StreamEvent> events,
                              const ChatTurnTiming& timing) {
    Turn turn(worker, timing);
    CommandReceiver& commands = worker.commands();
    std::minstd_rand random(std::random_device{}());
    std::bernoulli_distribution coin(0.5);
    bool watch_commands = true;

    while (true) {
        // Either source may be looked at first, so that neither starves
        // the other when both are ready.
        const bool commands_first = coin(random);
        std::optional<Command> command = turn.next_taken();
        // Everything that has arrived is applied at once.
        std::deque<StreamEvent> arrived;
        if (!command && watch_commands && commands_first) command = commands.try_recv();
        if (!command) arrived = events.drain();
        if (!command && arrived.empty() && watch_commands && !commands_first)
            command = commands.try_recv();

        if (!command && arrived.empty()) {
            // The interface has gone: the stream is read to its end alone.
            if (watch_commands && commands.senders_gone()) watch_commands = false;
            const auto wait = watch_commands ? timing.command_poll
                                             : std::chrono::milliseconds(std::chrono::hours(1));
            std::optional<StreamEvent> event;
            const auto status = events.recv_for(event, wait, worker.stop_token());
            // The reader ended without a final event, or the worker stops.
            if (status == ordyn_velk::RecvStatus::Closed ||
                status == ordyn_velk::RecvStatus::Stopped) {
                break;
            }
            if (!event) continue;
            arrived.push_back(std::move(*event));
            for (StreamEvent& more : events.drain())
                arrived.push_back(std::move(more));
        }
        if (command ? turn.take(*command) : turn.apply_all(arrived)) break;
    }

    // What was read while a tool ran and the turn did not get to.
    while (auto left = turn.next_taken())
        worker.hold(std::move(*left));
    turn.stop_keepalives();
    // Letting go of the receiver cuts the transfer at once.
    { auto gone = std::move(events); }
    turn.finish();
    turn.log_reply();
    return turn.outcome();
}

void start_chat_turn(Worker& worker, std::string message, std::optional<std::string> chat_id) {
    {
        auto s = app::expect_lock(worker.shared());
        s->streaming = true;
        // A new turn: the last one's failure is no longer what the chat is at.
        s->last_chat_error.reset();
        s->stream_text.clear();
        s->stream_thinking.clear();
        s->stream_tool_calls.clear();
        app::reset_stream_state(*s);
    }
    turn_capture::TurnCapture capture = begin_capture(worker, message, chat_id);
    const auto started = std::chrono::steady_clock::now();
    // Room for the events of a long reply; a runaway stream is cut, with a
    // note in the record.
    constexpr std::size_t kCapturedResponseBytes = 512 * 1024;
    auto tap = std::make_shared<client::RawResponseTap>(kCapturedResponseBytes);
    auto events = worker.api().chat_stream(message, chat_id, tap);
    if (!events) {
        capture.error = events.error().to_string();
        capture.event_count = 0;
        end_capture(std::move(capture), *tap, started, worker);
        handle_chat_failure(worker.api(), worker.shared(), events.error());
        return;
    }
    const TurnOutcome outcome = drive_chat_stream(worker, std::move(*events), chat_turn_timing());
    capture.error = outcome.error;
    capture.event_count = outcome.events;
    end_capture(std::move(capture), *tap, started, worker);
}

void run_arm(Worker& worker, cmd::SendMessage& command) {
    start_chat_turn(worker, std::move(command.message), std::move(command.chat_id));
}

void run_arm(Worker& worker, cmd::RetryMessage& /*command*/) {
    std::optional<std::string> message;
    std::optional<std::string> chat_id;
    {
        auto s = app::expect_lock(worker.shared());
        message = s->last_user_message;
        chat_id = s->chat_id;
    }
    if (!message) return;
    start_chat_turn(worker, std::move(*message), std::move(chat_id));
}

void run_arm(Worker& worker, cmd::StopChat& /*command*/) {
    auto s = app::expect_lock(worker.shared());
    if (!s->streaming) return;
    s->streaming = false;
    s->heartbeat.reset();
    s->retry_status.reset();
    app::push_ui_event(*s, ev::ChatCancelled{s->chat_id});
}

}  // namespace ordyn_gui::worker
