/*
 * Wraps the velk server's memory, collection, goal, task, permission, tool and agent-webhook
 * endpoints as free functions, each issuing one ApiClient request and returning the reply whole.
 * Ids and names in paths go through seg, and numbers are written in decimal with std::to_string.
 * Optional text is handled two ways: put_given leaves an absent value out of the body, while
 * set_collection_permission sends it as null. webhook_config only builds a body, which
 * add_webhook_config then posts.
 */
#include "client/endpoints/management.hpp"

#include <utility>

#include "client/percent_encode.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client::endpoints {
namespace {

std::string seg(std::string_view id) {
    return encode_path_segment(id);
}

// Adds the key only when a value is given; a given empty string is still sent, unlike the empty
// and blank checks in server_tools.
void put_given(Json& body, const char* key, const OptText& value) {
    if (value) body[key] = *value;
}

}  // namespace

Result<Json> set_memory(const ApiClient& api, std::string_view key, const Json& value) {
    // Any JSON value, whether object, array or scalar, is wrapped under "value", so the body is
    // always an object.
    return api.put_json("/memory/" + seg(key), Json{{"value", value}});
}

Result<Json> delete_memory(const ApiClient& api, std::string_view key) {
    return api.delete_json("/memory/" + seg(key));
}

Result<Json> get_collections(const ApiClient& api) {
    return api.get_json("/collections");
}

Result<Json> add_collection(const ApiClient& api, std::string_view name) {
    return api.post_json("/collections", Json{{"name", std::string(name)}});
}

Result<Json> remove_collection(const ApiClient& api, std::string_view name) {
    return api.delete_json("/collections/" + seg(name));
}

Result<Json> browse_collection(const ApiClient& api, std::string_view name, std::uint64_t limit,
                               std::uint64_t skip) {
    // Both numbers are written in decimal and always sent, zero included; e.g. limit 50 and skip
    // 100 give "?limit=50&skip=100".
    return api.get_json("/collections/" + seg(name) + "/browse?limit=" + std::to_string(limit) +
                        "&skip=" + std::to_string(skip));
}

Result<Json> get_collection_schema(const ApiClient& api, std::string_view name) {
    return api.get_json("/collections/" + seg(name) + "/schema");
}

Result<Json> get_goal(const ApiClient& api, std::string_view goal_id) {
    return api.get_json("/goals/" + seg(goal_id));
}

Result<Json> update_goal(const ApiClient& api, std::string_view goal_id, const OptText& title,
                         const OptText& description) {
    // Starts as an empty object, so with neither field given the PUT still carries {} rather than
    // null.
    Json body = Json::object();
    put_given(body, "title", title);
    put_given(body, "description", description);
    return api.put_json("/goals/" + seg(goal_id), body);
}

Result<Json> delete_goal(const ApiClient& api, std::string_view goal_id) {
    return api.delete_json("/goals/" + seg(goal_id));
}

Result<Json> approve_goal(const ApiClient& api, std::string_view goal_id) {
    // Approve, pause and resume send an empty object as the body; the path alone carries the
    // action.
    return api.put_json("/goals/" + seg(goal_id) + "/approve", Json::object());
}

Result<Json> reject_goal(const ApiClient& api, std::string_view goal_id, std::string_view reason) {
    return api.put_json("/goals/" + seg(goal_id) + "/reject",
                        Json{{"reason", std::string(reason)}});
}

Result<Json> update_goal_plan(const ApiClient& api, std::string_view goal_id,
                              const std::vector<Json>& tasks) {
    // The vector becomes a JSON array under "tasks"; an empty vector sends [].
    return api.put_json("/goals/" + seg(goal_id) + "/plan", Json{{"tasks", tasks}});
}

Result<Json> delete_goal_template(const ApiClient& api, std::string_view template_id) {
    return api.delete_json("/goal-templates/" + seg(template_id));
}

Result<Json> create_task(const ApiClient& api, const Json& task) {
    return api.post_json("/tasks", task);
}

Result<Json> delete_task(const ApiClient& api, std::string_view task_id) {
    return api.delete_json("/tasks/" + seg(task_id));
}

Result<Json> pause_task(const ApiClient& api, std::string_view task_id) {
    return api.put_json("/tasks/" + seg(task_id) + "/pause", Json::object());
}

Result<Json> resume_task(const ApiClient& api, std::string_view task_id) {
    return api.put_json("/tasks/" + seg(task_id) + "/resume", Json::object());
}

Result<Json> set_tool_permission(const ApiClient& api, std::string_view tool,
                                 std::string_view level) {
    return api.put_json("/permissions/" + seg(tool), Json{{"level", std::string(level)}});
}

Result<Json> reset_tool_permission(const ApiClient& api, std::string_view tool) {
    return api.delete_json("/permissions/" + seg(tool));
}

Result<Json> set_collection_permission(const ApiClient& api, std::string_view collection,
                                       const OptText& read, const OptText& write,
                                       const OptText& del) {
    // No value gives null, so all three keys go in every body.
    auto right = [](const OptText& v) { return v ? Json(*v) : Json(nullptr); };
    const Json body{{"read", right(read)}, {"write", right(write)}, {"delete", right(del)}};
    return api.put_json("/permissions/collection/" + seg(collection), body);
}

Result<Json> reset_permissions(const ApiClient& api) {
    return api.post_json("/permissions/reset", Json::object());
}

Result<Json> list_tools(const ApiClient& api) {
    return api.get_json("/tools");
}

Result<Json> execute_tool(const ApiClient& api, std::string_view tool, const Json& params) {
    // The tool name and its params go in the body, so the tool name is not encoded.
    return api.post_json("/tools/execute", Json{{"tool", std::string(tool)}, {"params", params}});
}

Json webhook_config(std::string_view url) {
    // The address is trimmed with utf8::trim and not otherwise checked, so a blank one becomes "";
    // "events" is fixed to ["all"].
    return Json{{"url", std::string(ordyn_velk::utf8::trim(url))},
                {"events", Json::array({"all"})}};
}

Result<Json> add_webhook_config(const ApiClient& api, const Json& config) {
    return api.post_json("/webhook-configs", config);
}

Result<Json> delete_webhook_config(const ApiClient& api, std::uint64_t index) {
    // The index is written in decimal straight into the path; it is not passed through seg.
    return api.delete_json("/webhook-configs/" + std::to_string(index));
}

}  // namespace ordyn_gui::client::endpoints
