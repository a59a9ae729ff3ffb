/*
 * Draws the deployments screen: the list of deployments copied from shared state, three stat
 * tiles, one card per deployment with its action buttons, and every window those buttons open. An
 * action button stores a fresh window state (or a confirmation target) in the window state and
 * sends the worker the command that loads it. `deployment_windows`, called at the end of each
 * frame of the screen, draws each window whose field holds a value, and a window closes by
 * resetting that field. While any deployment is in a settling status, the list is reloaded every
 * ten seconds until none is.
 */
#include "screens/deployments/deployments.hpp"
#include "model/commands_connection.hpp"
#include "model/commands_deployments.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/connection/velk_servers.hpp"
#include "screens/deployment_window_frame.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace cmd = worker::cmd;
using Json = nlohmann::json;

namespace {

constexpr float kTileGap = 8.0f;
constexpr float kTileHeight = 80.0f;
// Seconds between list reloads while at least one deployment is in a settling status.
constexpr double kSettlingPollSeconds = 10.0;

// The entry at `index`, or "" past the end of the list.
std::string_view entry_at(std::span<const std::string> list, std::size_t index) {
    // Returns an empty view when the stored index is past the list, for example when the list is
    // shorter than the index points. `deploy_task` then sends "" and the upgrade window keeps its
    // button disabled.
    return index < list.size() ? std::string_view(list[index]) : std::string_view();
}

// A combo box over `entries` whose closed text is the entry at `index`.
void index_combo(const char* id, std::span<const std::string> entries, std::size_t& index) {
    // The same width as the other combos of the deploy form, so the grid lines up.
    constexpr float kWidth = 220;
    ImGui::SetNextItemWidth(kWidth);
    // With an index past the list, both the closed text and the hover text are empty.
    const std::string_view entry = entry_at(entries, index);
    // Less the arrow and the padding.
    const std::string preview = kit::elide_to_width(
        entry, kWidth - ImGui::GetFrameHeight() - 2 * ImGui::GetStyle().FramePadding.x);
    if (kit::im::begin_combo(id, preview.c_str())) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            // The index changes only when an entry is clicked; closing the combo without a choice
            // leaves it as it was.
            if (combo_entry(entries[i], i == index)) index = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    kit::whole_on_hover(preview, entry);
    // `id + 2` drops the first two characters; every caller passes an id starting with "##", so
    // the recorded name has no hidden-label prefix.
    kit::record_last_item(id + 2, entry);
}

void muted(std::string_view text) {
    kit::text(text, kit::kDefaultTextSize, kit::palette().text_muted);
}

// A line that names what the server sent, cut to the window with an
// ellipsis and whole on hover.
void muted_value(std::string_view text) {
    // Cut to the width left in the current window, so a long server value never widens it.
    kit::text_elided(text, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                     kit::palette().text_muted);
}

}  // namespace

// ---- Figures and rules ------------------------------------------------------

DeploymentFigures deployment_figures(std::span<const DeploymentRecord> records) {
    // Counts every record, those whose status is exactly "running", and the distinct env_type
    // strings, an empty one included. Example: statuses running, running, deploying with envs
    // production, production, staging gives total 3, running 2, environments 2.
    DeploymentFigures f;
    f.total = records.size();
    // The views point into the records' own strings, which outlive this set.
    std::unordered_set<std::string_view> envs;
    for (const auto& r : records) {
        if (r.status == "running") ++f.running;
        envs.insert(r.env_type);
    }
    f.environments = envs.size();
    return f;
}

// Only "deleted" and "deleting" disable the actions; any other status, unknown or empty ones
// included, enables them.
bool deployment_actions_enabled(std::string_view status) {
    return status != "deleted" && status != "deleting";
}

// Case-sensitive guess from the name: "velk-1" and "my-agent-db" give "ordyn-velk", "prod" gives
// "ordyn-server".
std::string deployment_module(std::string_view subdomain) {
    const bool velk = subdomain.starts_with("velk") || subdomain.find("agent") != std::string::npos;
    return velk ? "ordyn-velk" : "ordyn-server";
}

