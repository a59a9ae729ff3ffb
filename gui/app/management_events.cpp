/*
 * Applies the management group's worker events to the app: the cached lists, the deployment
 * windows, the collection schema, direct tool results and the running goal step.
 * apply_management_event visits each event with a ManagementApply. Its overloads store data in
 * SharedState under the lock, fill a deployment window only when it is open for the event's
 * deployment, push toasts, or send a reload command back to the worker. Events that kCacheSlot
 * names all go through one generic overload, which moves the value into the named member and bumps
 * panel_version.
 */
#include "app/management_events.hpp"

#include <optional>
#include <utility>

#include "app/app.hpp"
#include "app/event_application.hpp"
#include "model/state_helpers.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_goals_state.hpp"

namespace ordyn_gui::app {

namespace ev = worker::ev;
namespace cmd = worker::cmd;

// Points the upgrade window at the first version unlike the current one. For example, {"2.1",
// "2.0"} with current "2.1" gives 1. The result is 0 when the list is empty or every entry equals
// the current version.
std::size_t first_other_version_index(const std::vector<std::string>& versions,
                                      std::string_view current_version) {
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (versions[i] != current_version) return i;
    }
    return 0;
}

namespace {

// The configured page size of the collection browser: a JSON integer
// above zero, nothing else.
std::optional<std::uint64_t> configured_page_size(const Json& config) {
    // A config that is not an object, a missing key, zero, a negative number, a float such as 10.0
    // or a string all give none, and the caller then keeps its page size.
    if (!config.is_object()) return std::nullopt;
    const auto it = config.find("gui_browse_page_size");
    if (it == config.end()) return std::nullopt;
    // Unsigned is tested first because nlohmann's is_number_integer is also true for unsigned
    // values.
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        return n > 0 ? std::optional(n) : std::nullopt;
    }
    if (it->is_number_integer()) {
        const auto n = it->get<std::int64_t>();
        return n > 0 ? std::optional(static_cast<std::uint64_t>(n)) : std::nullopt;
    }
    return std::nullopt;
}

// A window is open for a deployment when it holds a value recorded for
// exactly that id.
template <class W>
W* open_for(std::optional<W>& window, const std::string& deployment_id) {
    // The id check keeps a late answer for one deployment out of a window since switched to
    // another deployment.
    return window && window->deployment_id == deployment_id ? &*window : nullptr;
}

void fill_data_window(std::optional<DeploymentDataWindowState>& window, Json data,
                      const std::string& deployment_id) {
    if (auto* w = open_for(window, deployment_id)) {
        w->data = std::move(data);
        w->loaded = true;
    }
}

// Falls back to "Goal" when the goal is not an object or has no string title.
std::string goal_title(const Json& goal) {
    if (goal.is_object()) {
        if (auto it = goal.find("title"); it != goal.end() && it->is_string())
            return it->get<std::string>();
    }
    return "Goal";
}

class ManagementApply {
  public:
    explicit ManagementApply(App& app) : app_(app) {}

    // kCacheSlot<E> names the SharedState member to fill and whether this event ends panel
    // loading. The config event also updates browse_page_size before the config itself is stored.
    template <class E>
    requires(kCacheSlot<E>.has_value()) void operator()(E& e) {
        constexpr CacheSlot slot = *kCacheSlot<E>;
        auto s = expect_lock(app_.shared);
        if constexpr (std::is_same_v<E, ev::ConfigLoaded>) {
            if (auto size = configured_page_size(e.value)) s->browse_page_size = *size;
        }
        (*s).*slot.cache = std::move(e.value);
        // The bump tells the panels that their copied data is out of date.
        ++s->panel_version;
        if (slot.clears_loading) s->panel_loading = false;
    }

