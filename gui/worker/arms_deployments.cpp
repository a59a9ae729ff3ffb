// The deployment administration arms: requests under /auth/ through the
// velk server. Each outcome is reported under one lock: on success the info
// log then the events, on failure one error log and one Failure. A change
// never reloads a list itself; it pushes a change event that the
// application core answers with the list command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/endpoints/cloud_account.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_deployments.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
using client::ClientError;
using client::Result;
namespace endpoints = client::endpoints;
namespace json_read = ordyn_velk::json_read;

// Logged and sent as the task id when a reply has no "task_id" text.
constexpr std::string_view kUnknownTask = "unknown";

// The text items of an array member, in order; anything else is skipped.
std::vector<std::string> text_items(const Result<Json>& reply, std::string_view key) {
    // A failed reply, a non-object, a missing key or a non-array all give an empty list; e.g.
    // ["a", 3, "b"] gives "a" and "b".
    std::vector<std::string> out;
    if (!reply || !reply->is_object()) return out;
    auto it = reply->find(key);
    if (it == reply->end() || !it->is_array()) return out;
    for (const auto& item : *it) {
        if (item.is_string()) out.push_back(item.get<std::string>());
    }
    return out;
}

std::string task_id(const Json& reply) {
    return json_read::string_or(reply, "task_id", kUnknownTask);
}

// A per-deployment list: the whole reply in the loaded event with the
// deployment id the command carried.
template <class Loaded>
void load_for(Worker& worker, const std::string& deployment_id, Result<Json> reply,
              std::string_view label) {
    // report logs the label and toasts "{label} failed" on failure; on success the callback pushes
    // Loaded with the whole reply and the command's deployment id, captured by reference and used
    // only during this call.
    report(worker, std::move(reply),
           {.log = std::string(label), .toast = fmt::format("{} failed", label)},
           [&deployment_id](app::SharedState& state, Json value) {
               app::push_ui_event(state, Loaded{std::move(value), deployment_id});
           });
}

}  // namespace

void run_arm(Worker& worker, cmd::LoadZones& /*command*/) {
    // Both lists are asked for whatever the first answer; a failure is
    // silent and only empties its list.
    const auto zones = endpoints::list_zones(worker.api());
    const auto machines = endpoints::list_machines(worker.api());
    // A null log text means no info log on success, only the ZonesLoaded event, even when both
    // requests failed.
    report_success(
        worker, std::nullopt,
        {ev::ZonesLoaded{text_items(zones, "zones"), text_items(machines, "machine_tiers")}});
}

void run_arm(Worker& worker, cmd::CreateDeployment& command) {
    auto reply = worker.api().create_auth_task(command.task);
    // Form-backed commands use refused_form, naming the form; FormAccepted is pushed only on
    // success, and report returning false ends the arm.
    if (!report(worker, reply,
                refused_form("Create deployment", "Deploy failed", ev::EntryForm::Deployment)))
        return;
    const std::string task = task_id(*reply);
    // No DeploymentsChanged here, unlike restart, delete, restore and scale.
    report_success(worker, "Deployment task created: " + task,
                   {ev::DeploymentStarted{task}, ev::FormAccepted{ev::EntryForm::Deployment}});
}

void run_arm(Worker& worker, cmd::RestartDeployment& command) {
    auto reply = endpoints::restart_deployment(worker.api(), command.deployment_id);
    if (!report(worker, reply, {.log = "Restart " + command.subdomain, .toast = "Restart failed"}))
        return;
    const std::string task = task_id(*reply);
    // DeploymentsChanged makes the application core reload the list so the queued restart shows.
    report_success(worker, fmt::format("Restart queued for {}: {}", command.subdomain, task),
                   {ev::DeploymentTaskQueued{"restart", task}, ev::DeploymentsChanged{}});
}

