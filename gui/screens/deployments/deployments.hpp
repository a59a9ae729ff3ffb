#pragma once
// The Deployments screen: the Ordyn deployments of the cloud account (and a
// local Ordyn), their stat tiles, a card and an action row per deployment,
// and every deployment window: the new-deployment form, restart and delete
// confirmations, module upgrade, API keys, backups, analytics, usage,
// inactivity, cluster and managed disks. Windows are open while their App
// field holds a value and are drawn only in the listing.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shared_state.hpp"
#include "screens/deployments/deployment_windows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

using app::DeploymentRecord;

void deployments_screen(WindowState& app);
// The windows the screen opens, drawn while their state is set.
void deployment_windows(WindowState& app);

// ---- Figures and rules ------------------------------------------------------

struct DeploymentFigures {
    std::size_t total = 0;
    std::size_t running = 0;       // status exactly "running"
    std::size_t environments = 0;  // distinct env_type texts
};
DeploymentFigures deployment_figures(std::span<const DeploymentRecord> records);
// A status on the way to another (deploying, upgrading, deleting...): the
// list is reloaded until it settles.
bool deployment_settling(std::string_view status);

// Action buttons are off for a deployment that is going or gone.
bool deployment_actions_enabled(std::string_view status);

// "ordyn-velk" for an agent runtime (subdomain starting with "velk" or
// containing "agent"), else "ordyn-server".
std::string deployment_module(std::string_view subdomain);

// Trimmed, lower-cased, each space turned into "-".
std::string normalize_subdomain(std::string_view typed);

// The deploy task the form sends; an index past its list gives "".
nlohmann::json deploy_task(std::string_view subdomain, std::string_view module,
                           std::string_view env, std::span<const std::string> machine_types,
                           std::size_t instance_index, std::span<const std::string> zones,
                           std::size_t zone_index);

// ---- The screen's parts -----------------------------------------------------

void deployment_quick_actions(WindowState& app);
void deployment_stats_row(float spacing, float width, float height, std::size_t running,
                          std::size_t total, std::size_t environments);
void total_stat_card(float width, float height, std::size_t total);
void environments_stat_card(float width, float height, std::size_t environments);
void deployment_rows(WindowState& app, std::span<const DeploymentRecord> records);
void deployment_actions_row(WindowState& app, bool enabled, const DeploymentRecord& record);

// ---- Windows ------------------------------------------------------------------

void deploy_form_window(WindowState& app, std::span<const std::string> zones,
                        std::span<const std::string> machine_types);
void restart_deployment_window(WindowState& app);
void delete_deployment_window(WindowState& app);
void upgrade_module_window(WindowState& app);
void deployment_keys_window(WindowState& app);
void deployment_backups_window(WindowState& app);
void backup_confirm_window(WindowState& app);
// Whether a backup of this status can be restored from: a finished one
// ("completed", "complete", "succeeded", "success", "available", "ready",
// in any case).
bool backup_restorable(std::string_view status);
// The analytics, usage and inactivity windows share this body; true when
// "Close" was clicked.
bool deployment_data_window(const app::DeploymentDataWindowState& state);
void deployment_cluster_window(WindowState& app);
void managed_disks_window(WindowState& app);
void disk_delete_confirm_window(WindowState& app);

// Node configuration choices (name, id) of a configurations answer.
std::vector<std::pair<std::string, std::string>> node_config_choices(const nlohmann::json& value);

}  // namespace ordyn_gui::screens
