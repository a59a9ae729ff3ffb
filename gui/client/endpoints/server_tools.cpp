/*
 * Builds ServerToolCall values, each a tool name plus a JSON params object, for the velk server's
 * schedules, triggers, webhooks, receivers, backend templates, lessons, audit log, evals, customer
 * memory and sessions, and agent usage, traces, limits and settings. The builders do no I/O: a
 * caller builds a call and then passes it to run, which hands tool and params to
 * ApiClient::execute_server_tool. Optional arguments reach params through three helpers that
 * differ in what they drop. put_present drops only absent values, put_non_empty also drops "", and
 * put_non_blank also drops text that utf8::blank accepts. Several operations share one tool name
 * and are told apart by their params.
 */
#include "client/endpoints/server_tools.hpp"

#include <utility>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client::server_tools {
namespace {

// Keeps any value that is present, including "", false and 0.
template <class T>
void put_present(Json& params, const char* key, std::optional<T> value) {
    if (value) params[key] = std::move(*value);
}

// Drops absent values and exactly empty strings; a value of " " is still sent.
void put_non_empty(Json& params, const char* key, OptText value) {
    if (value && !value->empty()) params[key] = std::move(*value);
}

// Also drops text that ordyn_velk::utf8::blank accepts, so such a value is left out rather than
// sent.
void put_non_blank(Json& params, const char* key, OptText value) {
    if (value && !ordyn_velk::utf8::blank(*value)) params[key] = std::move(*value);
}

// Params default to an empty object, so tools without arguments get {} rather than null.
ServerToolCall call(const char* tool, Json params = Json::object()) {
    return ServerToolCall{tool, std::move(params)};
}

ServerToolCall with_id(const char* tool, std::string id) {
    return call(tool, {{"id", std::move(id)}});
}

// Schedules, triggers and webhooks share this shape: the id plus the new enabled flag, which is
// always sent, false included.
ServerToolCall toggle(const char* tool, std::string id, bool enabled) {
    return call(tool, {{"enabled", enabled}, {"id", std::move(id)}});
}

}  // namespace

// The only function here that talks to the server; run takes the call by const reference and
// leaves it unchanged, so the same call can be run again.
Result<Json> run(const ApiClient& api, const ServerToolCall& call) {
    return api.execute_server_tool(call.tool, call.params);
}

ServerToolCall list_schedules() {
    return call("list_schedules");
}

ServerToolCall create_schedule(std::string name, std::string cron_expression,
                               std::string function_label, OptText description, OptText timezone) {
    Json p{{"name", std::move(name)},
           {"cron_expression", std::move(cron_expression)},
           {"function_label", std::move(function_label)}};
    // An empty description or timezone is left out, so only non-empty text reaches the tool.
    put_non_empty(p, "description", std::move(description));
    put_non_empty(p, "timezone", std::move(timezone));
    return call("create_schedule", std::move(p));
}

ServerToolCall update_schedule(std::string id, bool enabled) {
    return toggle("update_schedule", std::move(id), enabled);
}
ServerToolCall delete_schedule(std::string id) {
    return with_id("delete_schedule", std::move(id));
}

ServerToolCall list_triggers() {
    return call("list_triggers");
}

ServerToolCall create_trigger(std::string name, std::string collection, std::string event_type,
                              std::string agent_id, std::string prompt_template) {
    // All five fields are always sent, with no checks on their values.
    return call("create_trigger", {{"name", std::move(name)},
                                   {"collection", std::move(collection)},
                                   {"event_type", std::move(event_type)},
                                   {"agent_id", std::move(agent_id)},
                                   {"prompt_template", std::move(prompt_template)}});
}

ServerToolCall update_trigger(std::string id, bool enabled) {
    return toggle("update_trigger", std::move(id), enabled);
}
ServerToolCall delete_trigger(std::string id) {
    return with_id("delete_trigger", std::move(id));
}

ServerToolCall list_webhooks() {
    return call("list_webhooks");
}

ServerToolCall register_webhook(std::string name, std::string event_type, std::string url,
                                std::string secret, OptText agent_id) {
    Json p{{"name", std::move(name)},
           {"event_type", std::move(event_type)},
           {"url", std::move(url)},
           {"secret", std::move(secret)}};
    // agent_id is sent whenever given, even as an empty string, and secret is always sent.
    put_present(p, "agent_id", std::move(agent_id));
    return call("register_webhook", std::move(p));
}

