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
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_insights.hpp"
#include "worker/session_export.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
namespace json_read = ordyn_velk::json_read;
namespace tools = client::server_tools;

client::Result<Json> call(Worker& worker, const tools::ServerToolCall& request) {
    // Every arm in this file sends its request through here, so each reaches the server as a tool
    // run on the worker's client.
    return tools::run(worker.api(), request);
}

std::string eval_notice(const Json& result) {
    // A result without "pass_rate" reads as 0.0 and reports "0%".
    const double pass_rate = json_read::number_or(result, "pass_rate", 0.0);
    // Only a whole count: a negative or fractional one counts as none.
    const Json* strengths = json_read::object_member(result, "strengths");
    // With no "strengths" object the count is zero and the notice drops its second clause.
    const std::uint64_t improvements =
        strengths ? json_read::count_or_zero(*strengths, "validated_improvements") : 0;
    // The rate is a fraction scaled to a whole percent, for example 0.92 gives "92".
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
    if (format == "markdown") return json_read::string_or(result, "body", "");
    // Indented by two spaces; the replace handler swaps invalid UTF-8 in strings instead of
    // throwing while dumping.
    return result.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void run_arm(Worker& worker, cmd::LoadAuditLog& /*command*/) {
    // The unfiltered audit log; the filtered arm below fills the same AuditLogLoaded event.
    load<ev::AuditLogLoaded>(worker, call(worker, tools::list_audit_log()), list_failure("Audit"));
}

void run_arm(Worker& worker, cmd::LoadAuditLogFiltered& command) {
    load<ev::AuditLogLoaded>(worker,
                             call(worker, tools::list_audit_log(std::move(command.target_type),
                                                                std::move(command.target_id),
                                                                std::move(command.action))),
                             list_failure("Audit"));
}

void run_arm(Worker& worker, cmd::LoadEvals& /*command*/) {
    load<ev::EvalsLoaded>(worker, call(worker, tools::list_evals()), list_failure("Evals"));
}

void run_arm(Worker& worker, cmd::CreateEval& command) {
    // Copied first because the argument list below moves command.name, and the order in which
    // arguments are evaluated is unspecified.
    const std::string name = command.name;
    report(worker,
           call(worker, tools::create_eval(std::move(command.name), std::move(command.cases))),
           refused_form("Create eval", fmt::format("Create eval '{}' failed", name),
                        ev::EntryForm::Eval),
           notice("Eval dataset created: " + name, ev::EntryForm::Eval));
    // Reloads the datasets even when the creation was refused.
    reload<ev::EvalsLoaded>(worker, call(worker, tools::list_evals()));
}

void run_arm(Worker& worker, cmd::DeleteEval& command) {
    (void)call(worker, tools::delete_eval(std::move(command.id)));
    reload<ev::EvalsLoaded>(worker, call(worker, tools::list_evals()));
}

void run_arm(Worker& worker, cmd::RunEval& command) {
    // Kept because command.eval_id is moved into the run request, yet the reload of the runs still
    // needs it.
    const std::string eval_id = command.eval_id;
    report(worker,
           call(worker, tools::run_eval(std::move(command.eval_id), std::move(command.agent_id))),
           log_failure("Run eval"), [](app::SharedState& state, const Json& result) {
               app::push_ui_event(state, ev::Notice{eval_notice(result)});
           });
    // The runs of the dataset, whichever agent ran them.
    reload<ev::EvalRunsLoaded>(worker, call(worker, tools::list_eval_runs(eval_id, std::nullopt)));
}

void run_arm(Worker& worker, cmd::LoadEvalRuns& command) {
    load<ev::EvalRunsLoaded>(worker,
                             call(worker, tools::list_eval_runs(std::move(command.eval_id),
                                                                std::move(command.agent_id))),
                             log_failure("Eval runs"));
}

void run_arm(Worker& worker, cmd::LoadDeploymentStats& /*command*/) {
    // A failure is reported as a list failure under "Deployment stats".
    load<ev::DeploymentStatsLoaded>(worker, call(worker, tools::get_deployment_stats()),
                                    list_failure("Deployment stats"));
}

void run_arm(Worker& worker, cmd::LoadCustomerMemory& command) {
    load<ev::CustomerMemoryLoaded>(
        worker,
        call(worker, tools::customer_memory_list(std::move(command.agent_id),
                                                 std::move(command.customer_id))),
        log_failure("Customer memory"));
}

void run_arm(Worker& worker, cmd::SetCustomerMemory& command) {
    // The agent and customer ids are passed by copy here, not moved, so that the reload after the
    // change can still move them.
    const std::string key = command.key;
    report(
        worker,
        call(worker, tools::customer_memory_set(command.agent_id, command.customer_id,
                                                std::move(command.key), std::move(command.value))),
        refused_form("Set customer memory", fmt::format("Set customer memory '{}' failed", key),
                     ev::EntryForm::CustomerMemory),
        accepted_log(fmt::format("Set customer memory: {}", key), ev::EntryForm::CustomerMemory));
    // Reloads this customer's memory whether or not the write was accepted.
    reload<ev::CustomerMemoryLoaded>(
        worker, call(worker, tools::customer_memory_list(std::move(command.agent_id),
                                                         std::move(command.customer_id))));
}

void run_arm(Worker& worker, cmd::DeleteCustomerMemory& command) {
    (void)call(worker, tools::customer_memory_delete(command.agent_id, command.customer_id,
                                                     std::move(command.key)));
    reload<ev::CustomerMemoryLoaded>(
        worker, call(worker, tools::customer_memory_list(std::move(command.agent_id),
                                                         std::move(command.customer_id))));
}

void run_arm(Worker& worker, cmd::LoadCustomerSessions& command) {
    load<ev::CustomerSessionsLoaded>(
        worker, call(worker, tools::list_customer_sessions(std::move(command.agent_id))),
        log_failure("Customer sessions"));
}

void run_arm(Worker& worker, cmd::LoadCustomerTranscript& command) {
    load<ev::CustomerTranscriptLoaded>(
        worker,
        call(worker, tools::get_customer_session_messages(std::move(command.agent_id),
                                                          std::move(command.customer_id))),
        log_failure("Transcript"));
}

void run_arm(Worker& worker, cmd::ExportCustomerSession& command) {
    // The format is passed as a copy because export_content needs it again once the result
    // arrives.
    auto result = call(
        worker, tools::export_customer_session(std::move(command.agent_id),
                                               std::move(command.customer_id), command.format));
    // The user asked for the file: a failure says why on screen too.
    if (!report(worker, result, OnFailure{.toast = "Export failed"})) return;
    // Reached only when report accepted the result, so dereferencing it holds a value.
    const std::string content = export_content(command.format, *result);
    // The path is built from ids the server chose: only its file name is
    // used, and only inside the Downloads folder, never over a file there.
    const auto folder = export_folder();
    // The file is written before the state lock is taken, so the lock is held only to push the
    // outcome.
    auto written = write_new_export(folder, safe_export_name(command.path, folder), content);
    auto state = app::expect_lock(worker.shared());
    if (!written) {
        app::push_ui_event(
            *state, ev::Failure{"Export failed: could not write the file: " + written.error()});
        return;
    }
    app::push_ui_event(*state, ev::Notice{"Session exported → " + written->string()});
}

void run_arm(Worker& worker, cmd::LoadOrchestrationTree& command) {
    auto request = tools::orchestration_tree(std::move(command.parent_chat_id));
    // Without a request no server call is made: the tree is cleared and loading ends, as on a
    // failed call.
    if (!request) {
        auto state = app::expect_lock(worker.shared());
        state->orchestration_tree.reset();
        // The version is bumped in every branch, together with clearing panel_loading.
        ++state->panel_version;
        state->panel_loading = false;
        return;
    }
    auto result = call(worker, *request);
    auto state = app::expect_lock(worker.shared());
    // Loading ends and the version moves on before the outcome is known, so success and failure
    // alike update the panel.
    state->panel_loading = false;
    ++state->panel_version;
    if (result) {
        state->orchestration_tree = std::move(*result);
        return;
    }
    // A failed call clears any earlier tree rather than keeping it, and logs the error.
    state->orchestration_tree.reset();
    app::push_log(*state, AppLogLevel::Error,
                  fmt::format("Orchestration tree: {}", result.error().to_string()));
}

}  // namespace ordyn_gui::worker
