/*
 * Declares the request types for cloud deployments, covering creation, restarts, module upgrades,
 * access keys, metrics, backups, scaling, nodes, node configurations and managed disks, then
 * gathers them into one CommandGroup. Each struct holds a kName string, the ids its request needs,
 * and a defaulted operator== that compares fields in declaration order. Most requests name their
 * deployment by deployment_id, and several also carry the subdomain. The command_group declaration
 * at the end maps these types to DeploymentCommands at compile time.
 */
#pragma once
// Cloud deployments: zones, modules, keys, backups, nodes, disks: the commands the screens send to
// this group of worker arms.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

struct LoadZones {
    static constexpr std::string_view kName = "LoadZones";
    bool operator==(const LoadZones&) const = default;
};
// The whole deployment request is raw Json, so equality covers every nested field of the task
// document.
struct CreateDeployment {
    static constexpr std::string_view kName = "CreateDeployment";
    Json task;
    bool operator==(const CreateDeployment&) const = default;
};
// Carries the subdomain next to the id; RestartDeployment, DeleteDeployment, RestoreBackup,
// ScaleDeployment and SetAutoscaling all use this pair.
struct RestartDeployment {
    static constexpr std::string_view kName = "RestartDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const RestartDeployment&) const = default;
};
struct DeleteDeployment {
    static constexpr std::string_view kName = "DeleteDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const DeleteDeployment&) const = default;
};
// Module and version are plain strings with no format enforced by this type.
struct UpgradeModule {
    static constexpr std::string_view kName = "UpgradeModule";
    std::string deployment_id;
    std::string module;
    std::string version;
    bool operator==(const UpgradeModule&) const = default;
};
struct LoadModuleVersions {
    static constexpr std::string_view kName = "LoadModuleVersions";
    std::string deployment_id;
    std::string module;
    bool operator==(const LoadModuleVersions&) const = default;
};
struct LoadKeys {
    static constexpr std::string_view kName = "LoadKeys";
    std::string deployment_id;
    bool operator==(const LoadKeys&) const = default;
};
// Defaults to false, so a CreateKey that sets only deployment, label and description carries
// is_admin false.
struct CreateKey {
    static constexpr std::string_view kName = "CreateKey";
    std::string deployment_id;
    std::string label;
    std::string description;
    bool is_admin = false;
    bool operator==(const CreateKey&) const = default;
};
// The label is carried alongside the key id.
struct RevokeKey {
    static constexpr std::string_view kName = "RevokeKey";
    std::string deployment_id;
    std::string key_id;
    std::string label;
    bool operator==(const RevokeKey&) const = default;
};
struct LoadDeploymentMetrics {
    static constexpr std::string_view kName = "LoadDeploymentMetrics";
    std::string deployment_id;
    bool operator==(const LoadDeploymentMetrics&) const = default;
};
struct LoadDeploymentUsage {
    static constexpr std::string_view kName = "LoadDeploymentUsage";
    std::string deployment_id;
    bool operator==(const LoadDeploymentUsage&) const = default;
};
struct LoadInactivity {
    static constexpr std::string_view kName = "LoadInactivity";
    std::string deployment_id;
    bool operator==(const LoadInactivity&) const = default;
};
struct LoadBackups {
    static constexpr std::string_view kName = "LoadBackups";
    std::string deployment_id;
    bool operator==(const LoadBackups&) const = default;
};
struct CreateBackup {
    static constexpr std::string_view kName = "CreateBackup";
    std::string deployment_id;
    std::string type;
    std::string description;
    bool operator==(const CreateBackup&) const = default;
};
struct DeleteBackup {
    static constexpr std::string_view kName = "DeleteBackup";
    std::string deployment_id;
    std::string backup_id;
    bool operator==(const DeleteBackup&) const = default;
};
struct RestoreBackup {
    static constexpr std::string_view kName = "RestoreBackup";
    std::string deployment_id;
    std::string subdomain;
    std::string backup_id;
    bool operator==(const RestoreBackup&) const = default;
};
struct ScaleDeployment {
    static constexpr std::string_view kName = "ScaleDeployment";
    std::string deployment_id;
    std::string subdomain;
    // A signed 64-bit count defaulting to 0, which this type does not range-check.
    std::int64_t node_count = 0;
    bool operator==(const ScaleDeployment&) const = default;
};
struct SetAutoscaling {
    static constexpr std::string_view kName = "SetAutoscaling";
    std::string deployment_id;
    std::string subdomain;
    // Both bounds default to 0 and are plain signed integers; the struct itself imposes no
    // ordering between min_nodes and max_nodes.
    std::int64_t min_nodes = 0;
    std::int64_t max_nodes = 0;
    bool operator==(const SetAutoscaling&) const = default;
};
struct LoadNodes {
    static constexpr std::string_view kName = "LoadNodes";
    std::string deployment_id;
    bool operator==(const LoadNodes&) const = default;
};
// Targets one node by its IP string within the deployment and names the configuration to apply by
// id.
struct ApplyNodeConfig {
    static constexpr std::string_view kName = "ApplyNodeConfig";
    std::string deployment_id;
    std::string node_ip;
    std::string configuration_id;
    bool operator==(const ApplyNodeConfig&) const = default;
};
// Has no fields and no deployment id, so any two instances compare equal.
struct LoadNodeConfigs {
    static constexpr std::string_view kName = "LoadNodeConfigs";
    bool operator==(const LoadNodeConfigs&) const = default;
};
struct CreateNodeConfig {
    static constexpr std::string_view kName = "CreateNodeConfig";
    // The configuration is raw Json, so equality compares the full document.
    Json config;
    bool operator==(const CreateNodeConfig&) const = default;
};
struct DeleteNodeConfig {
    static constexpr std::string_view kName = "DeleteNodeConfig";
    // Carries the display name along with the config id; equality needs both to match.
    std::string config_id;
    std::string name;
    bool operator==(const DeleteNodeConfig&) const = default;
};
struct LoadManagedDisks {
    static constexpr std::string_view kName = "LoadManagedDisks";
    std::string deployment_id;
    bool operator==(const LoadManagedDisks&) const = default;
};
struct DeleteManagedDisk {
    static constexpr std::string_view kName = "DeleteManagedDisk";
    std::string deployment_id;
    std::string disk_id;
    bool operator==(const DeleteManagedDisk&) const = default;
};

}  // namespace cmd

// clang-format off
using DeploymentCommands = CommandGroup<8,
    cmd::LoadZones,
    cmd::CreateDeployment,
    cmd::RestartDeployment,
    cmd::DeleteDeployment,
    cmd::UpgradeModule,
    cmd::LoadModuleVersions,
    cmd::LoadKeys,
    cmd::CreateKey,
    cmd::RevokeKey,
    cmd::LoadDeploymentMetrics,
    cmd::LoadDeploymentUsage,
    cmd::LoadInactivity,
    cmd::LoadBackups,
    cmd::CreateBackup,
    cmd::DeleteBackup,
    cmd::RestoreBackup,
    cmd::ScaleDeployment,
    cmd::SetAutoscaling,
    cmd::LoadNodes,
    cmd::ApplyNodeConfig,
    cmd::LoadNodeConfigs,
    cmd::CreateNodeConfig,
    cmd::DeleteNodeConfig,
    cmd::LoadManagedDisks,
    cmd::DeleteManagedDisk>;

namespace cmd {
// Declared without a definition, so it is only usable where no call is evaluated, such as inside
// decltype. Through a const T* argument, lookup finds it in cmd, and its requires clause admits
// only types in DeploymentCommands.
template <class T>
    requires DeploymentCommands::contains<T>
DeploymentCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