ServerToolCall update_webhook(std::string id, bool enabled) {
    return toggle("update_webhook", std::move(id), enabled);
}
ServerToolCall delete_webhook(std::string id) {
    return with_id("delete_webhook", std::move(id));
}
ServerToolCall test_webhook(std::string id) {
    return with_id("test_webhook", std::move(id));
}

ServerToolCall list_webhook_receivers() {
    return call("list_webhook_receivers");
}

ServerToolCall register_webhook_receiver(std::string name, std::string function_label,
                                         std::string secret, OptText signature_header) {
    Json p{{"name", std::move(name)},
           {"function_label", std::move(function_label)},
           {"secret", std::move(secret)}};
    // A blank signature_header is left out entirely rather than sent.
    put_non_blank(p, "signature_header", std::move(signature_header));
    return call("register_webhook_receiver", std::move(p));
}

ServerToolCall delete_webhook_receiver(std::string id) {
    return with_id("delete_webhook_receiver", std::move(id));
}

ServerToolCall list_backend_templates(OptText category) {
    // Listing, fetching and applying templates all use the one "app_template" tool, told apart by
    // "op".
    Json p{{"op", "list"}};
    put_non_blank(p, "category", std::move(category));
    return call("app_template", std::move(p));
}

ServerToolCall get_backend_template(std::string name) {
    return call("app_template", {{"op", "get"}, {"name", std::move(name)}});
}

ServerToolCall apply_backend_template(std::string name, std::string_view prefix, bool dry_run) {
    Json p{{"op", "apply"}, {"name", std::move(name)}};
    // The prefix is trimmed and used only when something is left; e.g. "  shop " gives
    // "variables": {"prefix": "shop"}, while "   " adds no "variables" key.
    if (const auto trimmed = ordyn_velk::utf8::trim(prefix); !trimmed.empty()) {
        p["variables"] = Json{{"prefix", std::string(trimmed)}};
    }
    // dry_run is added only when true; false leaves the key out rather than sending false.
    if (dry_run) p["dry_run"] = true;
    return call("app_template", std::move(p));
}

ServerToolCall list_lessons(std::string agent_id, bool include_dismissed) {
    // include_dismissed is always sent, false included.
    return call("agent_lesson_list",
                {{"agent_id", std::move(agent_id)}, {"include_dismissed", include_dismissed}});
}

ServerToolCall dismiss_lesson(std::string eval_id, std::uint64_t case_index) {
    // case_index goes out as an unsigned JSON number alongside the eval id.
    return call("agent_lesson_dismiss",
                {{"eval_id", std::move(eval_id)}, {"case_index", case_index}});
}

ServerToolCall list_audit_log(OptText target_type, OptText target_id, OptText action) {
    // Each filter is added only when given; with none given, params is {}.
    Json p = Json::object();
    put_present(p, "target_type", std::move(target_type));
    put_present(p, "target_id", std::move(target_id));
    put_present(p, "action", std::move(action));
    return call("list_audit_log", std::move(p));
}

ServerToolCall list_evals() {
    return call("list_evals");
}

ServerToolCall create_eval(std::string name, Json cases) {
    // cases is passed on as whatever JSON the caller built, unchecked.
    return call("create_eval", {{"name", std::move(name)}, {"cases", std::move(cases)}});
}

ServerToolCall delete_eval(std::string id) {
    return with_id("delete_eval", std::move(id));
}

ServerToolCall run_eval(std::string eval_id, std::string agent_id) {
    return call("run_eval", {{"eval_id", std::move(eval_id)}, {"agent_id", std::move(agent_id)}});
}

ServerToolCall list_eval_runs(OptText eval_id, OptText agent_id) {
    Json p = Json::object();
    // Same filter rule as the audit log: absent filters are omitted, and present ones are sent
    // even when empty.
    put_present(p, "eval_id", std::move(eval_id));
    put_present(p, "agent_id", std::move(agent_id));
    return call("list_eval_runs", std::move(p));
}

ServerToolCall get_deployment_stats() {
    return call("get_deployment_stats");
}

