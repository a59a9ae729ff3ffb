/*
 * Tests how worker events change the App through the TurnTest fixture. Each test sets up shared
 * state or deploy windows, then calls apply, which queues the events under the shared lock and
 * runs the frame's event application once. The test then reads the result through state(), the
 * app's windows and tabs, toasts() and sent(). The same App lives for the whole test, so events
 * and toasts from earlier steps are still there when later steps run. A namespace-scope LogFile
 * object points LOG_FILE at a temporary file during startup, and one test reads that file back to
 * check what was logged.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/management_events.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_goals_state.hpp"
#include "turn_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
namespace cmd = ordyn_gui::worker::cmd;
using turn_tests::TurnTest;

// The test program's own log file, set while the program starts so that
// nothing reaches the developer's real log.
struct LogFile {
    // The process id in the name gives each test process its own log file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("ordyn-test-turn-" + std::to_string(::getpid()) + ".log");
    // Overwrite is 1, so a LOG_FILE already in the environment is replaced rather than kept.
    LogFile() { ::setenv("LOG_FILE", path.c_str(), 1); }
    ~LogFile() {
        // The error_code overload of remove does not throw, so a missing file does nothing during
        // teardown.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};
// Being a const namespace-scope object, it is set up during static initialization ahead of the
// tests and removes the file at program exit.
const LogFile kLogFile;

// Empty subclass that only gives these tests their suite name.
class ManagementEvents : public TurnTest {};

TEST_F(ManagementEvents, FirstOtherVersionIndexPicksTheFirstDifferentEntry) {
    struct Case {
        std::vector<std::string> versions;
        const char* current;
        std::size_t expected;
    };
    // Traces: {"1.2","1.2","1.3"} skips two equal entries and gives 2; {"1.3","1.2"} gives 0
    // because the first entry already differs; {"1.2","1.20"} gives 1, so the comparison is exact
    // string equality, not prefix or numeric; an empty list or an all-equal list falls back to 0.
    const Case cases[] = {
        {{"1.2", "1.2", "1.3"}, "1.2", 2}, {{"1.2"}, "1.2", 0},         {{}, "1.2", 0},
        {{"1.3", "1.2"}, "1.2", 0},        {{"1.2", "1.20"}, "1.2", 1}, {{"1.2"}, "", 0},
    };
    // The failure message names the current version and the list size, so a failing row can be
    // found.
    for (const Case& c : cases) {
        EXPECT_EQ(first_other_version_index(c.versions, c.current), c.expected)
            << c.current << " among " << c.versions.size();
    }
}

// Cache is a pointer to an optional<Json> member of SharedState, so each row can name the field
// its event should fill and the loop can reach it through .* on the locked state.
TEST_F(ManagementEvents, ListEventsReplaceTheirCacheAndClearTheLoadingFlagOrKeepIt) {
    using Cache = std::optional<Json> SharedState::*;
    struct Case {
        ordyn_gui::worker::WorkerEvent event;
        Cache cache;
        bool clears;
    };
    // Each event carries a value naming itself, so a wrong cache shows.
    auto v = [](std::string_view name) { return Json{{"from", name}}; };
    // clears is false for eval runs, customer memory, sessions and transcript, agent usage and
    // traces, status, metrics and goal detail: these events must leave panel_loading as it was.
    Case cases[] = {
        {ev::MemoryLoaded{v(ev::MemoryLoaded::kName)}, &SharedState::memory_entries, true},
        {ev::CollectionsLoaded{v(ev::CollectionsLoaded::kName)}, &SharedState::collections_info,
         true},
        {ev::GoalsLoaded{v(ev::GoalsLoaded::kName)}, &SharedState::goals, true},
        {ev::TasksLoaded{v(ev::TasksLoaded::kName)}, &SharedState::tasks, true},
        {ev::TriggersLoaded{v(ev::TriggersLoaded::kName)}, &SharedState::triggers, true},
        {ev::SchedulesLoaded{v(ev::SchedulesLoaded::kName)}, &SharedState::schedules, true},
        {ev::WebhooksLoaded{v(ev::WebhooksLoaded::kName)}, &SharedState::webhooks, true},
        {ev::WebhookReceiversLoaded{v(ev::WebhookReceiversLoaded::kName)},
         &SharedState::webhook_receivers, true},
        {ev::LessonsLoaded{v(ev::LessonsLoaded::kName)}, &SharedState::lessons, true},
        {ev::BackendTemplatesLoaded{v(ev::BackendTemplatesLoaded::kName)},
         &SharedState::backend_templates, true},
        {ev::BackendTemplateLoaded{v(ev::BackendTemplateLoaded::kName)},
         &SharedState::backend_template_result, true},
        {ev::AuditLogLoaded{v(ev::AuditLogLoaded::kName)}, &SharedState::audit_log, true},
        {ev::EvalsLoaded{v(ev::EvalsLoaded::kName)}, &SharedState::evals, true},
        {ev::EvalRunsLoaded{v(ev::EvalRunsLoaded::kName)}, &SharedState::eval_runs, false},
        {ev::DeploymentStatsLoaded{v(ev::DeploymentStatsLoaded::kName)},
         &SharedState::deployment_stats, true},
        {ev::CustomerMemoryLoaded{v(ev::CustomerMemoryLoaded::kName)},
         &SharedState::customer_memory, false},
        {ev::CustomerSessionsLoaded{v(ev::CustomerSessionsLoaded::kName)},
         &SharedState::customer_sessions, false},
        {ev::CustomerTranscriptLoaded{v(ev::CustomerTranscriptLoaded::kName)},
         &SharedState::customer_transcript, false},
        {ev::AgentUsageLoaded{v(ev::AgentUsageLoaded::kName)}, &SharedState::agent_usage, false},
        {ev::AgentTracesLoaded{v(ev::AgentTracesLoaded::kName)}, &SharedState::agent_traces, false},
        {ev::ToolsLoaded{v(ev::ToolsLoaded::kName)}, &SharedState::tools, true},
        {ev::PermissionsLoaded{v(ev::PermissionsLoaded::kName)}, &SharedState::permissions, true},
        {ev::ConfigLoaded{v(ev::ConfigLoaded::kName)}, &SharedState::config, true},
        {ev::WebhookConfigsLoaded{v(ev::WebhookConfigsLoaded::kName)},
         &SharedState::webhook_configs, true},
        {ev::CollectionBrowseLoaded{v(ev::CollectionBrowseLoaded::kName)},
         &SharedState::collection_page, true},
        {ev::StatusLoaded{v(ev::StatusLoaded::kName)}, &SharedState::server_status, false},
        {ev::MetricsLoaded{v(ev::MetricsLoaded::kName)}, &SharedState::server_metrics, false},
        {ev::GoalDetailLoaded{v(ev::GoalDetailLoaded::kName)}, &SharedState::goal_detail, false},
        {ev::GoalTemplatesLoaded{v(ev::GoalTemplatesLoaded::kName)}, &SharedState::goal_templates,
         true},
    };
    std::vector<std::pair<Cache, Json>> filled;
    for (Case& c : cases) {
        // The expected value comes from event_name rather than kName, so a row whose event_name
        // and kName disagree fails here.
        const std::string name(ordyn_gui::worker::event_name(c.event));
        const Json value = Json{{"from", name}};
        {
            // The guard is scoped so the lock is released before apply, which takes the same lock
            // itself.
            auto s = state();
            (*s).*c.cache = Json("stale");
            s->panel_loading = true;
        }
        apply(std::move(c.event));
        auto s = state();
        EXPECT_EQ((*s).*c.cache, value) << name;
        EXPECT_EQ(s->panel_loading, !c.clears) << name;
        // Kept so that after all the events each field can be checked again.
        filled.emplace_back(c.cache, value);
    }
    // Every event went to its own cache: none overwrote another's.
    auto s = state();
    // If a later event wrote into an earlier event's field, that field would now hold the later
    // event's name and fail here.
    for (const auto& [cache, value] : filled)
        EXPECT_EQ((*s).*cache, value) << value.dump();
    // List events must not touch the orchestration tree, send commands or raise toasts.
    EXPECT_FALSE(s->orchestration_tree);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(app->toasts.empty());
}

// The cases reject 0, negatives, fractions, 50.0 (a float even though it is whole), a string, a
// missing key and a non-object, and each keeps 33. UINT64_MAX is accepted as is, so there is no
// upper bound. The whole config is stored in every case.
TEST_F(ManagementEvents, ConfigSetsThePageSizeOnlyFromAPositiveInteger) {
    struct Case {
        const char* config;
        std::uint64_t page_size;
    };
    const Case cases[] = {
        {R"({"gui_browse_page_size": 50})", 50},
        {R"({"gui_browse_page_size": 0})", 33},
        {R"({"gui_browse_page_size": -5})", 33},
        {R"({"gui_browse_page_size": 2.5})", 33},
        {R"({"gui_browse_page_size": 50.0})", 33},
        {R"({"gui_browse_page_size": "50"})", 33},
        {R"({"other": 1})", 33},
        {R"([50])", 33},
        {R"({"gui_browse_page_size": 18446744073709551615})", 18446744073709551615ULL},
    };
    for (const Case& c : cases) {
        // Reset before each case so a kept value (33) can be told apart from a newly set one.
        state()->browse_page_size = 33;
        const Json config = Json::parse(c.config);
        apply(ev::ConfigLoaded{config});
        auto s = state();
        EXPECT_EQ(s->browse_page_size, c.page_size) << c.config;
        EXPECT_EQ(s->config, config) << c.config;
    }
}

TEST_F(ManagementEvents, WindowsTakeDataOnlyForTheDeploymentTheyShow) {
    const Json data = {{"x", 1}};
    // Opens all eight deploy windows on one deployment id; the upgrade window also fixes the
    // module.
    const auto open_all = [&](const std::string& id) {
        app->deploy_windows.deploy_upgrade =
            UpgradeWindowState{.deployment_id = id, .module = "ordyn-server"};
        app->deploy_windows.deploy_keys = KeysWindowState{.deployment_id = id};
        app->deploy_windows.deploy_analytics = DeploymentDataWindowState{.deployment_id = id};
        app->deploy_windows.deploy_usage = DeploymentDataWindowState{.deployment_id = id};
        app->deploy_windows.deploy_inactivity = DeploymentDataWindowState{.deployment_id = id};
        app->deploy_windows.deploy_backups = BackupsWindowState{.deployment_id = id};
        app->deploy_windows.deploy_cluster = ClusterWindowState{.deployment_id = id};
        app->deploy_windows.deploy_disks = DisksWindowState{.deployment_id = id};
    };
    // Sends one answer per window, all for the same id. The ModuleVersionsLoaded fields fill
    // is_latest, the ids, the current version and the version list.
    const auto answer = [&](const std::string& id, const std::string& module) {
        apply(ev::ModuleVersionsLoaded{true, id, module, "1.2", {"1.2", "1.3"}},
              ev::KeysLoaded{data, id}, ev::DeploymentMetricsLoaded{data, id},
              ev::DeploymentUsageLoaded{data, id}, ev::InactivityLoaded{data, id},
              ev::BackupsLoaded{data, id}, ev::NodesLoaded{data, id},
              ev::ManagedDisksLoaded{data, id});
    };

    // Another deployment (one that differs only in letter case too), and
    // the right deployment but another module for the upgrade window.
    for (const char* other : {"d2", "D1", "d1 "}) {
        // "D1" and "d1 " must not match "d1": letter case and a trailing space both make it a
        // different deployment.
        open_all("d1");
        answer(other, "ordyn-server");
        EXPECT_FALSE(app->deploy_windows.deploy_upgrade->loaded ||
                     app->deploy_windows.deploy_keys->loaded ||
                     app->deploy_windows.deploy_analytics->loaded ||
                     app->deploy_windows.deploy_usage->loaded ||
                     app->deploy_windows.deploy_inactivity->loaded ||
                     app->deploy_windows.deploy_backups->loaded ||
                     app->deploy_windows.deploy_cluster->nodes_loaded ||
                     app->deploy_windows.deploy_disks->loaded)
            << other;
        // Apart from the loaded flags, the payload fields must also stay null.
        EXPECT_TRUE(app->deploy_windows.deploy_keys->keys.is_null() &&
                    app->deploy_windows.deploy_cluster->nodes.is_null())
            << other;
    }
    open_all("d1");
    // Right deployment but a different module: the upgrade window must be left exactly as open_all
    // set it.
    apply(ev::ModuleVersionsLoaded{true, "d1", "ordyn-velk", "1.2", {"1.3"}});
    EXPECT_EQ(app->deploy_windows.deploy_upgrade,
              (UpgradeWindowState{.deployment_id = "d1", .module = "ordyn-server"}));

    // Closed windows stay closed.
    app->deploy_windows.deploy_upgrade.reset();
    // With every window reset, matching answers and NodeConfigsLoaded must not open any window
    // again.
    app->deploy_windows.deploy_keys.reset();
    app->deploy_windows.deploy_analytics.reset();
    app->deploy_windows.deploy_usage.reset();
    app->deploy_windows.deploy_inactivity.reset();
    app->deploy_windows.deploy_backups.reset();
    app->deploy_windows.deploy_cluster.reset();
    app->deploy_windows.deploy_disks.reset();
    answer("d1", "ordyn-server");
    apply(ev::NodeConfigsLoaded{data});
    EXPECT_FALSE(app->deploy_windows.deploy_upgrade || app->deploy_windows.deploy_keys ||
                 app->deploy_windows.deploy_analytics || app->deploy_windows.deploy_usage ||
                 app->deploy_windows.deploy_inactivity || app->deploy_windows.deploy_backups ||
                 app->deploy_windows.deploy_cluster || app->deploy_windows.deploy_disks);

    // The matching answers fill every window.
    open_all("d1");
    answer("d1", "ordyn-server");
    // selected is 1 because first_other_version_index({"1.2","1.3"}, "1.2") skips the current
    // version at index 0.
    EXPECT_EQ(app->deploy_windows.deploy_upgrade, (UpgradeWindowState{.deployment_id = "d1",
                                                                      .module = "ordyn-server",
                                                                      .current_version = "1.2",
                                                                      .versions = {"1.2", "1.3"},
                                                                      .selected = 1,
                                                                      .is_latest = true,
                                                                      .loaded = true}));
    EXPECT_EQ(app->deploy_windows.deploy_keys->keys, data);
    EXPECT_TRUE(app->deploy_windows.deploy_keys->loaded);
    for (auto* w : {&app->deploy_windows.deploy_analytics, &app->deploy_windows.deploy_usage,
                    &app->deploy_windows.deploy_inactivity}) {
        EXPECT_EQ((*w)->data, data);
        EXPECT_TRUE((*w)->loaded);
    }
    EXPECT_EQ(app->deploy_windows.deploy_backups->backups, data);
    EXPECT_TRUE(app->deploy_windows.deploy_backups->loaded);
    EXPECT_EQ(app->deploy_windows.deploy_cluster->nodes, data);
    EXPECT_TRUE(app->deploy_windows.deploy_cluster->nodes_loaded);
    // NodesLoaded fills only nodes; configurations come from a separate event.
    EXPECT_FALSE(app->deploy_windows.deploy_cluster->configurations_loaded);
    EXPECT_EQ(app->deploy_windows.deploy_disks->disks, data);
    EXPECT_TRUE(app->deploy_windows.deploy_disks->loaded);

    // Node configurations belong to the account: any open cluster window
    // takes them.
    app->deploy_windows.deploy_cluster = ClusterWindowState{.deployment_id = "d7"};
    // NodeConfigsLoaded carries no deployment id, so the cluster window for d7 takes it.
    apply(ev::NodeConfigsLoaded{data});
    EXPECT_EQ(app->deploy_windows.deploy_cluster->configurations, data);
    EXPECT_TRUE(app->deploy_windows.deploy_cluster->configurations_loaded);
    EXPECT_TRUE(sent().empty());
}

// Ten events give eight commands, in event order. The two deployment events and DeploymentsChanged
// each send RefreshDeployments, each *Changed event sends its own Load command with its id, and
// KeyRevoked and BackupDeleted send nothing. Only started, queued, revoked and deleted raise
// toasts.
TEST_F(ManagementEvents, ChangesAndOperationsSendTheirReloads) {
    apply(ev::DeploymentStarted{"task-1"}, ev::DeploymentTaskQueued{"Restart", "task-2"},
          ev::DeploymentsChanged{}, ev::KeysChanged{"d1"}, ev::BackupsChanged{"d2"},
          ev::NodesChanged{"d3"}, ev::NodeConfigsChanged{}, ev::ManagedDisksChanged{"d4"},
          ev::KeyRevoked{"d1", "k9", "ci"}, ev::BackupDeleted{"d2", "b-17"});
    EXPECT_TRUE(sent_exactly(cmd::RefreshDeployments{}, cmd::RefreshDeployments{},
                             cmd::RefreshDeployments{}, cmd::LoadKeys{"d1"}, cmd::LoadBackups{"d2"},
                             cmd::LoadNodes{"d3"}, cmd::LoadNodeConfigs{},
                             cmd::LoadManagedDisks{"d4"}));
    const std::vector<std::pair<ToastKind, std::string>> expected_toasts = {
        {ToastKind::Success, "Deployment started: task-1"},
        {ToastKind::Success, "Restart queued (task task-2)"},
        {ToastKind::Success, "Key 'ci' revoked"},
        {ToastKind::Success, "Backup b-17 deleted"},
    };
    EXPECT_EQ(toasts(), expected_toasts);
}

TEST_F(ManagementEvents, CreatedKeyIsShownOnceInItsOwnWindowAndNowhereElse) {
    const std::string secret = "ordyn_sk_0123456789abcdef";
    KeysWindowState form{
        .deployment_id = "d1", .label = "prod", .description = "server", .admin = true};
    form.new_key = CreatedKey{"older", "older-secret"};
    app->deploy_windows.deploy_keys = form;

    // For another deployment: the toast only.
    apply(ev::KeyCreated{"d2", "prod", secret});
    // An event for d2 must leave the d1 window unchanged, including the older created key; only
    // the toast appears.
    EXPECT_EQ(app->deploy_windows.deploy_keys, form);
    EXPECT_EQ(toasts(), (std::vector<std::pair<ToastKind, std::string>>{
                            {ToastKind::Success, "Key 'prod' created"}}));

    // A matching event clears label, description and admin, replaces new_key with the new secret
    // and keeps the deployment id.
    apply(ev::KeyCreated{"d1", "prod", secret});
    KeysWindowState expected = form;
    expected.label.clear();
    expected.description.clear();
    expected.admin = false;
    expected.new_key = CreatedKey{"prod", secret};
    EXPECT_EQ(app->deploy_windows.deploy_keys, expected);
    // ASSERT stops the test here, so indexing toasts[1] below is within bounds.
    ASSERT_EQ(app->toasts.size(), 2u);
    EXPECT_EQ(app->toasts[1].message, "Key 'prod' created");

    // A failure logged afterwards makes sure the log file exists.
    apply(ev::ToolExecutionFailed{"file_read", "boom"});
    // The secret must appear in no toast, no in-app log entry and no line of the log file. The
    // tool-failure line found in the file shows the file was written and read, so the secret's
    // absence there is meaningful.
    for (const Toast& t : app->toasts)
        EXPECT_EQ(t.message.find(secret), std::string::npos) << t.message;
    for (const AppLogEntry& e : state()->logs)
        EXPECT_EQ(e.message.find(secret), std::string::npos);
    const std::string log = ordyn_testing::read_file(kLogFile.path);
    EXPECT_NE(log.find("Tool 'file_read' failed: boom"), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
    // No events may remain in the shared events list after application.
    EXPECT_TRUE(state()->events.empty());
}

// BackupQueued resets the form (type back to "manual", description cleared) only when the open
// window's deployment matches. It never opens a closed window, and every queued backup raises a
// toast.
TEST_F(ManagementEvents, BackupQueuedResetsTheBackupsFormOfItsDeploymentOnly) {
    const BackupsWindowState form{
        .deployment_id = "B", .type = "scheduled", .description = "nightly"};
    // Moved to B before A's backup was queued: B's entry stays.
    app->deploy_windows.deploy_backups = form;
    apply(ev::BackupQueued{"A", "bk-1"});
    EXPECT_EQ(app->deploy_windows.deploy_backups, form);

    apply(ev::BackupQueued{"B", "bk-2"});
    EXPECT_EQ(app->deploy_windows.deploy_backups->type, "manual");
    EXPECT_EQ(app->deploy_windows.deploy_backups->description, "");
    EXPECT_EQ(app->deploy_windows.deploy_backups->deployment_id, "B");

    app->deploy_windows.deploy_backups.reset();
    apply(ev::BackupQueued{"A", "bk-3"});
    EXPECT_FALSE(app->deploy_windows.deploy_backups);
    const std::vector<std::pair<ToastKind, std::string>> expected = {
        {ToastKind::Success, "Backup queued (bk-1)"},
        {ToastKind::Success, "Backup queued (bk-2)"},
        {ToastKind::Success, "Backup queued (bk-3)"},
    };
    EXPECT_EQ(toasts(), expected);
}

TEST_F(ManagementEvents, ZonesSchemaAndDirectToolRuns) {
    const Json schema = {{"fields", Json::array({"a"})}};
    const Json result = {{"ok", true}};
    // ZonesLoaded fills zones and machine types, and the schema goes to the collections tab. A
    // successful tool run stores its result and logs at Info with no toast. A failure raises an
    // Error toast without the detail but logs the detail.
    apply(ev::ZonesLoaded{{"eu-1", "us-2"}, {"small", "large"}}, ev::CollectionSchemaLoaded{schema},
          ev::ToolExecuted{result, "dir_list"}, ev::ToolExecutionFailed{"shell_exec", "exit 2"});
    EXPECT_EQ(app->tabs.get<ordyn_gui::screens::CollectionsTabState>().collection_schema, schema);
    EXPECT_EQ(toasts(), (std::vector<std::pair<ToastKind, std::string>>{
                            {ToastKind::Error, "Tool 'shell_exec' failed"}}));
    auto s = state();
    EXPECT_EQ(s->zones, (std::vector<std::string>{"eu-1", "us-2"}));
    EXPECT_EQ(s->machine_types, (std::vector<std::string>{"small", "large"}));
    EXPECT_EQ(s->tool_result, result);
    ASSERT_EQ(s->logs.size(), 2u);
    EXPECT_EQ(s->logs[0].message, "Tool 'dir_list' executed");
    EXPECT_EQ(s->logs[0].level, AppLogLevel::Info);
    EXPECT_EQ(s->logs[1].message, "Tool 'shell_exec' failed: exit 2");
    EXPECT_EQ(s->logs[1].level, AppLogLevel::Error);
}

// The stale log and output set below must be cleared by GoalStepStarted, since the expected log
// does not contain them.
TEST_F(ManagementEvents, GoalRunViewFollowsTheStep) {
    app->tabs.get<ordyn_gui::screens::GoalRunState>().log = {
        GoalRunEntry{"stale", true, std::nullopt}};
    app->tabs.get<ordyn_gui::screens::GoalRunState>().live_output = "stale";
    {
        auto s = state();
        s->running_goal_id = "g1";
    }
    const Json goal = {{"id", "g1"}, {"title", "Ship it"}};
    // Tool-call arguments are dumped compactly with keys sorted ({"b":2,"a":"x"} becomes
    // {"a":"x","b":2}). Calls append entries. The "search" result updates the most recent "search"
    // entry (index 1, not 0). The "fetch" result has no matching call, so it appends its own
    // entry. Chunks concatenate into the live output.
    apply(ev::GoalStepStarted{2, goal}, ev::GoalToolCall{Json{{"b", 2}, {"a", "x"}}, "search"},
          ev::GoalToolCall{std::nullopt, "search"}, ev::GoalChunk{"Looking"},
          ev::GoalToolResult{true, "3 hits", "search"},
          ev::GoalToolResult{false, std::nullopt, "fetch"}, ev::GoalChunk{" around"},
          ev::GoalStepUpdated{3, Json{{"id", "g1"}, {"step", 3}}});
    const std::vector<GoalRunEntry> expected_log = {
        {"search", false, R"({"a":"x","b":2})"},
        {"search", true, "3 hits"},
        {"fetch", false, std::nullopt},
    };
    EXPECT_EQ(app->tabs.get<ordyn_gui::screens::GoalRunState>().log, expected_log);
    EXPECT_EQ(app->tabs.get<ordyn_gui::screens::GoalRunState>().live_output, "Looking around");
    {
        auto s = state();
        // GoalStepUpdated sets the step number and replaces goal_detail with its payload.
        EXPECT_EQ(s->goal_run_step, 3u);
        EXPECT_EQ(s->goal_detail, (Json{{"id", "g1"}, {"step", 3}}));
    }

    // A result with no summary clears the one it replaces.
    apply(ev::GoalToolResult{true, std::nullopt, "search"});
    // The second search result again lands on entry 1, which was already updated, so results match
    // by tool name rather than by pending state.
    EXPECT_EQ(app->tabs.get<ordyn_gui::screens::GoalRunState>().log[1],
              (GoalRunEntry{"search", true, std::nullopt}));

    // A failure leaves the step and the running goal to the worker.
    apply(ev::GoalFailed{"step crashed"});
    // GoalFailed clears the run view and raises an error toast but leaves goal_run_step and
    // running_goal_id set.
    EXPECT_TRUE(app->tabs.get<ordyn_gui::screens::GoalRunState>().log.empty());
    EXPECT_TRUE(app->tabs.get<ordyn_gui::screens::GoalRunState>().live_output.empty());
    {
        auto s = state();
        EXPECT_EQ(s->goal_run_step, 3u);
        EXPECT_EQ(s->running_goal_id, "g1");
    }

    // A non-string title (7) makes the toast fall back to 'Goal'.
    const Json untitled = {{"id", "g1"}, {"title", 7}};
    apply(ev::GoalStepStarted{4, goal}, ev::GoalChunk{"x"}, ev::GoalCompleted{untitled});
    // Completion clears the log and live output that the new step and chunk just produced.
    EXPECT_TRUE(app->tabs.get<ordyn_gui::screens::GoalRunState>().log.empty());
    EXPECT_TRUE(app->tabs.get<ordyn_gui::screens::GoalRunState>().live_output.empty());
    apply(ev::GoalCompleted{goal});
    const std::vector<std::pair<ToastKind, std::string>> expected_toasts = {
        {ToastKind::Error, "Goal failed: step crashed"},
        {ToastKind::Success, "'Goal' completed"},
        {ToastKind::Success, "'Ship it' completed"},
    };
    EXPECT_EQ(toasts(), expected_toasts);
    auto s = state();
    // GoalCompleted stores its goal as goal_detail and clears the step and the running goal id; no
    // commands are sent.
    EXPECT_EQ(s->goal_detail, goal);
    EXPECT_FALSE(s->goal_run_step);
    EXPECT_FALSE(s->running_goal_id);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
