#pragma once
// The velk server features reached as server tools rather than REST
// resources: schedules, triggers, webhooks and receivers, backend templates,
// lessons, audit log, evaluations, customer memory and sessions, usage,
// traces and the platform-admin settings of an agent. Each builder gives the
// tool name and its parameter object; `run` posts it to
// POST /ordyn/tools/execute.
//
// Parameter rules: an optional member without a value is left out, never
// sent as null; "non-empty" options also leave out the empty text, and
// "non-blank" options a text of white space only. A text that is sent goes
// out as given, untrimmed (the template prefix is the one exception).
//
// Webhook and receiver secrets travel in the parameters; nothing here logs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/api_client.hpp"

namespace ordyn_gui::client::server_tools {

using client::Json;
using client::Result;
using OptText = std::optional<std::string>;

struct ServerToolCall {
    std::string tool;
    Json params = Json::object();
    bool operator==(const ServerToolCall&) const = default;
};

// POST /ordyn/tools/execute {"params", "tool"}: the tool's result as one
// JSON value.
Result<Json> run(const ApiClient& api, const ServerToolCall& call);

// Schedules.
ServerToolCall list_schedules();
ServerToolCall create_schedule(std::string name, std::string cron_expression,
                               std::string function_label, OptText description /* non-empty */,
                               OptText timezone /* non-empty */);
ServerToolCall update_schedule(std::string id, bool enabled);
ServerToolCall delete_schedule(std::string id);

// Triggers.
ServerToolCall list_triggers();
ServerToolCall create_trigger(std::string name, std::string collection, std::string event_type,
                              std::string agent_id, std::string prompt_template);
ServerToolCall update_trigger(std::string id, bool enabled);
ServerToolCall delete_trigger(std::string id);

// Outbound webhooks.
ServerToolCall list_webhooks();
ServerToolCall register_webhook(std::string name, std::string event_type, std::string url,
                                std::string secret, OptText agent_id);
ServerToolCall update_webhook(std::string id, bool enabled);
ServerToolCall delete_webhook(std::string id);
ServerToolCall test_webhook(std::string id);

// Inbound webhook receivers.
ServerToolCall list_webhook_receivers();
ServerToolCall register_webhook_receiver(std::string name, std::string function_label,
                                         std::string secret,
                                         OptText signature_header /* non-blank */);
ServerToolCall delete_webhook_receiver(std::string id);

// Backend templates ("app_template").
ServerToolCall list_backend_templates(OptText category /* non-blank */);
ServerToolCall get_backend_template(std::string name);
// "variables" {"prefix": trimmed prefix} only when the trimmed prefix is not
// empty; "dry_run": true only for a dry run.
ServerToolCall apply_backend_template(std::string name, std::string_view prefix, bool dry_run);

// Lessons.
ServerToolCall list_lessons(std::string agent_id, bool include_dismissed);
ServerToolCall dismiss_lesson(std::string eval_id, std::uint64_t case_index);

// Audit log: no filter sends {}.
ServerToolCall list_audit_log(OptText target_type = std::nullopt, OptText target_id = std::nullopt,
                              OptText action = std::nullopt);

// Evaluations.
ServerToolCall list_evals();
ServerToolCall create_eval(std::string name, Json cases);
ServerToolCall delete_eval(std::string id);
ServerToolCall run_eval(std::string eval_id, std::string agent_id);
ServerToolCall list_eval_runs(OptText eval_id, OptText agent_id);

ServerToolCall get_deployment_stats();

// Customer memory and sessions.
ServerToolCall customer_memory_list(std::string agent_id, std::string customer_id);
ServerToolCall customer_memory_set(std::string agent_id, std::string customer_id, std::string key,
                                   Json value);
ServerToolCall customer_memory_delete(std::string agent_id, std::string customer_id,
                                      std::string key);
ServerToolCall list_customer_sessions(std::string agent_id);
ServerToolCall get_customer_session_messages(std::string agent_id, std::string customer_id);
ServerToolCall export_customer_session(std::string agent_id, std::string customer_id,
                                       std::string format);

// Usage and traces.
ServerToolCall get_agent_usage(std::string agent_id);
ServerToolCall get_agent_trace(std::string agent_id);
// The orchestration tree of a chat: nothing when the id is blank; otherwise
// the id goes out untrimmed with "limit" 100.
std::optional<ServerToolCall> orchestration_tree(std::string parent_chat_id);

// Platform-admin settings of an agent.
ServerToolCall set_agent_limits(std::string agent_id,
                                std::optional<std::uint64_t> max_tokens_per_day,
                                std::optional<std::uint64_t> max_calls_per_day,
                                std::optional<double> max_cost_usd_per_day,
                                std::optional<bool> enabled);
ServerToolCall set_agent_capabilities(std::string agent_id, std::optional<bool> gemini_grounding,
                                      std::optional<bool> accept_attachments);
ServerToolCall set_agent_public_config(std::string agent_id, bool enabled, bool anonymous_allowed,
                                       std::vector<std::string> allowed_origins);

}  // namespace ordyn_gui::client::server_tools