ServerToolCall customer_memory_list(std::string agent_id, std::string customer_id) {
    return call("customer_memory_list",
                {{"agent_id", std::move(agent_id)}, {"customer_id", std::move(customer_id)}});
}

ServerToolCall customer_memory_set(std::string agent_id, std::string customer_id, std::string key,
                                   Json value) {
    // value may be any JSON and goes under "value" beside the three string keys.
    return call("customer_memory_set", {{"agent_id", std::move(agent_id)},
                                        {"customer_id", std::move(customer_id)},
                                        {"key", std::move(key)},
                                        {"value", std::move(value)}});
}

ServerToolCall customer_memory_delete(std::string agent_id, std::string customer_id,
                                      std::string key) {
    return call("customer_memory_delete", {{"agent_id", std::move(agent_id)},
                                           {"customer_id", std::move(customer_id)},
                                           {"key", std::move(key)}});
}

ServerToolCall list_customer_sessions(std::string agent_id) {
    return call("list_customer_sessions", {{"agent_id", std::move(agent_id)}});
}

ServerToolCall get_customer_session_messages(std::string agent_id, std::string customer_id) {
    return call("get_customer_session_messages",
                {{"agent_id", std::move(agent_id)}, {"customer_id", std::move(customer_id)}});
}

ServerToolCall export_customer_session(std::string agent_id, std::string customer_id,
                                       std::string format) {
    return call("export_customer_session", {{"agent_id", std::move(agent_id)},
                                            {"customer_id", std::move(customer_id)},
                                            {"format", std::move(format)}});
}

ServerToolCall get_agent_usage(std::string agent_id) {
    return call("get_agent_usage", {{"agent_id", std::move(agent_id)}});
}

ServerToolCall get_agent_trace(std::string agent_id) {
    return call("get_agent_trace", {{"agent_id", std::move(agent_id)}});
}

std::optional<ServerToolCall> orchestration_tree(std::string parent_chat_id) {
    // A blank parent chat id yields no call at all, so callers must handle nullopt before run.
    if (ordyn_velk::utf8::blank(parent_chat_id)) return std::nullopt;
    // Uses the same tool as get_agent_trace, but keyed by the parent chat id with a fixed limit of
    // 100 instead of an agent id.
    return call("get_agent_trace", {{"parent_chat_id", std::move(parent_chat_id)}, {"limit", 100}});
}

ServerToolCall set_agent_limits(std::string agent_id,
                                std::optional<std::uint64_t> max_tokens_per_day,
                                std::optional<std::uint64_t> max_calls_per_day,
                                std::optional<double> max_cost_usd_per_day,
                                std::optional<bool> enabled) {
    // Only given fields go out; e.g. only max_calls_per_day = 500 gives {"agent_id": id,
    // "max_calls_per_day": 500}, and an enabled of false is sent because it is present.
    Json p{{"agent_id", std::move(agent_id)}};
    put_present(p, "max_tokens_per_day", max_tokens_per_day);
    put_present(p, "max_calls_per_day", max_calls_per_day);
    put_present(p, "max_cost_usd_per_day", max_cost_usd_per_day);
    put_present(p, "enabled", enabled);
    return call("set_agent_limits", std::move(p));
}

ServerToolCall set_agent_capabilities(std::string agent_id, std::optional<bool> gemini_grounding,
                                      std::optional<bool> accept_attachments) {
    // Each flag is sent only when given, so an absent flag is left out while a given false is
    // sent.
    Json p{{"agent_id", std::move(agent_id)}};
    put_present(p, "gemini_grounding", gemini_grounding);
    put_present(p, "accept_attachments", accept_attachments);
    return call("set_agent_capabilities", std::move(p));
}

ServerToolCall set_agent_public_config(std::string agent_id, bool enabled, bool anonymous_allowed,
                                       std::vector<std::string> allowed_origins) {
    // Every field is always sent; an empty allowed_origins vector becomes [].
    return call("set_agent_public_config", {{"agent_id", std::move(agent_id)},
                                            {"enabled", enabled},
                                            {"anonymous_allowed", anonymous_allowed},
                                            {"allowed_origins", std::move(allowed_origins)}});
}

}  // namespace ordyn_gui::client::server_tools
