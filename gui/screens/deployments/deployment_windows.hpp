#pragma once
// The deployments screen's windows, as the window state holds them: each is
// open while its field holds a value, and records the deployment it was opened
// for. The worker's answers are matched against that id (and the upgrade
// window's module), so a late answer never fills a window that was closed or
// reopened for another deployment meanwhile.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/form_submission.hpp"

namespace ordyn_gui::app {

// The deployment a confirmation asks about.
struct DeploymentTarget {
    std::string id;
    std::string subdomain;
    bool operator==(const DeploymentTarget&) const = default;
};

// Module upgrade: the version picker of one deployment's module.
struct UpgradeWindowState {
    std::string deployment_id;
    std::string subdomain;
    std::string module;
    std::string current_version;
    std::vector<std::string> versions;
    std::size_t selected = 0;  // position in versions
    bool is_latest = false;
    bool loaded = false;
    bool operator==(const UpgradeWindowState&) const = default;
};

// A key just created: its label and the secret, shown once and kept
// nowhere else.
struct CreatedKey {
    std::string label;
    std::string key;
    std::string id;  // empty when the server did not say
    bool operator==(const CreatedKey&) const = default;
};

struct KeysWindowState {
    std::string deployment_id;
    std::string subdomain;
    std::string label;        // create-key form
    std::string description;  // create-key form
    std::optional<CreatedKey> new_key;
    nlohmann::json keys;  // null until loaded
    bool loaded = false;
    bool admin = false;                  // create-key form
    screens::FormSubmission submission;  // the create-key form's
    bool operator==(const KeysWindowState&) const = default;
};

// The analytics, usage and inactivity windows: one document each.
struct DeploymentDataWindowState {
    std::string deployment_id;
    std::string subdomain;
    nlohmann::json data;  // null until loaded
    bool loaded = false;
    bool operator==(const DeploymentDataWindowState&) const = default;
};

enum class BackupAction : std::uint8_t { Delete, Restore };

struct PendingBackupAction {
    std::string backup_id;  // what the command carries
    std::string shown_id;   // what the question shows
    BackupAction kind = BackupAction::Delete;
    bool operator==(const PendingBackupAction&) const = default;
};

struct BackupsWindowState {
    std::string deployment_id;
    std::string subdomain;
    std::string type = "manual";  // create-backup form
    std::string description;      // create-backup form
    std::optional<PendingBackupAction> pending;
    nlohmann::json backups;  // null until loaded
    bool loaded = false;
    bool operator==(const BackupsWindowState&) const = default;
};

struct ClusterWindowState {
    std::string deployment_id;
    std::string subdomain;
    nlohmann::json nodes;                                     // null until loaded
    nlohmann::json configurations;                            // null until loaded
    std::map<std::string, std::size_t> chosen_configuration;  // node IP -> choice
    std::uint64_t node_count = 2;
    std::int64_t autoscale_min = 1;
    std::int64_t autoscale_max = 3;
    bool nodes_loaded = false;
    bool configurations_loaded = false;
    // The scale, autoscaling and node-config requests, each its own: the
    // last refusal is said in the window, and a new request clears it.
    screens::FormSubmission submission;
    bool operator==(const ClusterWindowState&) const = default;
};

struct DisksWindowState {
    std::string deployment_id;
    std::string subdomain;
    std::optional<std::string> pending_delete;  // full disk id
    nlohmann::json disks;                       // null until loaded
    bool loaded = false;
    bool operator==(const DisksWindowState&) const = default;
};

// The deployments screen's windows, each open while it holds a value.
struct DeploymentWindows {
    std::optional<UpgradeWindowState> deploy_upgrade;
    std::optional<KeysWindowState> deploy_keys;
    std::optional<DeploymentDataWindowState> deploy_analytics;
    std::optional<DeploymentDataWindowState> deploy_usage;
    std::optional<DeploymentDataWindowState> deploy_inactivity;
    std::optional<BackupsWindowState> deploy_backups;
    std::optional<ClusterWindowState> deploy_cluster;
    std::optional<DisksWindowState> deploy_disks;
};

}  // namespace ordyn_gui::app
