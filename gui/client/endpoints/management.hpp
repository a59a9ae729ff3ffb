#pragma once
// Velk server endpoints behind the Manage window and the chat screen's side
// functions: memory, collections, goals and goal templates, tasks,
// permissions, tools and agent event webhooks. Thin functions over
// ApiClient; replies are passed on whole. The client's own list operations
// (get_memory, list_goals, list_tasks, get_permissions, ...) are not
// repeated here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api_client.hpp"

namespace ordyn_gui::client::endpoints {

using OptText = std::optional<std::string>;

// Memory.
Result<Json> set_memory(const ApiClient& api, std::string_view key, const Json& value);
Result<Json> delete_memory(const ApiClient& api, std::string_view key);

// Collections (the names alone come from ApiClient::list_collections).
Result<Json> get_collections(const ApiClient& api);
Result<Json> add_collection(const ApiClient& api, std::string_view name);
Result<Json> remove_collection(const ApiClient& api, std::string_view name);
Result<Json> browse_collection(const ApiClient& api, std::string_view name, std::uint64_t limit,
                               std::uint64_t skip);
Result<Json> get_collection_schema(const ApiClient& api, std::string_view name);

// Goals and goal templates (creation: ApiClient::create_goal).
Result<Json> get_goal(const ApiClient& api, std::string_view goal_id);
// "title" and "description" each only when given.
Result<Json> update_goal(const ApiClient& api, std::string_view goal_id, const OptText& title,
                         const OptText& description);
Result<Json> delete_goal(const ApiClient& api, std::string_view goal_id);
Result<Json> approve_goal(const ApiClient& api, std::string_view goal_id);
Result<Json> reject_goal(const ApiClient& api, std::string_view goal_id, std::string_view reason);
Result<Json> update_goal_plan(const ApiClient& api, std::string_view goal_id,
                              const std::vector<Json>& tasks);
Result<Json> delete_goal_template(const ApiClient& api, std::string_view template_id);

// Tasks.
Result<Json> create_task(const ApiClient& api, const Json& task);
Result<Json> delete_task(const ApiClient& api, std::string_view task_id);
Result<Json> pause_task(const ApiClient& api, std::string_view task_id);
Result<Json> resume_task(const ApiClient& api, std::string_view task_id);

// Permissions.
Result<Json> set_tool_permission(const ApiClient& api, std::string_view tool,
                                 std::string_view level);
Result<Json> reset_tool_permission(const ApiClient& api, std::string_view tool);
// "read", "write" and "delete" are always sent, null for a right not given,
// so the server sees one whole statement of the collection's rights.
Result<Json> set_collection_permission(const ApiClient& api, std::string_view collection,
                                       const OptText& read, const OptText& write,
                                       const OptText& del);
Result<Json> reset_permissions(const ApiClient& api);

// Tools of the velk server (server tools proper go through server_tools).
Result<Json> list_tools(const ApiClient& api);
Result<Json> execute_tool(const ApiClient& api, std::string_view tool, const Json& params);

// Agent event webhooks.
// {"url": the address trimmed, "events": ["all"]}.
Json webhook_config(std::string_view url);
Result<Json> add_webhook_config(const ApiClient& api, const Json& config);
Result<Json> delete_webhook_config(const ApiClient& api, std::uint64_t index);

}  // namespace ordyn_gui::client::endpoints
