#pragma once
// The GUI thread's half of the worker-to-interface channel: once per frame,
// before anything is drawn, every queued WorkerEvent is taken out of
// SharedState in one short lock and applied in queue order. Handlers lock
// the state for their own short sections; commands are sent and the session
// file is written with the lock released.

#include <span>
#include <string>
#include <string_view>

#include "client/session_file.hpp"
#include "components/toasts.hpp"
#include "model/shared_state.hpp"
#include "model/worker_events.hpp"

namespace ordyn_gui::app {

class App;

// Said when a restore left the chat closed because the previous run died
// while drawing it.
inline constexpr std::string_view kChatLeftClosedNotice =
    "Ordyn closed unexpectedly while opening your last chat, so it was not reopened. "
    "Pick a chat from the list.";

void apply_worker_events(App& app);

// The line shown to the user for a raw error text (the plain words of the
// chat failure's reading); the whole text goes to the log.
std::string error_message_from_text(std::string_view text);

// Appends a toast of that kind (4 s success and info, 5 s warning, 6 s
// error) to App.toasts.
void push_toast(App& app, components::ToastKind kind, std::string text);

// The current selections as a session to merge into the saved file: the
// server URL and deployment id come from the loaded lists by subdomain; the
// session token is never part of it.
SessionState session_selection(const SharedState& state);

// Merges the current selections into the session file (when no logout
// happened since they were read).
void refresh_session_file(const SharedHandle& shared);

// The chat-turn events (streamed text, reasoning, tool calls, tool prompts,
// the turn's end, cancel and failure, the history window) and the
// management, deployment, tool and goal-run events have their own handlers.
void apply_chat_turn_event(App& app, worker::WorkerEvent& event);
// The reply text at the front of `events` (chunks that carry no tool event)
// appended under one lock, as the events one by one would; returns how
// many it took. A server that sends a token per event hands the window
// hundreds of them a frame.
std::size_t apply_reply_text_run(App& app, std::span<worker::WorkerEvent> events);
void apply_management_event(App& app, worker::WorkerEvent& event);

}  // namespace ordyn_gui::app