void run_arm(Worker& worker, cmd::DeleteDeployment& command) {
    auto reply = endpoints::delete_deployment(worker.api(), command.deployment_id);
    if (!report(worker, reply, {.log = "Delete " + command.subdomain, .toast = "Delete failed"}))
        return;
    const std::string task = task_id(*reply);
    report_success(worker, fmt::format("Delete queued for {}: {}", command.subdomain, task),
                   {ev::DeploymentTaskQueued{"delete", task}, ev::DeploymentsChanged{}});
}

void run_arm(Worker& worker, cmd::UpgradeModule& command) {
    auto reply = endpoints::upgrade_module(worker.api(), command.deployment_id, command.module,
                                           command.version);
    if (!report(worker, reply, {.log = "Upgrade " + command.module, .toast = "Upgrade failed"}))
        return;
    const std::string task = task_id(*reply);
    // The deployment list does not show module versions: no refresh here.
    report_success(
        worker, fmt::format("Upgrade queued: {} → {} ({})", command.module, command.version, task),
        {ev::DeploymentTaskQueued{"upgrade", task}});
}

void run_arm(Worker& worker, cmd::LoadModuleVersions& command) {
    const auto current =
        endpoints::deployment_module_versions(worker.api(), command.deployment_id, command.module);
    const auto available = endpoints::module_versions(worker.api(), command.module);

    // Starts as not latest, with an empty current version and the available versions (empty if
    // that request failed).
    ev::ModuleVersionsLoaded loaded{
        false, command.deployment_id, command.module, {}, text_items(available, "versions")};
    if (current && current->is_object()) {
        loaded.current_version = json_read::string_or(*current, "current_version", "");
        // A missing or non-boolean is_latest keeps false; current_version is "" when absent.
        loaded.is_latest = json_read::bool_or(*current, "is_latest", loaded.is_latest);
    }
    // The event goes out whatever failed, so the upgrade window always
    // leaves its loading state.
    auto state = app::expect_lock(worker.shared());
    // Each failed request adds its own warning, all under the lock that also pushes the event.
    if (!current) {
        app::push_log(*state, AppLogLevel::Warn,
                      fmt::format("Module version: {}", current.error().to_string()));
    }
    if (!available) {
        app::push_log(*state, AppLogLevel::Warn,
                      fmt::format("Module versions: {}", available.error().to_string()));
    }
    app::push_ui_event(*state, std::move(loaded));
}

void run_arm(Worker& worker, cmd::LoadKeys& command) {
    load_for<ev::KeysLoaded>(worker, command.deployment_id,
                             endpoints::list_keys(worker.api(), command.deployment_id),
                             "List keys");
}

// Key creation is refused into the Key form of this deployment, with the label in the toast.
void run_arm(Worker& worker, cmd::CreateKey& command) {
    auto reply = endpoints::create_key(worker.api(), command.deployment_id, command.label,
                                       command.description, command.is_admin);
    if (!report(worker, reply,
                refused_form("Create key", fmt::format("Create key '{}' failed", command.label),
                             ev::EntryForm::Key, command.deployment_id)))
        return;
    // The secret goes to the keys window in KeyCreated and nowhere else:
    // the log names the label only.
    report_success(worker, fmt::format("Key '{}' created", command.label),
                   {ev::KeyCreated{command.deployment_id, command.label,
                                   json_read::string_or(*reply, "key", ""),
                                   json_read::string_or(*reply, "id", "")},
                    ev::KeysChanged{command.deployment_id},
                    ev::FormAccepted{ev::EntryForm::Key, command.deployment_id}});
}

void run_arm(Worker& worker, cmd::RevokeKey& command) {
    // The label comes from the command, not the reply, and is used only for the log and the
    // KeyRevoked event.
    auto reply = endpoints::revoke_key(worker.api(), command.deployment_id, command.key_id);
    if (!report(worker, reply, {.log = "Revoke key", .toast = "Revoke key failed"})) return;
    report_success(worker, fmt::format("Key '{}' revoked", command.label),
                   {ev::KeyRevoked{command.deployment_id, command.key_id, command.label},
                    ev::KeysChanged{command.deployment_id}});
}

