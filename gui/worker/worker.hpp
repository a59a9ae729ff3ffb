#pragma once
// The request worker: one background task that takes one Command at a time
// and runs its arm to the end, reporting only through SharedState, log
// entries and WorkerEvents. It never waits for the interface, and nothing
// waits for it: when the window closes, the last sender goes and the task
// finishes once the channel is drained (or the process ends first).

#include <deque>
#include <functional>
#include <optional>
#include <stop_token>

#include "client/api_client.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/platform.hpp"

namespace ordyn_gui::worker {

class Worker;

// Runs the arm of one command. The default is the worker's own table;
// tests put their own in its place.
using ArmRunner = std::function<void(Worker&, Command&)>;
void run_known_arm(Worker& worker, Command& command);

class Worker {
  public:
    Worker(CommandReceiver commands, app::SharedHandle shared, std::stop_token stop,
           ArmRunner arms = run_known_arm);

    // The loop: takes the next command, runs its arm, and again, until the
    // channel is closed and drained or the stop token fires. An arm that
    // throws (a bug) is logged and the loop goes on with the next command.
    void run();

    // The next command: those held aside first, in the order they were
    // held, then the channel. Nothing once the channel is closed and
    // drained, or the stop token fired.
    std::optional<Command> next_command();

    // For an arm that reads the channel itself while it runs (a streamed
    // turn): keeps a command aside so that the loop runs it after the arm,
    // before anything still in the channel.
    void hold(Command command);
    std::size_t held_count() const { return held_.size(); }

    const app::SharedHandle& shared() const { return shared_; }
    // The velk server client, owned by the worker for its whole life; arms
    // change its base URL and token outside any lock of the state.
    client::ApiClient& api() { return api_; }
    CommandReceiver& commands() { return commands_; }
    std::stop_token stop_token() const { return stop_; }

    // Hands the allocator's free memory back to the system; run after an
    // arm that took in or let go of a long transcript, once the arm's own
    // buffers (the body, its parsed messages) are gone. Tests watch it.
    std::function<void()> release_memory = ordyn_velk::platform::release_free_memory;

  private:
    void run_one(Command& command);

    CommandReceiver commands_;
    app::SharedHandle shared_;
    std::stop_token stop_;
    ArmRunner arms_;
    client::ApiClient api_;
    std::deque<Command> held_;
};

// The server refused the session (401): the client lets go of its token,
// the saved session is deleted, and the interface is told (SessionExpired,
// with a warning in the log), which takes the user back to sign-in.
void end_expired_session(client::ApiClient& api, const app::SharedHandle& shared);

// The task body spawned by App: builds the worker and runs its loop.
void run_worker(CommandReceiver commands, app::SharedHandle shared, std::stop_token stop = {},
                ArmRunner arms = run_known_arm);

}  // namespace ordyn_gui::worker
