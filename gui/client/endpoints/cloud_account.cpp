/*
 * Wraps the cloud-account endpoints that the velk server relays under "/auth/" as free functions,
 * each making one ApiClient call and returning the reply whole. Per-deployment paths are built by
 * deployment, which encodes the id and appends a fixed suffix; account-wide paths are written out
 * directly. Restart and delete go as tasks through create_auth_task, with the deployment id in the
 * body. A new deployment's task body is only built here by deploy_task and is posted by the
 * caller. Nothing is cached or shared between calls.
 */
#include "client/endpoints/cloud_account.hpp"

#include "client/percent_encode.hpp"

namespace ordyn_gui::client::endpoints {
namespace {

std::string seg(std::string_view id) {
    return encode_path_segment(id);
}

// The suffix is appended unchanged, so any id or query value inside it must already be encoded by
// the caller; e.g. an id with nothing to encode, "d1", and suffix "/keys" give
// "/auth/deployments/d1/keys".
std::string deployment(std::string_view deployment_id, std::string_view suffix) {
    return "/auth/deployments/" + seg(deployment_id) + std::string(suffix);
}

}  // namespace

Result<Json> list_deployments(const ApiClient& api) {
    return api.get_json("/auth/deployments");
}

// Only builds the task body and sends nothing; "task_type" is fixed to "deploy" and each argument
// is copied as a string without checks, so an empty value goes out as "".
Json deploy_task(std::string_view subdomain, std::string_view instance_type,
                 std::string_view module_type, std::string_view zone, std::string_view env_type) {
    return Json{{"task_type", "deploy"},
                {"subdomain", std::string(subdomain)},
                {"instance_type", std::string(instance_type)},
                {"module_type", std::string(module_type)},
                {"zone", std::string(zone)},
                {"env_type", std::string(env_type)}};
}

Result<Json> restart_deployment(const ApiClient& api, std::string_view deployment_id) {
    // The deployment id travels in the task body, not the path, so it is not passed through seg
    // here.
    return api.create_auth_task(
        Json{{"task_type", "restart"}, {"deployment_id", std::string(deployment_id)}});
}

Result<Json> delete_deployment(const ApiClient& api, std::string_view deployment_id) {
    // Same task route as restart, differing only in "task_type".
    return api.create_auth_task(
        Json{{"task_type", "delete"}, {"deployment_id", std::string(deployment_id)}});
}

Result<Json> list_zones(const ApiClient& api) {
    return api.get_json("/auth/zones");
}
Result<Json> list_machines(const ApiClient& api) {
    return api.get_json("/auth/machines");
}

Result<Json> list_keys(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/keys"));
}

Result<Json> create_key(const ApiClient& api, std::string_view deployment_id,
                        std::string_view label, std::string_view description, bool is_admin) {
    return api.post_json(deployment(deployment_id, "/keys"),
                         Json{{"label", std::string(label)},
                              {"description", std::string(description)},
                              {"is_admin", is_admin}});
}

Result<Json> revoke_key(const ApiClient& api, std::string_view deployment_id,
                        std::string_view key_id) {
    // The key id is encoded here before it joins the suffix, because deployment appends the suffix
    // unchanged.
    return api.delete_json(deployment(deployment_id, "/keys/" + seg(key_id)));
}

Result<Json> deployment_metrics(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/metrics"));
}

Result<Json> deployment_usage(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/usage"));
}

Result<Json> deployment_inactivity(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/inactivity"));
}

Result<Json> list_backups(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/backups"));
}

Result<Json> create_backup(const ApiClient& api, std::string_view deployment_id,
                           std::string_view type, std::string_view description) {
    // Creation posts to "/backup" while listing reads "/backups"; type and description are always
    // sent, empty or not.
    return api.post_json(
        deployment(deployment_id, "/backup"),
        Json{{"type", std::string(type)}, {"description", std::string(description)}});
}

Result<Json> restore_backup(const ApiClient& api, std::string_view deployment_id,
                            std::string_view backup_id) {
    // The backup id goes in the body; delete_backup below uses an account-wide path instead of
    // this deployment's.
    return api.post_json(deployment(deployment_id, "/restore"),
                         Json{{"backup_id", std::string(backup_id)}});
}

Result<Json> list_nodes(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/nodes"));
}

Result<Json> scale_deployment(const ApiClient& api, std::string_view deployment_id,
                              std::int64_t node_count) {
    // node_count is sent as a signed JSON integer with no range check here, so zero or negative
    // values reach the server unchanged.
    return api.post_json(deployment(deployment_id, "/scale"), Json{{"node_count", node_count}});
}

Result<Json> set_autoscaling(const ApiClient& api, std::string_view deployment_id,
                             std::int64_t min_nodes, std::int64_t max_nodes) {
    // Nothing here compares min_nodes with max_nodes; both go out as given.
    return api.put_json(deployment(deployment_id, "/autoscaling"),
                        Json{{"min_nodes", min_nodes}, {"max_nodes", max_nodes}});
}

Result<Json> apply_node_config(const ApiClient& api, std::string_view deployment_id,
                               std::string_view node_ip, std::string_view configuration_id) {
    // node_ip and configuration_id travel in the body as plain strings, unencoded.
    return api.post_json(deployment(deployment_id, "/nodes/configure"),
                         Json{{"node_ip", std::string(node_ip)},
                              {"configuration_id", std::string(configuration_id)}});
}

Result<Json> list_managed_disks(const ApiClient& api, std::string_view deployment_id) {
    return api.get_json(deployment(deployment_id, "/managed-disks"));
}

Result<Json> deployment_module_versions(const ApiClient& api, std::string_view deployment_id,
                                        std::string_view module) {
    // The module name is a query value inside the suffix, so it is encoded here before deployment
    // appends it.
    return api.get_json(deployment(deployment_id, "/modules/versions?module=" + seg(module)));
}

Result<Json> upgrade_module(const ApiClient& api, std::string_view deployment_id,
                            std::string_view module, std::string_view version) {
    // Module and version go as plain strings in the body; deployment_module_versions reads from
    // this deployment's "/modules/versions" path.
    return api.post_json(deployment(deployment_id, "/modules"),
                         Json{{"module", std::string(module)}, {"version", std::string(version)}});
}

Result<Json> module_versions(const ApiClient& api, std::string_view module) {
    // Account-wide counterpart of deployment_module_versions, with the module name encoded as the
    // query value.
    return api.get_json("/auth/modules/versions?module=" + seg(module));
}

Result<Json> list_node_configs(const ApiClient& api) {
    return api.get_json("/auth/node-configurations");
}

// The configuration object is posted as given, with no fields added or checked.
Result<Json> create_node_config(const ApiClient& api, const Json& config) {
    return api.post_json("/auth/node-configurations", config);
}

Result<Json> delete_node_config(const ApiClient& api, std::string_view configuration_id) {
    return api.delete_json("/auth/node-configurations/" + seg(configuration_id));
}

Result<Json> delete_backup(const ApiClient& api, std::string_view backup_id) {
    // Backups and managed disks are deleted through account-wide paths keyed only by their own id,
    // not under a deployment.
    return api.delete_json("/auth/backups/" + seg(backup_id));
}

Result<Json> delete_managed_disk(const ApiClient& api, std::string_view disk_id) {
    return api.delete_json("/auth/managed-disks/" + seg(disk_id));
}

}  // namespace ordyn_gui::client::endpoints
