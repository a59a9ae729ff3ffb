/*
 * Shared reporting steps for arms: report_failure writes what an OnFailure asks into state the
 * caller has already locked, and report_success takes the lock itself to write an info line and
 * push events in order.
 */
#include "worker/arm_report.hpp"

#include <fmt/format.h>

namespace ordyn_gui::worker {

void report_failure(app::SharedState& state, const OnFailure& how,
                    const client::ClientError& error) {
    if (how.ends_loading) state.panel_loading = false;
    // With nothing to log or show, the error is not even formatted.
    if (how.log.empty() && how.toast.empty()) return;
    const std::string text = error.to_string();
    if (!how.log.empty()) {
        app::push_log(state, app::AppLogLevel::Error, fmt::format("{}: {}", how.log, text));
    }
    if (!how.toast.empty()) {
        // The second value tells the event whether a log line was also written; the form fields
        // are filled only for a form's refusal.
        ev::Failure failure{fmt::format("{}: {}", how.toast, text), !how.log.empty(), how.form};
        if (how.form) {
            failure.action = how.toast;
            failure.reason = text;
            failure.deployment_id = how.deployment_id;
        }
        app::push_ui_event(state, std::move(failure));
    }
}

void report_success(Worker& worker, std::optional<std::string> info,
                    std::vector<WorkerEvent> events) {
    auto state = app::expect_lock(worker.shared());
    if (info) app::push_log(*state, app::AppLogLevel::Info, std::move(*info));
    for (auto& event : events)
        app::push_ui_event(*state, std::move(event));
}

}  // namespace ordyn_gui::worker
