// One step of a goal, run on the server while it streams its progress. The
// worker stays in this arm until the stream ends: commands sent meanwhile
// wait in the channel and run afterwards, in order. A worker asked to stop
// leaves the run at once; dropping the event channel then cuts the transfer.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "model/state_helpers.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/runtime.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/arms_goals.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

namespace {

using app::AppLogLevel;
using app::SharedState;
using client::Json;
using GoalEvent = ordyn_velk::api::GoalStreamEvent;
using GoalEvents = ordyn_velk::Receiver<GoalEvent>;
using Opened = client::Result<GoalEvents>;

// How much of a streamed chunk goes into the log.
constexpr std::size_t kChunkLogBytes = 120;

void end_run(SharedState& s) {
    s.running_goal_id.reset();
    s.goal_run_step.reset();
}

std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Opens the step stream on a task of its own, so that waiting for the
// server's response head also ends when the worker is asked to stop.
// Nothing when it was stopped. A late result finds no receiver and is
// dropped, which cuts its transfer.
std::optional<Opened> open_step_stream(const client::ApiClient& api, const std::string& goal_id,
                                       std::stop_token stop) {
    auto [tx, rx] = ordyn_velk::bounded_channel<Opened>(1);
    auto sender = std::make_shared<ordyn_velk::Sender<Opened>>(std::move(tx));
    ordyn_velk::runtime::spawn("goal-stream-open", [api, goal_id, sender](std::stop_token) {
        sender->send(api.goal_step_stream(goal_id));
    });
    sender.reset();
    auto opened = rx.recv(stop);
    if (!opened && !stop.stop_requested()) {
        // The opening task died without an answer.
        return Opened(ordyn_velk::unexpected(
            client::ClientError::network("the goal step stream could not be opened")));
    }
    return opened;
}

// Writes, then the event, then the log entry, all in the caller's lock.
// True for the events that end the run.
struct ApplyGoalEvent {
    SharedState& s;

    bool operator()(GoalEvent::StepStart& e) const {
        s.goal_run_step = e.step_index;
        app::push_ui_event(s, ev::GoalStepStarted{e.step_index, std::move(e.goal)});
        return false;
    }
    bool operator()(GoalEvent::Step& e) const {
        app::push_ui_event(s, ev::GoalStepUpdated{e.step_index, std::move(e.goal)});
        return false;
    }
    bool operator()(GoalEvent::StepToolCall& e) const {
        std::string params = e.params ? compact(*e.params) : std::string();
        app::push_ui_event(s, ev::GoalToolCall{e.params, e.tool});
        app::push_log(s, AppLogLevel::Info, fmt::format("Goal tool: {} {}", e.tool, params));
        return false;
    }
    bool operator()(GoalEvent::StepToolResult& e) const {
        app::push_ui_event(s, ev::GoalToolResult{e.success, e.result_summary, e.tool});
        app::push_log(s, AppLogLevel::Info,
                      fmt::format("Goal tool result: {} [{}] {}", e.tool, e.success ? "ok" : "FAIL",
                                  e.result_summary.value_or("")));
        return false;
    }
    bool operator()(GoalEvent::StepChunk& e) const {
        if (e.content.empty()) return false;
        const std::string_view head(
            e.content.data(), ordyn_velk::utf8::floor_char_boundary(e.content, kChunkLogBytes));
        std::string log = fmt::format("Goal chunk: {}", head);
        app::push_ui_event(s, ev::GoalChunk{std::move(e.content)});
        app::push_log(s, AppLogLevel::Info, std::move(log));
        return false;
    }
    bool operator()(GoalEvent::Done& e) const {
        end_run(s);
        app::push_ui_event(s, ev::GoalCompleted{std::move(e.goal)});
        return true;
    }
    bool operator()(GoalEvent::Error& e) const {
        end_run(s);
        app::push_ui_event(s, ev::GoalFailed{std::move(e.error)});
        return true;
    }
};

}  // namespace

void run_arm(Worker& w, cmd::RunGoal& c) {
    {
        auto s = app::expect_lock(w.shared());
        s->running_goal_id = c.goal_id;
        s->goal_run_step.reset();
    }

    auto opened = open_step_stream(w.api(), c.goal_id, w.stop_token());
    if (!opened) {
        end_run(*app::expect_lock(w.shared()));
        return;
    }
    if (!*opened) {
        const std::string error = opened->error().to_string();
        auto s = app::expect_lock(w.shared());
        end_run(*s);
        app::push_log(*s, AppLogLevel::Error, "Goal execution: " + error);
        app::push_ui_event(*s, ev::GoalFailed{error});
        return;
    }

    GoalEvents events = std::move(**opened);
    while (auto event = events.recv(w.stop_token())) {
        auto s = app::expect_lock(w.shared());
        if (std::visit(ApplyGoalEvent{*s}, event->value)) return;
    }
    // The body ended without a final event, or the worker is stopping: the
    // run ends without a report.
    end_run(*app::expect_lock(w.shared()));
}

}  // namespace ordyn_gui::worker
