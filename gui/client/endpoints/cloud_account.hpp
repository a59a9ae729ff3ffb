#pragma once
// The Ordyn cloud account as the velk server relays it under "/auth/":
// deployments and their tasks, zones and machine tiers, keys, backups, nodes
// and autoscaling, node configurations, managed disks, module versions,
// metrics, usage and inactivity. Thin functions over ApiClient; replies are
// passed on whole. Replies of key creation carry the new key: nothing here
// logs.

#include <cstdint>
#include <string>
#include <string_view>

#include "client/api_client.hpp"

namespace ordyn_gui::client::endpoints {

// GET /auth/deployments: the reply's "deployments" array lists them.
Result<Json> list_deployments(const ApiClient& api);

// Deployment tasks, posted with ApiClient::create_auth_task; the reply's
// "task_id" names the task.
Json deploy_task(std::string_view subdomain, std::string_view instance_type,
                 std::string_view module_type, std::string_view zone, std::string_view env_type);
Result<Json> restart_deployment(const ApiClient& api, std::string_view deployment_id);
Result<Json> delete_deployment(const ApiClient& api, std::string_view deployment_id);

Result<Json> list_zones(const ApiClient& api);     // "zones"
Result<Json> list_machines(const ApiClient& api);  // "machine_tiers"

// Per deployment: /auth/deployments/{deployment_id}/...
Result<Json> list_keys(const ApiClient& api, std::string_view deployment_id);
Result<Json> create_key(const ApiClient& api, std::string_view deployment_id,
                        std::string_view label, std::string_view description, bool is_admin);
Result<Json> revoke_key(const ApiClient& api, std::string_view deployment_id,
                        std::string_view key_id);
Result<Json> deployment_metrics(const ApiClient& api, std::string_view deployment_id);
Result<Json> deployment_usage(const ApiClient& api, std::string_view deployment_id);
Result<Json> deployment_inactivity(const ApiClient& api, std::string_view deployment_id);
Result<Json> list_backups(const ApiClient& api, std::string_view deployment_id);
Result<Json> create_backup(const ApiClient& api, std::string_view deployment_id,
                           std::string_view type, std::string_view description);
Result<Json> restore_backup(const ApiClient& api, std::string_view deployment_id,
                            std::string_view backup_id);
Result<Json> list_nodes(const ApiClient& api, std::string_view deployment_id);
// The count goes out signed, exactly as given: the server judges it.
Result<Json> scale_deployment(const ApiClient& api, std::string_view deployment_id,
                              std::int64_t node_count);
Result<Json> set_autoscaling(const ApiClient& api, std::string_view deployment_id,
                             std::int64_t min_nodes, std::int64_t max_nodes);
Result<Json> apply_node_config(const ApiClient& api, std::string_view deployment_id,
                               std::string_view node_ip, std::string_view configuration_id);
Result<Json> list_managed_disks(const ApiClient& api, std::string_view deployment_id);
Result<Json> deployment_module_versions(const ApiClient& api, std::string_view deployment_id,
                                        std::string_view module);
Result<Json> upgrade_module(const ApiClient& api, std::string_view deployment_id,
                            std::string_view module, std::string_view version);

// Account-wide.
Result<Json> module_versions(const ApiClient& api, std::string_view module);
Result<Json> list_node_configs(const ApiClient& api);
Result<Json> create_node_config(const ApiClient& api, const Json& config);
Result<Json> delete_node_config(const ApiClient& api, std::string_view configuration_id);
Result<Json> delete_backup(const ApiClient& api, std::string_view backup_id);
Result<Json> delete_managed_disk(const ApiClient& api, std::string_view disk_id);

}  // namespace ordyn_gui::client::endpoints