    // Deployment lists and operations.
    void operator()(ev::ZonesLoaded& e) {
        auto s = expect_lock(app_.shared);
        s->zones = std::move(e.zones);
        s->machine_types = std::move(e.machines);
    }
    void operator()(ev::DeploymentStarted& e) {
        // Reloading the list lets the new deployment show up in it.
        push_toast(app_, ToastKind::Success, "Deployment started: " + e.task);
        app_.send(cmd::RefreshDeployments{});
    }
    void operator()(ev::DeploymentTaskQueued& e) {
        push_toast(app_, ToastKind::Success, e.operation + " queued (task " + e.detail + ")");
        app_.send(cmd::RefreshDeployments{});
    }
    void operator()(ev::DeploymentsChanged&) { app_.send(cmd::RefreshDeployments{}); }
    void operator()(ev::ModuleVersionsLoaded& e) {
        auto* w = open_for(app_.deploy_windows.deploy_upgrade, e.deployment_id);
        // An answer for a module other than the one the window now shows is dropped.
        if (!w || w->module != e.module) return;
        // This runs before e.versions and e.current_version are moved out, because it reads both.
        w->selected = first_other_version_index(e.versions, e.current_version);
        w->current_version = std::move(e.current_version);
        w->is_latest = e.is_latest;
        w->versions = std::move(e.versions);
        w->loaded = true;
    }
    void operator()(ev::KeysLoaded& e) {
        if (auto* w = open_for(app_.deploy_windows.deploy_keys, e.deployment_id)) {
            w->keys = std::move(e.keys);
            w->loaded = true;
        }
    }
    // A change makes the worker reload the list rather than editing it locally.
    void operator()(ev::KeysChanged& e) { app_.send(cmd::LoadKeys{std::move(e.deployment_id)}); }
    void operator()(ev::KeyCreated& e) {
        // The secret goes to the window that asked for it and nowhere else:
        // neither the toast nor the log carries it.
        if (auto* w = open_for(app_.deploy_windows.deploy_keys, e.deployment_id)) {
            w->label.clear();
            w->description.clear();
            w->admin = false;
            // The form is emptied so the next key starts blank. e.name is copied, not moved,
            // because the toast below still uses it.
            w->new_key = CreatedKey{e.name, std::move(e.key), std::move(e.key_id)};
        }
        push_toast(app_, ToastKind::Success, "Key '" + e.name + "' created");
    }
    void operator()(ev::KeyRevoked& e) {
        // A secret that no longer opens anything is not kept on show.
        if (auto* w = open_for(app_.deploy_windows.deploy_keys, e.deployment_id);
            w && w->new_key && !w->new_key->id.empty() && w->new_key->id == e.key_id) {
            w->new_key.reset();
        }
        push_toast(app_, ToastKind::Success, "Key '" + e.name + "' revoked");
    }
    void operator()(ev::DeploymentMetricsLoaded& e) {
        fill_data_window(app_.deploy_windows.deploy_analytics, std::move(e.metrics),
                         e.deployment_id);
    }
    void operator()(ev::DeploymentUsageLoaded& e) {
        fill_data_window(app_.deploy_windows.deploy_usage, std::move(e.usage), e.deployment_id);
    }
    void operator()(ev::InactivityLoaded& e) {
        fill_data_window(app_.deploy_windows.deploy_inactivity, std::move(e.inactivity),
                         e.deployment_id);
    }
    void operator()(ev::BackupsLoaded& e) {
        if (auto* w = open_for(app_.deploy_windows.deploy_backups, e.deployment_id)) {
            w->backups = std::move(e.backups);
            w->loaded = true;
        }
    }
    void operator()(ev::BackupsChanged& e) {
        app_.send(cmd::LoadBackups{std::move(e.deployment_id)});
    }
    void operator()(ev::BackupQueued& e) {
        // Only the form that asked empties: a window moved to another
        // deployment meanwhile keeps what is typed there.
        if (auto* w = open_for(app_.deploy_windows.deploy_backups, e.deployment_id)) {
            // Back to the first choice rather than an empty type the
            // service would refuse on the next backup.
            w->type = "manual";
            w->description.clear();
        }
        push_toast(app_, ToastKind::Success, "Backup queued (" + e.backup + ")");
    }
    void operator()(ev::BackupDeleted& e) {
        push_toast(app_, ToastKind::Success, "Backup " + e.backup_id + " deleted");
    }
    void operator()(ev::NodesLoaded& e) {
        if (auto* w = open_for(app_.deploy_windows.deploy_cluster, e.deployment_id)) {
            w->nodes = std::move(e.nodes);
            w->nodes_loaded = true;
        }
    }
    void operator()(ev::NodesChanged& e) { app_.send(cmd::LoadNodes{std::move(e.deployment_id)}); }
    void operator()(ev::NodeConfigsLoaded& e) {
        // Node configurations belong to the account, not to one deployment.
        if (app_.deploy_windows.deploy_cluster) {
            // This fills the cluster window whichever deployment it is showing.
            app_.deploy_windows.deploy_cluster->configurations = std::move(e.value);
            app_.deploy_windows.deploy_cluster->configurations_loaded = true;
        }
    }
    void operator()(ev::NodeConfigsChanged&) { app_.send(cmd::LoadNodeConfigs{}); }
    void operator()(ev::ManagedDisksLoaded& e) {
        if (auto* w = open_for(app_.deploy_windows.deploy_disks, e.deployment_id)) {
            w->disks = std::move(e.disks);
            w->loaded = true;
        }
    }
    void operator()(ev::ManagedDisksChanged& e) {
        app_.send(cmd::LoadManagedDisks{std::move(e.deployment_id)});
    }
    void operator()(ev::CollectionSchemaLoaded& e) {
        // The schema lives in the Collections tab state, so only the panel_version bump needs the
        // shared lock.
        app_.tabs.get<screens::CollectionsTabState>().collection_schema = std::move(e.value);
        ++expect_lock(app_.shared)->panel_version;  // the records grid takes its columns
    }

