/*
 * Carries out a user's decision on a tool call and reports the outcome to the server. An approved
 * client-side tool runs locally, on its own thread when a StopWatch can cancel it, and its result
 * is posted in up to three attempts with growing pauses. Every other decision goes to the server
 * as a plain confirmation. Delivery failures are only logged, and the arm here handles decisions
 * that arrive outside a turn.
 */
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client/endpoints/chats_agents_config.hpp"
#include "model/state_helpers.hpp"
#include "worker/arms_chat_turn.hpp"
#include "worker/chat_turn.hpp"
#include "worker/tool_decisions.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;

namespace {

// Waits `delay` unless `stop` fires first; false when it did.
bool pause(std::chrono::milliseconds delay, std::stop_token stop) {
    // The condition variable is never notified and the predicate is always false, so the wait ends
    // only at the timeout or when `stop` is requested; the local mutex guards nothing shared.
    std::mutex mutex;
    std::condition_variable_any never_notified;
    std::unique_lock lock(mutex);
    never_notified.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
}

bool worth_another_attempt(const client::ClientError& error) {
    // Network errors and 5xx replies earn another attempt, except a 5xx whose body contains "no
    // pending stream"; 4xx and other errors do not.
    if (error.is_network()) return true;
    if (const auto* http = error.http_error()) {
        return http->status >= 500 && http->body.find("no pending stream") == std::string::npos;
    }
    return false;
}

}  // namespace

std::string name_or_default(const std::optional<std::string>& value) {
    return value ? *value : std::string("default");
}

client::Result<void> post_tool_result(const client::ApiClient& api, std::string_view call_id,
                                      std::string_view chat_id, std::string_view tool_name,
                                      const nlohmann::json& params,
                                      const std::optional<std::string>& message,
                                      const local_tools::ClientToolResult& result,
                                      std::chrono::milliseconds retry_step, std::stop_token stop) {
    // Pauses grow linearly: with a step of 200 ms, the second attempt follows the first by 200 ms
    // and the third follows the second by 400 ms.
    constexpr int kAttempts = 3;
    const client::endpoints::ClientResult client_result{result.success, result.output,
                                                        result.error};
    for (int attempt = 1;; ++attempt) {
        auto sent = client::endpoints::send_tool_result_with_output(
            api, call_id, chat_id, tool_name, params, /*approved=*/true,
            /*allow_always=*/false, message, client_result);
        // Returns the first success, the third failure, or a failure not worth retrying; a stop
        // during a pause returns the last failure.
        if (sent || attempt >= kAttempts || !worth_another_attempt(sent.error())) return sent;
        if (!pause(retry_step * attempt, stop)) return sent;
    }
}

bool execute_tool_decision(const client::ApiClient& api, const app::SharedHandle& shared,
                           const cmd::ToolDecision& decision, bool in_turn,
                           std::chrono::milliseconds retry_step, std::stop_token stop,
                           const StopWatch& watch) {
    bool user_stopped = false;
    // Only an approved client tool runs locally; a rejected client tool and every server tool take
    // the send_tool_result path below.
    if (decision.approved && local_tools::is_client_tool(decision.tool_name)) {
        // The shared lock is held only to read agent_id; without one the scope is "default".
        std::string scope = name_or_default(app::expect_lock(shared)->agent_id);
        const auto settings = local_tools::ClientToolSettings::create();
        local_tools::ClientToolResult result;
        if (watch) {
            std::stop_source tool_stop;
            std::stop_source done;
            {
                // The jthread joins at the end of this block, so `result` and both stop sources
                // outlive the runner, and after a user stop the block still waits for the tool to
                // return; the outer `stop` is not passed to the tool on this branch.
                std::jthread runner([&] {
                    result =
                        local_tools::run_client_tool(decision.tool_name, scope, decision.params,
                                                     settings, tool_stop.get_token());
                    done.request_stop();
                });
                // watch blocks until it returns; true means the user stopped, and tool_stop then
                // asks the tool to end.
                user_stopped = watch(done.get_token());
                if (user_stopped) tool_stop.request_stop();
            }
        } else {
            result = local_tools::run_client_tool(decision.tool_name, scope, decision.params,
                                                  settings, stop);
        }
        {
            auto state = app::expect_lock(shared);
            app::push_log(*state, AppLogLevel::Info,
                          fmt::format("Local tool {}: {}", decision.tool_name,
                                      result.success ? "ok" : "failed"));
        }
        // The result is posted even after a user stop, with whatever the tool returned.
        auto posted = post_tool_result(api, decision.call_id, decision.chat_id, decision.tool_name,
                                       decision.params, decision.message, result, retry_step, stop);
        if (!posted) {
            auto state = app::expect_lock(shared);
            app::push_log(*state, AppLogLevel::Error,
                          fmt::format("Tool result for {} could not be delivered: {}",
                                      decision.tool_name, posted.error().to_string()));
        }
        // Returns the user-stopped flag, not delivery success.
        return user_stopped;
    }

    // This path makes one attempt with no retry, and allow_always is passed only here.
    auto sent = api.send_tool_result(decision.call_id, decision.chat_id, decision.tool_name,
                                     decision.params, decision.approved, decision.allow_always,
                                     decision.message);
    if (!sent) {
        auto state = app::expect_lock(shared);
        std::string text = sent.error().to_string();
        app::push_log(*state, AppLogLevel::Error,
                      in_turn ? fmt::format("Tool confirm: {}", text)
                              : fmt::format("Tool confirm failed: {}", text));
    }
    return false;
}

// A decision that arrives when no turn runs (the stream had already ended):
// carried out all the same; there is no keepalive to stop.
void run_arm(Worker& worker, cmd::ToolDecision& decision) {
    // With no watch given, the tool runs on this thread and stops only through the worker's stop
    // token.
    execute_tool_decision(worker.api(), worker.shared(), decision, /*in_turn=*/false,
                          chat_turn_timing().result_retry_step, worker.stop_token());
}

}  // namespace ordyn_gui::worker
