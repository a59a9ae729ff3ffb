#pragma once
// How an arm reports what its request did. Every arm sends a request, then
// under one lock of the state writes its log entries and pushes its events;
// these helpers are that step, so that each arm says only what differs:
// the request, the labels of a failure and what a success shows.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/api_client.hpp"
#include "model/state_helpers.hpp"
#include "model/worker_events.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

// What a failed request leaves behind, in this order.
struct OnFailure {
    // The Manage window's loading flag goes off: no loaded event will come
    // to end it.
    bool ends_loading = false;
    // Error log "{log}: {error}"; none when empty.
    std::string log = {};
    // Failure event "{toast}: {error}"; none when empty.
    std::string toast = {};
    // The create form whose entry this was: it keeps what was typed.
    std::optional<ev::EntryForm> form = {};
    // A deployment window's form: the deployment the entry was for.
    std::string deployment_id = {};
};

// The failure most arms report: one error log line.
inline OnFailure log_failure(std::string label) {
    return {.log = std::move(label)};
}
// A Manage list load that failed: the loading flag goes off and one error
// log line says why.
inline OnFailure list_failure(std::string label) {
    return {.ends_loading = true, .log = std::move(label)};
}

// Writes a failure as `how` asks; the caller holds the state's lock.
void report_failure(app::SharedState& state, const OnFailure& how,
                    const client::ClientError& error);

// Reports one request under one lock of the state: on success
// `on_success(state, value)` (`on_success(state)` for a request without a
// value), else what `how` asks. True when the request worked.
template <class T, class OnSuccess>
bool report(Worker& worker, client::Result<T> result, const OnFailure& how,
            OnSuccess&& on_success) {
    auto state = app::expect_lock(worker.shared());
    if (!result) {
        report_failure(*state, how, result.error());
        return false;
    }
    if constexpr (std::is_void_v<T>) {
        on_success(*state);
    } else {
        on_success(*state, std::move(*result));
    }
    return true;
}

// A request with nothing to show when it works.
template <class T>
bool report(Worker& worker, const client::Result<T>& result, const OnFailure& how) {
    if (result) return true;
    auto state = app::expect_lock(worker.shared());
    report_failure(*state, how, result.error());
    return false;
}

// What a success shows, for `report`.
template <class Event>
auto push_as() {
    return [](app::SharedState& state, auto value) {
        app::push_ui_event(state, Event{std::move(value)});
    };
}
inline auto notice(std::string text, std::optional<ev::EntryForm> accepted = {}) {
    return [text = std::move(text), accepted](app::SharedState& state, auto&&...) mutable {
        app::push_ui_event(state, ev::Notice{std::move(text), accepted});
    };
}
// A form's entry taken: the info log line, and the form hears of it.
inline auto accepted_log(std::string text, ev::EntryForm form) {
    return [text = std::move(text), form](app::SharedState& state, auto&&...) mutable {
        app::push_log(state, app::AppLogLevel::Info, std::move(text));
        app::push_ui_event(state, ev::FormAccepted{form});
    };
}
// What a form's refusal reports: the error log line, and the failure toast
// and the form's own line, both naming `action`. A deployment window's form
// names the deployment its entry was for.
inline OnFailure refused_form(std::string log, std::string action, ev::EntryForm form,
                              std::string deployment_id = {}) {
    return {.log = std::move(log),
            .toast = std::move(action),
            .form = form,
            .deployment_id = std::move(deployment_id)};
}
inline auto info_log(std::string text) {
    return [text = std::move(text)](app::SharedState& state, auto&&...) mutable {
        app::push_log(state, app::AppLogLevel::Info, std::move(text));
    };
}

// A success told under one lock: the info log line when there is one, then
// the events in order.
void report_success(Worker& worker, std::optional<std::string> info,
                    std::vector<WorkerEvent> events);

// A load whose reply is its event's payload.
template <class Event, class T>
bool load(Worker& worker, client::Result<T> result, const OnFailure& how) {
    return report(worker, std::move(result), how, push_as<Event>());
}

// The list request after a change: a failure is dropped and the list on
// screen stays what it was.
template <class Event, class T>
void reload(Worker& worker, client::Result<T> result) {
    (void)load<Event>(worker, std::move(result), OnFailure{});
}

}  // namespace ordyn_gui::worker