    // Direct tool execution.
    void operator()(ev::ToolExecuted& e) {
        auto s = expect_lock(app_.shared);
        // The result, the version bump and the log entry all go in under one lock.
        s->tool_result = std::move(e.result);
        ++s->panel_version;
        push_log(*s, AppLogLevel::Info, "Tool '" + e.tool + "' executed");
    }
    void operator()(ev::ToolExecutionFailed& e) {
        // The error detail goes only to the log; the toast just names the tool.
        push_log(*expect_lock(app_.shared), AppLogLevel::Error,
                 "Tool '" + e.tool + "' failed: " + e.error);
        push_toast(app_, ToastKind::Error, "Tool '" + e.tool + "' failed");
    }

    // The running goal step.
    void operator()(ev::GoalStepStarted& e) {
        // A new step starts with an empty tool log and empty live output.
        app_.tabs.get<screens::GoalRunState>().clear();
        auto s = expect_lock(app_.shared);
        s->goal_detail = std::move(e.goal);
        ++s->panel_version;
        s->goal_run_step = e.step_index;
    }
    void operator()(ev::GoalStepUpdated& e) {
        auto s = expect_lock(app_.shared);
        s->goal_detail = std::move(e.goal);
        ++s->panel_version;
        s->goal_run_step = e.step_index;
    }
    void operator()(ev::GoalToolCall& e) {
        std::optional<std::string> text;
        // Parameters are dumped on one line (indent -1), with invalid UTF-8 replaced instead of
        // throwing; a call without parameters keeps no text.
        if (e.params) text = e.params->dump(-1, ' ', false, Json::error_handler_t::replace);
        app_.tabs.get<screens::GoalRunState>().log.push_back(
            GoalRunEntry{std::move(e.tool), false, std::move(text)});
    }
    // Scans from the newest entry and fills in the latest call to the same tool. A result with no
    // matching call becomes an entry of its own.
    void operator()(ev::GoalToolResult& e) {
        auto& log = app_.tabs.get<screens::GoalRunState>().log;
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->tool == e.tool) {
                it->ok = e.success;
                it->text = std::move(e.summary);
                return;
            }
        }
        log.push_back(GoalRunEntry{std::move(e.tool), e.success, std::move(e.summary)});
    }
    void operator()(ev::GoalChunk& e) {
        app_.tabs.get<screens::GoalRunState>().live_output += e.text;
    }
    void operator()(ev::GoalCompleted& e) {
        // The title is taken before e.goal is moved into goal_detail.
        const std::string title = goal_title(e.goal);
        app_.tabs.get<screens::GoalRunState>().clear();
        {
            auto s = expect_lock(app_.shared);
            s->goal_detail = std::move(e.goal);
            ++s->panel_version;
            // Completion clears the running goal and its step here; GoalFailed leaves both alone.
            s->running_goal_id.reset();
            s->goal_run_step.reset();
        }
        push_toast(app_, ToastKind::Success, "'" + title + "' completed");
    }
    void operator()(ev::GoalFailed& e) {
        // The step and the running goal are the worker's to clear.
        app_.tabs.get<screens::GoalRunState>().clear();
        push_toast(app_, ToastKind::Error, "Goal failed: " + error_message_from_text(e.error));
    }

    // Other groups' events never reach here; an event of this group with
    // neither a cache slot nor a handler above does not compile.
    template <class E>
    requires(!kCacheSlot<E>.has_value() && !worker::is_management_event<E>) void operator()(E&) {}

  private:
    // Held by reference; each ManagementApply lives only for one visit.
    App& app_;
};

}  // namespace

void apply_management_event(App& app, worker::WorkerEvent& event) {
    // visit calls the overload that matches the event's alternative, with a fresh ManagementApply
    // for every event.
    visit(ManagementApply(app), event);
}

}  // namespace ordyn_gui::app
