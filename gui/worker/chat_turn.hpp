#pragma once
// One streamed chat turn: the worker opens the chat stream and, until the
// turn ends, reads both the stream's events and its own command channel.
// A stop ends the turn, a tool decision is carried out at once, and every
// other command is held aside and runs after the turn, in the order sent.
//
// A turn ends at the first done or error event, at a stop, or when the
// event channel closes; then every keepalive of the turn is stopped and the
// event receiver is dropped, which cuts the transfer at once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api_client.hpp"
#include "client/client_error.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/api/stream_types.hpp"
#include "ordyn_velk/channel.hpp"

namespace ordyn_gui::worker {

class Worker;

// The intervals of a turn; tests shorten them.
struct ChatTurnTiming {
    // A keepalive POST per call awaiting a decision, this often.
    std::chrono::milliseconds keepalive_period{20'000};
    // A tool result that could not be delivered is sent again after
    // attempt x this (400 ms, then 800 ms).
    std::chrono::milliseconds result_retry_step{400};
    // How long the loop waits for a stream event before it looks at the
    // command channel again: the most a stop or a decision waits.
    std::chrono::milliseconds command_poll{10};
};

// The timing every turn of this process uses.
ChatTurnTiming chat_turn_timing();
void set_chat_turn_timing(ChatTurnTiming timing);

// Starts a turn: marks it streaming (emptying the live turn and the tool
// prompts), opens the stream, then drives it or reports the failed open.
void start_chat_turn(Worker& worker, std::string message, std::optional<std::string> chat_id);

// How a turn ended: the stream events it applied, and the error that ended
// it ("cancelled" for a stop), none for a done event.
struct TurnOutcome {
    std::uint32_t events = 0;
    std::optional<std::string> error;
};

// The stream loop, to the end of the turn.
TurnOutcome drive_chat_stream(Worker& worker,
                              ordyn_velk::Receiver<ordyn_velk::api::StreamEvent> events,
                              const ChatTurnTiming& timing);

// A stream that could not be opened: a 401 signs the user out (token
// cleared, saved session deleted, SessionExpired); anything else is
// ChatFailed with the error's display text.
void handle_chat_failure(client::ApiClient& api, const app::SharedHandle& shared,
                         const client::ClientError& error);

// The collections a failed tool result says the agent may not read; none
// unless it points the model at list_collections.
std::vector<std::string> denied_collection_names(std::string_view summary);

// Appends the names not yet in `into`, keeping first-seen order.
void merge_denied_collections(std::vector<std::string>& into, std::vector<std::string> names);

}  // namespace ordyn_gui::worker