void run_arm(Worker& worker, cmd::LoadDeploymentMetrics& command) {
    load_for<ev::DeploymentMetricsLoaded>(
        worker, command.deployment_id,
        endpoints::deployment_metrics(worker.api(), command.deployment_id), "Metrics");
}

void run_arm(Worker& worker, cmd::LoadDeploymentUsage& command) {
    load_for<ev::DeploymentUsageLoaded>(
        worker, command.deployment_id,
        endpoints::deployment_usage(worker.api(), command.deployment_id), "Usage");
}

void run_arm(Worker& worker, cmd::LoadInactivity& command) {
    load_for<ev::InactivityLoaded>(
        worker, command.deployment_id,
        endpoints::deployment_inactivity(worker.api(), command.deployment_id), "Inactivity");
}

void run_arm(Worker& worker, cmd::LoadBackups& command) {
    load_for<ev::BackupsLoaded>(worker, command.deployment_id,
                                endpoints::list_backups(worker.api(), command.deployment_id),
                                "Backups");
}

void run_arm(Worker& worker, cmd::CreateBackup& command) {
    auto reply = endpoints::create_backup(worker.api(), command.deployment_id, command.type,
                                          command.description);
    if (!report(worker, reply, {.log = "Create backup", .toast = "Create backup failed"})) return;
    // An empty backup id is logged and sent when the reply has none.
    const std::string backup = json_read::string_or(*reply, "backup_id", "");
    report_success(worker, "Backup queued: " + backup,
                   {ev::BackupQueued{command.deployment_id, backup},
                    ev::BackupsChanged{command.deployment_id}});
}

void run_arm(Worker& worker, cmd::DeleteBackup& command) {
    // Backups are addressed without their deployment; the events still
    // name the deployment the window shows.
    auto reply = endpoints::delete_backup(worker.api(), command.backup_id);
    if (!report(worker, reply, {.log = "Delete backup", .toast = "Delete backup failed"})) return;
    report_success(worker, fmt::format("Backup {} deleted", command.backup_id),
                   {ev::BackupDeleted{command.deployment_id, command.backup_id},
                    ev::BackupsChanged{command.deployment_id}});
}

void run_arm(Worker& worker, cmd::RestoreBackup& command) {
    // Unlike backup deletion, a restore is addressed by both deployment and backup.
    auto reply = endpoints::restore_backup(worker.api(), command.deployment_id, command.backup_id);
    if (!report(worker, reply, {.log = "Restore " + command.subdomain, .toast = "Restore failed"}))
        return;
    // A restore changes the deployment, so DeploymentsChanged follows the queued task.
    const std::string task = task_id(*reply);
    report_success(worker,
                   fmt::format("Restore queued for {} from {}: {}", command.subdomain,
                               command.backup_id, task),
                   {ev::DeploymentTaskQueued{"restore", task}, ev::DeploymentsChanged{}});
}

void run_arm(Worker& worker, cmd::ScaleDeployment& command) {
    auto reply =
        endpoints::scale_deployment(worker.api(), command.deployment_id, command.node_count);
    if (!report(worker, reply,
                refused_form("Scale " + command.subdomain,
                             fmt::format("Scale to {} nodes failed", command.node_count),
                             ev::EntryForm::Cluster, command.deployment_id)))
        return;
    // The scale reply's body is not read: the task label is "nodes={count}", and both the
    // deployment list and the node list are marked changed.
    report_success(worker,
                   fmt::format("Scale {} → {} nodes", command.subdomain, command.node_count),
                   {ev::DeploymentTaskQueued{"scale", fmt::format("nodes={}", command.node_count)},
                    ev::DeploymentsChanged{}, ev::NodesChanged{command.deployment_id},
                    ev::FormAccepted{ev::EntryForm::Cluster, command.deployment_id}});
}

