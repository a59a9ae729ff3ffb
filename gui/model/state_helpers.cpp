/*
 * Implements the helpers over the one mutex-guarded cell: making and locking it, and the writes
 * that pass error texts through humanize_error_text before storing them. push_log also writes each
 * entry to the log file. The Allow Always record keeps the server, deployment and agent it was
 * made under, and each lookup checks them again.
 */
#include "model/state_helpers.hpp"

#include "ordyn_velk/utf8.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "ordyn_velk/logger.hpp"

namespace ordyn_gui::app {

using ordyn_velk::logger::LogLevel;

SharedHandle make_shared_state() {
    return std::make_shared<SharedCell>();
}

StateGuard expect_lock(const SharedHandle& shared) {
    return StateGuard(*shared);
}

std::string humanize_error_text(std::string text) {
    if (text.find("decoding response body") != std::string::npos ||
        text.find("error reading a body") != std::string::npos) {
        // The body-read rules are tested first, so a text matching both them and the
        // missing-deployment rule becomes the interruption message.
        return std::string(kConnectionInterruptedMessage);
    }
    // "no-deployment-connected" also covers the ".invalid" host name.
    if (text.find("no-deployment-connected") != std::string::npos) {
        return std::string(kNoDeploymentMessage);
    }
    return text;
}

std::string format_local_time(std::chrono::system_clock::time_point when) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // localtime_r fills the caller's own tm rather than a shared static buffer.
    localtime_r(&t, &tm);
    // Noon and midnight read 12: hour 0 gives 12 AM, hour 13 gives 01 PM.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    // The month comes from the fixed table, not the locale; the % 12 keeps the index inside it.
    return fmt::format("{} {:02} {:04}, {:02}:{:02} {}", kMonths[tm.tm_mon % 12], tm.tm_mday,
                       tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
}

std::string now_local_string() {
    return format_local_time(std::chrono::system_clock::now());
}

void push_ui_event(SharedState& state, WorkerEvent event) {
    // Only these three events carry error text; any other event is appended as it came.
    if (auto* e = get_if<worker::ev::ChatFailed>(&event)) {
        e->error = humanize_error_text(std::move(e->error));
    } else if (auto* g = get_if<worker::ev::GoalFailed>(&event)) {
        g->error = humanize_error_text(std::move(g->error));
    } else if (auto* f = get_if<worker::ev::Failure>(&event)) {
        f->text = humanize_error_text(std::move(f->text));
    }
    state.events.push_back(std::move(event));
}

namespace {
LogLevel file_level(AppLogLevel level) {
    switch (level) {
        case AppLogLevel::Info:
            return LogLevel::Info;
        case AppLogLevel::Warn:
            return LogLevel::Warn;
        case AppLogLevel::Error:
            // Error, and any value outside the enum, maps to the file's Error level.
            break;
    }
    return LogLevel::Error;
}
}  // namespace

void push_log(SharedState& state, AppLogLevel level, std::string text) {
    std::string time = now_local_string();
    std::string message = humanize_error_text(std::move(text));
    // The logger's own mutexes are taken inside the state's lock, never the
    // other way round.
    ordyn_velk::logger::write_log(file_level(level), message);
    // Checked before the push: at 1000 entries a push makes 1001, then the oldest 100 go, leaving
    // 901.
    const bool full = state.logs.size() >= kLogListLimit;
    state.logs.push_back(AppLogEntry{std::move(time), std::move(message), level});
    if (full) {
        state.logs.drop_oldest(kLogListTrim);
    }
}

void push_log_str(SharedState& state, AppLogLevel level, std::string_view text) {
    push_log(state, level, std::string(text));
}

void reset_stream_state(SharedState& state) {
    state.pending_tool.reset();
    ++state.pending_tool_version;
    state.pending_tool_queue.clear();
}

std::string short_id(std::string_view id) {
    return std::string(id.substr(0, ordyn_velk::utf8::floor_char_boundary(id, 8)));
}

namespace {

// Two empty optionals compare equal, as do two holding the same text.
bool same_scope(const RememberedApprovals& r, const SharedState& state) {
    return r.server == state.velk_server_subdomain && r.deployment == state.deployment_subdomain &&
           r.agent_id == state.agent_id;
}

}  // namespace

void remember_tool_approval(SharedState& state, std::string_view tool) {
    RememberedApprovals& r = state.remembered_approvals;
    // A change of server, deployment or agent since the last answer drops the earlier tools, so
    // only the current scope's tools are kept.
    if (!same_scope(r, state)) {
        r = RememberedApprovals{
            state.velk_server_subdomain, state.deployment_subdomain, state.agent_id, {}};
    }
    r.tools.emplace(tool);
}

bool tool_approval_remembered(const SharedState& state, std::string_view tool) {
    const RememberedApprovals& r = state.remembered_approvals;
    // With no agent selected nothing counts as remembered, even though an all-empty stored scope
    // would match.
    return state.agent_id && same_scope(r, state) && r.tools.contains(std::string(tool));
}

void forget_tool_approvals(SharedState& state) {
    state.remembered_approvals = RememberedApprovals{};
}

}  // namespace ordyn_gui::app
