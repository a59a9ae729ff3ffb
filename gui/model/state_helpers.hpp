#pragma once
// The small functions every writer of SharedState uses, so that events, log
// entries and error texts are treated the same way everywhere. All but
// expect_lock expect the caller to hold the lock for the whole call.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/shared_state.hpp"

namespace ordyn_gui::app {

inline constexpr std::string_view kConnectionInterruptedMessage =
    "Connection interrupted: the server closed the response stream before it finished "
    "(dropped connection or early stream close). Retry to continue.";
inline constexpr std::string_view kNoDeploymentMessage =
    "No Ordyn deployment connected. Connect a deployment, then try again.";

// Longest the log list gets between pushes, and how many of the oldest a
// push past it removes.
inline constexpr std::size_t kLogListLimit = 1000;
inline constexpr std::size_t kLogListTrim = 100;

// Takes the state's mutex. Standard mutexes are never poisoned: a holder
// that throws releases the lock on its way out, and the catching side goes on.
StateGuard expect_lock(const SharedHandle& shared);

// Remembers "Allow Always" on `tool` for the current server, deployment and
// agent; an answer given under another forgets the earlier ones.
void remember_tool_approval(SharedState& state, std::string_view tool);
// Whether "Allow Always" was chosen for `tool` under the current server,
// deployment and agent (never for another agent, even without a clear).
bool tool_approval_remembered(const SharedState& state, std::string_view tool);
// Forgets them all: the agent, deployment or server changed.
void forget_tool_approvals(SharedState& state);

// Two raw transport failures become messages for the user; any other text
// is returned unchanged. Case-sensitive substring rules, the first wins.
std::string humanize_error_text(std::string text);

// "%b %d %Y, %I:%M %p" in the local time zone, English month names
// whatever the process locale ("Mar 07 2026, 09:05 PM").
std::string format_local_time(std::chrono::system_clock::time_point when);
std::string now_local_string();

// An id as logs and labels show it: its first 8 bytes, cut back so as not
// to split a character; an id of at most 8 bytes whole.
std::string short_id(std::string_view id);

// Appends an event; the error texts of ChatFailed, GoalFailed and Failure
// are humanised first.
void push_ui_event(SharedState& state, WorkerEvent event);

// Appends one log entry (local time, humanised text) and writes it to the
// log file at the same level; past 1000 entries the oldest 100 go.
void push_log(SharedState& state, AppLogLevel level, std::string text);
void push_log_str(SharedState& state, AppLogLevel level, std::string_view text);

// Clears the pending tool prompts; nothing else.
void reset_stream_state(SharedState& state);

}  // namespace ordyn_gui::app
