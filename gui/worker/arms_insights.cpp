// The insight arms: every request is one server tool; a change is followed
// by a reload of its list whatever its own outcome, and failures reach the
// log only (no Failure toast).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "client/endpoints/server_tools.hpp"
#include "model/state_helpers.hpp"
#include "worker/arms_insights.hpp"
#include "worker/session_export.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
namespace tools = client::server_tools;

client::Result<Json> call(Worker& worker, const tools::ServerToolCall& request) {
    return tools::run(worker.api(), request);
}

void log_error(Worker& worker, std::string_view label, const client::ClientError& error) {
    auto state = app::expect_lock(worker.shared());
    app::push_log(*state, AppLogLevel::Error, fmt::format("{}: {}", label, error.to_string()));
}

// Whether a failed load also ends the tab's loading state (the tabs whose
// loaded event ends it on success).
enum class OnFailure { KeepLoading, EndLoading };

// A list load: the loaded event with the result, or the error log.
template <class Loaded>
void load(Worker& worker, const tools::ServerToolCall& request, std::string_view label,
          OnFailure on_failure = OnFailure::KeepLoading) {
    auto result = call(worker, request);
    auto state = app::expect_lock(worker.shared());
    if (result) {
        app::push_ui_event(*state, Loaded{std::move(*result)});
        return;
    }
    if (on_failure == OnFailure::EndLoading) state->panel_loading = false;
    app::push_log(*state, AppLogLevel::Error,
                  fmt::format("{}: {}", label, result.error().to_string()));
}

// The list request after a change: its failure is dropped, the list on
// screen stays what it was.
template <class Loaded>
void reload(Worker& worker, const tools::ServerToolCall& request) {
    auto result = call(worker, request);
    if (!result) return;
    auto state = app::expect_lock(worker.shared());
    app::push_ui_event(*state, Loaded{std::move(*result)});
}

void notice(Worker& worker, std::string text) {
    auto state = app::expect_lock(worker.shared());
    app::push_ui_event(*state, ev::Notice{std::move(text)});
}

std::string eval_notice(const Json& result) {
    double pass_rate = 0.0;
    std::uint64_t improvements = 0;
    if (result.is_object()) {
        if (auto it = result.find("pass_rate"); it != result.end() && it->is_number()) {
            pass_rate = it->get<double>();
        }
        if (auto s = result.find("strengths"); s != result.end() && s->is_object()) {
            // Only a whole count: a negative or fractional one counts as none.
            if (auto v = s->find("validated_improvements");
                v != s->end() && v->is_number_integer() &&
                (v->is_number_unsigned() || v->get<std::int64_t>() >= 0)) {
                improvements = v->get<std::uint64_t>();
            }
        }
    }
    const std::string percent = fmt::format("{:.0f}", pass_rate * 100.0);
    if (improvements > 0) {
        return fmt::format("Eval finished — pass rate {}% • {} improvements validated", percent,
                           improvements);
    }
    return fmt::format("Eval finished — pass rate {}%", percent);
}