// Trims, lowercases, then turns each remaining space into a hyphen: "  My DB " becomes "my-db",
// and "a  b" becomes "a--b". Tabs and other inner whitespace are kept as they are.
std::string normalize_subdomain(std::string_view typed) {
    std::string s = ordyn_velk::tools::text::to_lower(ordyn_velk::utf8::trim(typed));
    std::replace(s.begin(), s.end(), ' ', '-');
    return s;
}

// The subdomain is normalized only here, so the form keeps the text as typed; an index past its
// list puts "" in the task.
Json deploy_task(std::string_view subdomain, std::string_view module, std::string_view env,
                 std::span<const std::string> machine_types, std::size_t instance_index,
                 std::span<const std::string> zones, std::size_t zone_index) {
    return Json{{"task_type", "deploy"},
                {"subdomain", normalize_subdomain(subdomain)},
                {"instance_type", entry_at(machine_types, instance_index)},
                {"module_type", module},
                {"zone", entry_at(zones, zone_index)},
                {"env_type", env}};
}

// ---- The screen -------------------------------------------------------------

void deployment_quick_actions(WindowState& app) {
    kit::Row row("deployment_quick_actions");
    row.item([&] {
        if (kit::button("localhost:8080", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
            // The local deployment goes by the fixed id "local", with the address as its name.
            app.send(cmd::ConnectDeployment{"local", "localhost:8080"});
        }
    });
    row.item([&] {
        if (kit::button("New Deployment", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
            // Reopening the form clears the last refusal and sending state, and asks the worker
            // for zones again.
            app.deploy_form.open = true;
            app.deploy_form.submission = {};
            app.send(cmd::LoadZones{});
        }
    });
}

void total_stat_card(float width, float height, std::size_t total) {
    stat_card(width, height, kit::icons::kDatabase, kit::palette().info, std::to_string(total),
              "Total");
}

void environments_stat_card(float width, float height, std::size_t environments) {
    stat_card(width, height, kit::icons::kGlobe, kit::COLOR_ACCENT, std::to_string(environments),
              "Environments");
}

void deployment_stats_row(float spacing, float width, float height, std::size_t running,
                          std::size_t total, std::size_t environments) {
    kit::Row row("deployment_stats_row", kit::RowOptions{.spacing = spacing});
    row.item([&] { running_stat_card(width, height, running); });
    row.item([&] { total_stat_card(width, height, total); });
    row.item([&] { environments_stat_card(width, height, environments); });
}

void deployment_actions_row(WindowState& app, bool enabled, const DeploymentRecord& r) {
    struct Action {
        const char* label;
        const char* key;
    };
    // The order here is the order of the buttons; `key` both picks the branch below and names the
    // recorded item.
    static constexpr Action kActions[] = {
        {"Restart", "restart"},       {"Upgrade\u2026", "upgrade"}, {"Keys", "keys"},
        {"Analytics", "analytics"},   {"Usage", "usage"},           {"Backups", "backups"},
        {"Inactivity", "inactivity"}, {"Cluster", "cluster"},       {"Disks", "disks"},
        {"Delete", "delete"},
    };
    const std::string& id = r.id;
    // A window's state as it opens: loading, for this deployment.
    auto fresh = [&]<class W>() {
        W w;
        w.deployment_id = id;
        w.subdomain = r.subdomain;
        return w;
    };
    kit::space(4);
    // The deployment id in the row id keeps the rows of different deployments apart.
    kit::Row row("deployment_actions_" + id, kit::RowOptions{.spacing = 4, .wrap = true});
    for (const Action& a : kActions) {
        bool clicked = false;
        // The click is only noted inside the item; the state change happens after, once the row
        // has drawn the button.
        row.item([&] {
            const bool destructive = std::string_view(a.key) == "delete";
            clicked = kit::button(
                a.label,
                destructive ? kit::ButtonVariant::Destructive : kit::ButtonVariant::Outline,
                kit::ButtonSize::Small, enabled);
            // A recorded name such as "deploy_keys_<id>", unique per button and deployment.
            kit::record_last_item(fmt::format("deploy_{}_{}", a.key, id), a.label, enabled);
        });
        if (!clicked) continue;
        const std::string_view key = a.key;
        if (key == "restart") {
            // Restart and Delete only set the target; their confirmation windows send the command.
            app.deployments_page.deploy_restart_target = app::DeploymentTarget{id, r.subdomain};
        } else if (key == "upgrade") {
            // Assigning a fresh state replaces any upgrade window already open, even one for
            // another deployment.
            app.deploy_windows.deploy_upgrade = fresh.operator()<app::UpgradeWindowState>();
            // Set before the load is sent, since the command carries the module and the answer is
            // matched against it.
            app.deploy_windows.deploy_upgrade->module = deployment_module(r.subdomain);
            app.send(cmd::LoadModuleVersions{id, app.deploy_windows.deploy_upgrade->module});
        } else if (key == "keys") {
            app.deploy_windows.deploy_keys = fresh.operator()<app::KeysWindowState>();
            app.send(cmd::LoadKeys{id});
        } else if (key == "analytics") {
            app.deploy_windows.deploy_analytics =
                fresh.operator()<app::DeploymentDataWindowState>();
            app.send(cmd::LoadDeploymentMetrics{id});
        } else if (key == "usage") {
            app.deploy_windows.deploy_usage = fresh.operator()<app::DeploymentDataWindowState>();
            app.send(cmd::LoadDeploymentUsage{id});
        } else if (key == "backups") {
            app.deploy_windows.deploy_backups = fresh.operator()<app::BackupsWindowState>();
            app.send(cmd::LoadBackups{id});
        } else if (key == "inactivity") {
            app.deploy_windows.deploy_inactivity =
                fresh.operator()<app::DeploymentDataWindowState>();
            app.send(cmd::LoadInactivity{id});
        } else if (key == "cluster") {
            auto c = fresh.operator()<app::ClusterWindowState>();
            // An absent count, or one below 2, starts the picker at 2: a count of 5 gives
            // node_count 5 and autoscale_max 5; a count of 1 gives node_count 2 and autoscale_max
            // 3.
            c.node_count = r.node_count && *r.node_count >= 2 ? *r.node_count : 2;
            c.autoscale_min = 1;
            c.autoscale_max = c.node_count >= 3 ? static_cast<std::int64_t>(c.node_count) : 3;
            app.deploy_windows.deploy_cluster = std::move(c);
            app.send(cmd::LoadNodes{id});
            // Node configurations are not asked per deployment: the command carries no id.
            app.send(cmd::LoadNodeConfigs{});
        } else if (key == "disks") {
            app.deploy_windows.deploy_disks = fresh.operator()<app::DisksWindowState>();
            app.send(cmd::LoadManagedDisks{id});
        } else if (key == "delete") {
            app.deployments_page.deploy_delete_target = app::DeploymentTarget{id, r.subdomain};
            // Clearing the typed text keeps an earlier confirmation from carrying over to this
            // deployment.
            app.deployments_page.deploy_delete_typed.clear();
        }
    }
}

void deployment_rows(WindowState& app, std::span<const DeploymentRecord> records) {
    // The key mixes in the running index, so two records sharing an id still get distinct ImGui
    // ids; the push is matched by the PopID at the end of the loop.
    RowKeys keys;  // two records may share an id
    std::size_t index = 0;
    for (const DeploymentRecord& r : records) {
        kit::push_data_id(keys.key(r.id, index++));
        // The count is clamped to the largest unsigned value, so a 64-bit count of 2^33 shows as
        // 4294967295 rather than wrapping.
        const kit::ServerCard card{
            .node_count = r.node_count ? std::optional<unsigned>(static_cast<unsigned>(
                                             std::min<std::uint64_t>(*r.node_count, ~0u)))
                                       : std::nullopt,
            .name = r.subdomain,
            .status = r.status,
            .instance_type = r.instance_type,
            .zone = r.zone,
            .env_type = r.env_type,
            .external_ip = r.external_ip,
            .domain = r.domain,
            .url = r.full_path,
            .created_at = r.created_at,
            .updated_at = r.updated_at,
            .action_label = "Connect"};
        // The card's own button connects to this deployment, as the Connect label says.
        if (kit::server_card(card, "")) app.send(cmd::ConnectDeployment{r.id, r.subdomain});
        deployment_actions_row(app, deployment_actions_enabled(r.status), r);
        kit::space(4);
        ImGui::PopID();
    }
}

bool deployment_settling(std::string_view status) {
    // An exact, case-sensitive match against these statuses; "Deploying" is not settling.
    static constexpr std::string_view kSettling[] = {
        "deploying", "upgrading", "restarting",   "starting", "stopping",
        "deleting",  "pending",   "provisioning", "updating", "scaling"};
    return std::find(std::begin(kSettling), std::end(kSettling), status) != std::end(kSettling);
}

namespace {

// A status the user's own action started ("upgrading" after Upgrade) ends
// on the server without a word: reload the list until none is settling.
void follow_settling_deployments(WindowState& app, std::span<const DeploymentRecord> records) {
    const bool settling = std::any_of(records.begin(), records.end(),
                                      [](const auto& r) { return deployment_settling(r.status); });
    // Zero means no reload is scheduled, so the next settling frame starts a fresh ten-second
    // wait.
    if (!settling) {
        app.deployments_page.deployments_poll_at = 0;
        return;
    }
    const double now = ImGui::GetTime();
    // The first settling frame only schedules; it does not reload at once, since the list was just
    // loaded.
    if (app.deployments_page.deployments_poll_at == 0) {
        app.deployments_page.deployments_poll_at = now + kSettlingPollSeconds;
    } else if (now >= app.deployments_page.deployments_poll_at) {
        // A reload is sent at most once per ten seconds, and the next one is scheduled from now.
        app.send(cmd::RefreshDeployments{});
        app.deployments_page.deployments_poll_at = now + kSettlingPollSeconds;
    }
    // Asks for a repaint when the reload is due, so polling goes on with no input; the delay is
    // clamped so it is never negative.
    ui::request_repaint_after(std::chrono::duration<double>(
        std::max(app.deployments_page.deployments_poll_at - now, 0.0)));
}

}  // namespace

void deployments_screen(WindowState& app) {
    std::vector<DeploymentRecord> records;
    bool connecting = false;
    bool loading = false;
    {
        // The fields are copied under the lock, and the lock is released before any drawing or
        // sending.
        auto s = app::expect_lock(app.shared);
        records = s->deployments;
        connecting = s->connecting;
        loading = s->deployments_loading;
    }
    // While connecting only placeholders are drawn; the return also skips `deployment_windows`, so
    // no window is drawn in this state.
    if (connecting) {
        kit::section_header("Connecting\u2026");
        for (int i = 0; i < 2; ++i) {
            kit::skeleton_list(3);
            kit::space(4);
        }
        return;
    }
    // The header's Refresh action reports its click as the return value.
    if (kit::section_header("Ordyn Deployments", kit::SectionAction{"Refresh", true})) {
        app.send(cmd::RefreshDeployments{});
    }
    kit::text_wrapped(
        "Pick an Ordyn deployment for this velk server to read and write. localhost:8080 connects "
        "to a local Ordyn you started yourself; the rest are deployments from your Ordyn cloud "
        "account.",
        kit::text_scale::label, kit::palette().text_muted);
    kit::space(4);
    deployment_quick_actions(app);
    kit::space(4);

    // A reload (Refresh, or following a deployment that is changing state)
    // keeps the list it replaces on screen: rows do not jump away from the
    // pointer every few seconds. Placeholders stand only where nothing is yet.
    if (loading && records.empty()) {
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
    } else if (records.empty()) {
        kit::empty_state(kit::icons::kDatabase, "No Ordyn deployments found.",
                         "Deploy a database from the dashboard to get started.");
    } else {
        // Called only when there are records to look at; the reload also keeps the shown list, as
        // said above.
        follow_settling_deployments(app, records);
        const DeploymentFigures f = deployment_figures(records);
        // Each tile gets a third of the width left, less what `stat_tile_width` keeps back.
        const float width = stat_tile_width(ImGui::GetContentRegionAvail().x, 3);
        deployment_stats_row(kTileGap, width, kTileHeight, f.running, f.total, f.environments);
        kit::space(12);
        // A transparent background for the list's child, pushed and popped around it.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
        // A zero size fills the space left, so the list scrolls on its own under the header and
        // tiles.
        ImGui::BeginChild("deployment_list", ImVec2(0, 0), false);
        deployment_rows(app, records);
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    // The quick actions above open windows too (New Deployment is the first
    // step of an account without deployments), whatever the list shows.
    deployment_windows(app);
}

// Each window is drawn only while its field or target holds a value; the order here fixes which
// one is drawn later.
void deployment_windows(WindowState& app) {
    if (app.deployments_page.deploy_restart_target) restart_deployment_window(app);
    if (app.deployments_page.deploy_delete_target) delete_deployment_window(app);
    if (app.deploy_windows.deploy_upgrade) upgrade_module_window(app);
    if (app.deploy_windows.deploy_keys) deployment_keys_window(app);
    auto data_window = [](std::optional<app::DeploymentDataWindowState>& field, const char* title,
                          const char* id, ImVec2 size) {
        if (!field) return;
        // The closure reads a copy, and the field itself is reset only after the window has been
        // drawn.
        const app::DeploymentDataWindowState copy = *field;
        bool close = false;
        // The window closes on the data window's own close request or on Escape.
        const bool escape =
            deployment_window(title, id, size, [&] { close = deployment_data_window(copy); });
        if (close || escape) field.reset();
    };
    data_window(app.deploy_windows.deploy_analytics, "Deployment analytics",
                "deploy_analytics_window", ImVec2(560, 420));
    data_window(app.deploy_windows.deploy_usage, "Deployment usage", "deploy_usage_window",
                ImVec2(520, 380));
    data_window(app.deploy_windows.deploy_inactivity, "Deployment inactivity",
                "deploy_inactivity_window", ImVec2(480, 0));
    if (app.deploy_windows.deploy_backups) {
        deployment_backups_window(app);
        // Checked again: drawing the backups window may have closed it this frame, and its
        // confirmation only makes sense while it is open.
        if (app.deploy_windows.deploy_backups && app.deploy_windows.deploy_backups->pending)
            backup_confirm_window(app);
    }
    if (app.deploy_windows.deploy_cluster) deployment_cluster_window(app);
    if (app.deploy_windows.deploy_disks) {
        managed_disks_window(app);
        // Checked again for the same reason: the disks window may have closed itself while being
        // drawn.
        if (app.deploy_windows.deploy_disks && app.deploy_windows.deploy_disks->pending_delete)
            disk_delete_confirm_window(app);
    }
    if (app.deploy_form.open) {
        std::vector<std::string> zones, machines;
        {
            // Zones and machine types are copied under the lock and handed to the form, which
            // draws without it.
            auto s = app::expect_lock(app.shared);
            zones = s->zones;
            machines = s->machine_types;
        }
        deploy_form_window(app, zones, machines);
    }
}

// ---- New deployment form ------------------------------------------------------

void deploy_form_window(WindowState& app, std::span<const std::string> zones,
                        std::span<const std::string> machine_types) {
    const bool escape =
        deployment_window("New Deployment", "deploy_form_window", ImVec2(350, 0), [&] {
            const kit::Palette& pal = kit::palette();
            bool deploy = false, cancel = false;
            kit::card({.id = "deploy_form_inner"}, [&] {
                ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
                // Two columns, label then field, sized to fit their contents.
                if (ImGui::BeginTable("deploy_form_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
                    // Starts a row, draws the muted label in the first column and moves to the
                    // second, so the next widget lands beside it.
                    auto label = [&](const char* text) {
                        ImGui::TableNextRow();
                        ImGui::TableNextColumn();
                        ImGui::AlignTextToFramePadding();
                        kit::text(text, kit::kDefaultTextSize, pal.text_muted);
                        ImGui::TableNextColumn();
                    };
                    label("Type:");
                    ImGui::SetNextItemWidth(220);
                    if (kit::im::begin_combo("##deploy_form_module",
                                             app.deploy_form.module.c_str())) {
                        // The stored value first, then the text shown for it; the closed combo
                        // shows the stored value.
                        static constexpr std::pair<const char*, const char*> kModules[] = {
                            {"ordyn-server", "Ordyn (database)"},
                            {"ordyn-velk", "ordyn-velk (agent)"}};
                        for (const auto& [value, shown] : kModules) {
                            if (kit::im::selectable(shown, app.deploy_form.module == value)) {
                                app.deploy_form.module = value;
                            }
                        }
                        ImGui::EndCombo();
                    }
                    kit::record_last_item("deploy_form_module", app.deploy_form.module);

                    label("Subdomain:");
                    ImGui::SetNextItemWidth(220);
                    kit::im::input_text_with_hint("##deploy_form_subdomain", "my-database",
                                                  &app.deploy_form.subdomain);
                    kit::record_last_item("deploy_form_subdomain");

                    label("Instance:");
                    // "Loading..." stands in until the list arrives; `can_deploy` also waits for
                    // both lists.
                    if (machine_types.empty()) {
                        kit::text("Loading...", kit::text_scale::label);
                    } else {
                        index_combo("##deploy_form_instance", machine_types,
                                    app.deploy_form.instance_index);
                    }
                    label("Zone:");
                    if (zones.empty()) {
                        kit::text("Loading...", kit::text_scale::label);
                    } else {
                        index_combo("##deploy_form_zone", zones, app.deploy_form.zone_index);
                    }

                    label("Environment:");
                    ImGui::SetNextItemWidth(220);
                    if (kit::im::begin_combo("##deploy_form_env", app.deploy_form.env.c_str())) {
                        // The closed combo shows the chosen string as stored in the form.
                        for (const char* env :
                             {"development", "production", "testing", "staging"}) {
                            if (kit::im::selectable(env, app.deploy_form.env == env)) {
                                app.deploy_form.env = env;
                            }
                        }
                        ImGui::EndCombo();
                    }
                    kit::record_last_item("deploy_form_env", app.deploy_form.env);
                    ImGui::EndTable();
                }
                ImGui::PopStyleVar();
            });
            kit::space(8);
            // Deploy needs a subdomain that is not blank once trimmed, both lists loaded, and no
            // request in flight: "   " keeps it disabled.
            const bool can_deploy = !ordyn_velk::utf8::trim(app.deploy_form.subdomain).empty() &&
                                    !zones.empty() && !machine_types.empty() &&
                                    !app.deploy_form.submission.sending;
            kit::Row row("deploy_form_buttons");
            row.item([&] {
                deploy = kit::button("Deploy", kit::ButtonVariant::Primary, kit::ButtonSize::Medium,
                                     can_deploy);
            });
            row.item([&] {
                cancel = kit::button("Cancel##deploy_form", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            // Shows the last refusal the server gave for this form, if any.
            refusal_line("deploy_form_refusal", app.deploy_form.submission.refusal);
            // The form stays open until the server has taken the deployment.
            if (deploy && can_deploy) {
                app.send(cmd::CreateDeployment{
                    deploy_task(app.deploy_form.subdomain, app.deploy_form.module,
                                app.deploy_form.env, machine_types, app.deploy_form.instance_index,
                                zones, app.deploy_form.zone_index)});
                // Marks the form as sending, which disables Deploy until the answer comes.
                app.deploy_form.submission.sent();
            } else if (cancel) {
                // Cancel closes the form and forgets its submission state; the typed fields stay
                // for the next opening.
                app.deploy_form.open = false;
                app.deploy_form.submission = {};
            }
        });
    // Escape closes it as its Cancel (or Close) does.
    if (escape) {
        app.deploy_form.open = false;
        app.deploy_form.submission = {};
    }
}

// ---- Restart, delete, upgrade ---------------------------------------------------

void restart_deployment_window(WindowState& app) {
    // Copied, since the closure resets the target it came from while drawing.
    const app::DeploymentTarget target = *app.deployments_page.deploy_restart_target;
    const bool escape =
        deployment_window("Restart deployment", "deploy_restart_window", ImVec2(0, 0), [&] {
            muted(
                fmt::format("Restart \"{}\"? Active connections drop briefly.", target.subdomain));
            kit::space(8);
            bool restart = false, cancel = false;
            kit::Row row("deploy_restart_buttons");
            row.item([&] {
                restart = kit::button("Restart##confirm", kit::ButtonVariant::Primary,
                                      kit::ButtonSize::Medium);
            });
            row.item([&] {
                cancel = kit::button("Cancel##restart", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            // Sent with id and name, and the window closes at once without waiting for an answer.
            if (restart) app.send(cmd::RestartDeployment{target.id, target.subdomain});
            if (restart || cancel) app.deployments_page.deploy_restart_target.reset();
        });
    // Escape closes it as its Cancel (or Close) does.
    if (escape) app.deployments_page.deploy_restart_target.reset();
}

void delete_deployment_window(WindowState& app) {
    // Copied for the same reason as the restart target: the closure resets the field.
    const app::DeploymentTarget target = *app.deployments_page.deploy_delete_target;
    const bool escape =
        deployment_window("Delete deployment", "deploy_delete_window", ImVec2(0, 0), [&] {
            muted("This is destructive. Wipes data, configs, and disks.");
            kit::space(4);
            muted(fmt::format("Type the subdomain '{}' to confirm:", target.subdomain));
            ImGui::SetNextItemWidth(240);
            kit::im::input_text_with_hint("##deploy_delete_typed", target.subdomain.c_str(),
                                          &app.deployments_page.deploy_delete_typed);
            kit::record_last_item("deploy_delete_typed");
            kit::space(8);
            // An exact, case-sensitive match with no trimming: a trailing space keeps Delete
            // disabled.
            const bool matches = app.deployments_page.deploy_delete_typed == target.subdomain;
            bool remove = false, cancel = false;
            kit::Row row("deploy_delete_buttons");
            row.item([&] {
                remove = kit::button("Delete##confirm", kit::ButtonVariant::Destructive,
                                     kit::ButtonSize::Medium, matches);
            });
            row.item([&] {
                cancel = kit::button("Cancel##delete", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            // `matches` is checked again, so a click never sends unless the typed name fits.
            if (remove && matches) app.send(cmd::DeleteDeployment{target.id, target.subdomain});
            if ((remove && matches) || cancel) {
                app.deployments_page.deploy_delete_target.reset();
                app.deployments_page.deploy_delete_typed.clear();
            }
        });
    // Escape closes it as its Cancel (or Close) does.
    if (escape) {
        app.deployments_page.deploy_delete_target.reset();
        app.deployments_page.deploy_delete_typed.clear();
    }
}

void upgrade_module_window(WindowState& app) {
    // Read in place: the window closes only once it has been drawn.
    const app::UpgradeWindowState& st = *app.deploy_windows.deploy_upgrade;
    bool close = false;
    const bool escape =
        deployment_window("Upgrade module", "deploy_upgrade_window", ImVec2(360, 0), [&] {
            const kit::Palette& pal = kit::palette();
            muted_value(fmt::format("Subdomain: {}", st.subdomain));
            muted_value(fmt::format("Module: {}", st.module));
            if (!st.loaded) {
                kit::text("Loading...", kit::text_scale::label, pal.text_dim);
            } else {
                // The latest mark depends on `is_latest` alone, not on the list of versions.
                muted_value(st.is_latest ? fmt::format("Current: {} (latest)", st.current_version)
                                         : fmt::format("Current: {}", st.current_version));
                kit::space(4);
                if (!st.versions.empty()) {
                    muted("Upgrade to:");
                    // The state is read through a const reference, so the combo edits a local copy
                    // that is written back only when it changed.
                    std::size_t selected = st.selected;
                    index_combo("##deploy_upgrade_version", st.versions, selected);
                    if (selected != st.selected)
                        app.deploy_windows.deploy_upgrade->selected = selected;
                } else {
                    kit::text("No versions available.", kit::kDefaultTextSize, pal.warning);
                }
            }
            kit::space(8);
            // Read after the write-back, so a version picked this frame already counts.
            const std::string_view chosen = entry_at(st.versions, st.selected);
            // Enabled only when the versions are loaded and the pick is non-empty and differs from
            // the current version: with current "1.2.0" and "1.2.0" picked, Upgrade stays
            // disabled.
            const bool can_upgrade = st.loaded && !chosen.empty() && chosen != st.current_version;
            bool upgrade = false, cancel = false;
            kit::Row row("deploy_upgrade_buttons");
            row.item([&] {
                upgrade = kit::button("Upgrade", kit::ButtonVariant::Primary,
                                      kit::ButtonSize::Medium, can_upgrade);
            });
            row.item([&] {
                cancel = kit::button("Cancel##upgrade", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            if (upgrade && can_upgrade) {
                app.send(cmd::UpgradeModule{st.deployment_id, st.module, std::string(chosen)});
            }
            // The window closes once the command is sent, without waiting for the worker.
            close = (upgrade && can_upgrade) || cancel;
        });
    // Escape closes it as its Cancel (or Close) does.
    if (close || escape) app.deploy_windows.deploy_upgrade.reset();
}

}  // namespace ordyn_gui::screens