void run_arm(Worker& worker, cmd::SetAutoscaling& command) {
    auto reply = endpoints::set_autoscaling(worker.api(), command.deployment_id, command.min_nodes,
                                            command.max_nodes);
    if (!report(worker, reply,
                refused_form("Autoscaling " + command.subdomain, "Autoscaling failed",
                             ev::EntryForm::Cluster, command.deployment_id)))
        return;
    // Autoscaling marks no list changed; only the queued task and the accepted Cluster form are
    // reported.
    report_success(
        worker,
        fmt::format("Autoscaling {}: min={} max={}", command.subdomain, command.min_nodes,
                    command.max_nodes),
        {ev::DeploymentTaskQueued{
             "autoscaling", fmt::format("min={}, max={}", command.min_nodes, command.max_nodes)},
         ev::FormAccepted{ev::EntryForm::Cluster, command.deployment_id}});
}

void run_arm(Worker& worker, cmd::LoadNodes& command) {
    load_for<ev::NodesLoaded>(worker, command.deployment_id,
                              endpoints::list_nodes(worker.api(), command.deployment_id), "Nodes");
}

void run_arm(Worker& worker, cmd::ApplyNodeConfig& command) {
    auto reply = endpoints::apply_node_config(worker.api(), command.deployment_id, command.node_ip,
                                              command.configuration_id);
    if (!report(worker, reply,
                refused_form("Apply node config",
                             fmt::format("Apply config to {} failed", command.node_ip),
                             ev::EntryForm::Cluster, command.deployment_id)))
        return;
    report_success(
        worker, fmt::format("Applied config {} to {}", command.configuration_id, command.node_ip),
        {ev::DeploymentTaskQueued{"apply_node_config", fmt::format("{} → {}", command.node_ip,
                                                                   command.configuration_id)},
         ev::NodesChanged{command.deployment_id},
         ev::FormAccepted{ev::EntryForm::Cluster, command.deployment_id}});
}

void run_arm(Worker& worker, cmd::LoadNodeConfigs& /*command*/) {
    auto reply = endpoints::list_node_configs(worker.api());
    if (!report(worker, reply, {.log = "Node configs", .toast = "Node configs failed"})) return;
    // The whole reply, whatever its shape, goes into NodeConfigsLoaded.
    report_success(worker, std::nullopt, {ev::NodeConfigsLoaded{std::move(*reply)}});
}

void run_arm(Worker& worker, cmd::CreateNodeConfig& command) {
    auto reply = endpoints::create_node_config(worker.api(), command.config);
    if (!report(worker, reply, {.log = "Create node config", .toast = "Create node config failed"}))
        return;
    // The log shows the new config's id, or nothing after the colon when the reply has none.
    report_success(worker, "Node config created: " + json_read::string_or(*reply, "id", ""),
                   {ev::NodeConfigsChanged{}});
}

void run_arm(Worker& worker, cmd::DeleteNodeConfig& command) {
    auto reply = endpoints::delete_node_config(worker.api(), command.config_id);
    if (!report(worker, reply, {.log = "Delete node config", .toast = "Delete node config failed"}))
        return;
    // The name comes from the command and is used only in the log; the config is addressed by its
    // id.
    report_success(worker, fmt::format("Node config '{}' deleted", command.name),
                   {ev::NodeConfigsChanged{}});
}

void run_arm(Worker& worker, cmd::LoadManagedDisks& command) {
    load_for<ev::ManagedDisksLoaded>(
        worker, command.deployment_id,
        endpoints::list_managed_disks(worker.api(), command.deployment_id), "Managed disks");
}

void run_arm(Worker& worker, cmd::DeleteManagedDisk& command) {
    // The disk is addressed by its id alone; the event names the deployment so its disk list
    // reloads.
    auto reply = endpoints::delete_managed_disk(worker.api(), command.disk_id);
    if (!report(worker, reply,
                {.log = "Delete managed disk", .toast = "Delete managed disk failed"}))
        return;
    report_success(worker, fmt::format("Managed disk {} deleted", command.disk_id),
                   {ev::ManagedDisksChanged{command.deployment_id}});
}

}  // namespace ordyn_gui::worker