// The export's file content: the Markdown body for exactly "markdown",
// the whole result as indented JSON for anything else.
std::string export_content(const std::string& format, const Json& result) {
    if (format == "markdown") {
        if (result.is_object()) {
            if (auto it = result.find("body"); it != result.end() && it->is_string()) {
                return it->get<std::string>();
            }
        }
        return {};
    }
    return result.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void run_arm(Worker& worker, cmd::LoadAuditLog& /*command*/) {
    load<ev::AuditLogLoaded>(worker, tools::list_audit_log(), "Audit", OnFailure::EndLoading);
}

void run_arm(Worker& worker, cmd::LoadAuditLogFiltered& command) {
    load<ev::AuditLogLoaded>(
        worker,
        tools::list_audit_log(std::move(command.target_type), std::move(command.target_id),
                              std::move(command.action)),
        "Audit", OnFailure::EndLoading);
}

void run_arm(Worker& worker, cmd::LoadEvals& /*command*/) {
    load<ev::EvalsLoaded>(worker, tools::list_evals(), "Evals", OnFailure::EndLoading);
}

void run_arm(Worker& worker, cmd::CreateEval& command) {
    const std::string name = command.name;
    auto result =
        call(worker, tools::create_eval(std::move(command.name), std::move(command.cases)));
    if (result) {
        notice(worker, "Eval dataset created: " + name);
    } else {
        log_error(worker, "Create eval", result.error());
    }
    reload<ev::EvalsLoaded>(worker, tools::list_evals());
}

void run_arm(Worker& worker, cmd::DeleteEval& command) {
    (void)call(worker, tools::delete_eval(std::move(command.id)));
    reload<ev::EvalsLoaded>(worker, tools::list_evals());
}

void run_arm(Worker& worker, cmd::RunEval& command) {
    const std::string eval_id = command.eval_id;
    auto result =
        call(worker, tools::run_eval(std::move(command.eval_id), std::move(command.agent_id)));
    if (result) {
        notice(worker, eval_notice(*result));
    } else {
        log_error(worker, "Run eval", result.error());
    }
    // The runs of the dataset, whichever agent ran them.
    reload<ev::EvalRunsLoaded>(worker, tools::list_eval_runs(eval_id, std::nullopt));
}

void run_arm(Worker& worker, cmd::LoadEvalRuns& command) {
    load<ev::EvalRunsLoaded>(
        worker, tools::list_eval_runs(std::move(command.eval_id), std::move(command.agent_id)),
        "Eval runs");
}

void run_arm(Worker& worker, cmd::LoadDeploymentStats& /*command*/) {
    load<ev::DeploymentStatsLoaded>(worker, tools::get_deployment_stats(), "Deployment stats",
                                    OnFailure::EndLoading);
}

void run_arm(Worker& worker, cmd::LoadCustomerMemory& command) {
    load<ev::CustomerMemoryLoaded>(
        worker,
        tools::customer_memory_list(std::move(command.agent_id), std::move(command.customer_id)),
        "Customer memory");
}

void run_arm(Worker& worker, cmd::SetCustomerMemory& command) {
    (void)call(worker,
               tools::customer_memory_set(command.agent_id, command.customer_id,
                                          std::move(command.key), std::move(command.value)));
    reload<ev::CustomerMemoryLoaded>(
        worker,
        tools::customer_memory_list(std::move(command.agent_id), std::move(command.customer_id)));
}

void run_arm(Worker& worker, cmd::DeleteCustomerMemory& command) {
    (void)call(worker, tools::customer_memory_delete(command.agent_id, command.customer_id,
                                                     std::move(command.key)));
    reload<ev::CustomerMemoryLoaded>(
        worker,
        tools::customer_memory_list(std::move(command.agent_id), std::move(command.customer_id)));
}

void run_arm(Worker& worker, cmd::LoadCustomerSessions& command) {
    load<ev::CustomerSessionsLoaded>(
        worker, tools::list_customer_sessions(std::move(command.agent_id)), "Customer sessions");
}

void run_arm(Worker& worker, cmd::LoadCustomerTranscript& command) {
    load<ev::CustomerTranscriptLoaded>(
        worker,
        tools::get_customer_session_messages(std::move(command.agent_id),
                                             std::move(command.customer_id)),
        "Transcript");
}

void run_arm(Worker& worker, cmd::ExportCustomerSession& command) {
    auto result = call(
        worker, tools::export_customer_session(std::move(command.agent_id),
                                               std::move(command.customer_id), command.format));
    if (!result) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state,
                           ev::Failure{fmt::format("Export failed: {}", result.error().to_string())});
        return;
    }
    const std::string content = export_content(command.format, *result);
    // The path is built from ids the server chose: only its file name is
    // used, and only inside the Downloads folder, never over a file there.
    const auto folder = export_folder();
    auto written = write_new_export(folder, safe_export_name(command.path, folder), content);
    auto state = app::expect_lock(worker.shared());
    if (!written) {
        app::push_ui_event(*state, ev::Failure{"Export failed: could not write the file: " +
                                               written.error()});
        return;
    }
    app::push_ui_event(*state, ev::Notice{"Session exported → " + written->string()});
}

void run_arm(Worker& worker, cmd::LoadOrchestrationTree& command) {
    auto request = tools::orchestration_tree(std::move(command.parent_chat_id));
    if (!request) {
        auto state = app::expect_lock(worker.shared());
        state->orchestration_tree.reset();
        state->panel_loading = false;
        return;
    }
    auto result = call(worker, *request);
    auto state = app::expect_lock(worker.shared());
    state->panel_loading = false;
    if (result) {
        state->orchestration_tree = std::move(*result);
        return;
    }
    state->orchestration_tree.reset();
    app::push_log(*state, AppLogLevel::Error,
                  fmt::format("Orchestration tree: {}", result.error().to_string()));
}

}  // namespace ordyn_gui::worker
