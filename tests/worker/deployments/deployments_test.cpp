// The deployment administration arms: the request each command sends, and
// the log entries and events of its success and its failure. A change
// never makes a second request: the application core reloads on its event.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool_worker.hpp"

namespace tool_worker {
namespace {

// One expected request: its method and target are joined as "METHOD target" to match what
// targets() builds, and the body, when set, is compared against the recorded request at the same
// index.
struct Sent {
    std::string method;
    // Path segments and query values appear percent-encoded, so "d 1" becomes d%201, "d/1" becomes
    // d%2F1 and the query value "a&b" becomes a%26b.
    std::string target;        // path, and "?query" when there is one
    // Rows with no body skip the body check, so GET and DELETE rows are compared on their target
    // alone.
    std::optional<Json> body;  // checked when given
};

// Lists every request the fake server recorded, in order, as "METHOD path" plus "?query" when the
// query is not empty. For example, a GET to /auth/modules/versions with query module=search gives
// "GET /auth/modules/versions?module=search".
std::vector<std::string> targets(const ordyn_testing::WorkerFixture& w) {
    std::vector<std::string> out;
    for (const auto& r : w.velk.requests()) {
        out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return out;
}

// Builds an expected log line at Info level, the level every success in this file logs at.
LogLine info(std::string text) {
    return {AppLogLevel::Info, std::move(text)};
}

// A canned reply that the fake server gives to one method and path pair.
struct Route {
    std::string method;
    std::string path;
    Reply reply;
};

// One table row: the command that is run, the routes registered before it runs, and the requests,
// events and log lines expected in order.
struct Case {
    const char* name;
    Command command;
    // Rows with no routes still record their request and get a reply. These rows expect that reply
    // to read as an empty object, so task ids come out as "unknown" and loads yield
    // Json::object().
    std::vector<Route> routes;
    std::vector<Sent> sent;
    // Compared whole and in order. A change arm ends with a ...Changed event instead of making a
    // second request, and UpgradeModule ends with no such event.
    std::vector<WorkerEvent> events;
    // Successes log one Info line. Failed LoadModuleVersions lookups log Warn lines that carry the
    // status and body instead, for example "Module version: HTTP 500: one".
    std::vector<LogLine> logs;
};

// Each row runs its command on a fresh fixture and checks four things: the request targets in
// order, the JSON bodies where the row gives one, the events in order, and the log lines.
TEST(WorkerDeployments, EachArmSendsItsRequestAndReportsItsSuccess) {
    // CreateDeployment sends this object unchanged as the body of POST /auth/tasks. The body check
    // compares parsed JSON, so key order does not matter.
    const Json task = {{"env_type", "prod"},  {"instance_type", "small"}, {"module_type", "search"},
                       {"subdomain", "acme"}, {"task_type", "deploy"},    {"zone", "eu-1"}};
    // CreateNodeConfig posts this object unchanged, and its "name" is not used in the success log,
    // which names the reply's id instead.
    const Json config = {{"name", "big"}};
    // The rows pin down the parsing rules. Array entries that are not strings are dropped, so
    // ["eu-1",7,"us-2"] gives eu-1 and us-2. A field of the wrong type counts as absent and gives
    // empty lists, false or an empty version. A task_id that is not a string reads as "unknown". A
    // failed zones or version lookup still goes on to the second request.
    const std::vector<Case> table = {
        {"zones and machines",
         cmd::LoadZones{},
         {{"GET", "/auth/zones", Reply::json(200, R"({"zones":["eu-1",7,"us-2"]})")},
          {"GET", "/auth/machines", Reply::json(200, R"({"machine_tiers":["small"]})")}},
         {{"GET", "/auth/zones"}, {"GET", "/auth/machines"}},
         {ev::ZonesLoaded{{"eu-1", "us-2"}, {"small"}}},
         {}},
        {"zones failing still asks for machines, silently",
         cmd::LoadZones{},
         {{"GET", "/auth/zones", Reply::json(500, "boom")},
          {"GET", "/auth/machines", Reply::json(200, R"({"machine_tiers":["small"]})")}},
         {{"GET", "/auth/zones"}, {"GET", "/auth/machines"}},
         {ev::ZonesLoaded{{}, {"small"}}},
         {}},
        {"zones of odd shapes",
         cmd::LoadZones{},
         {{"GET", "/auth/zones", Reply::json(200, R"(["eu-1"])")},
          {"GET", "/auth/machines", Reply::json(200, R"({"machine_tiers":"small"})")}},
         {{"GET", "/auth/zones"}, {"GET", "/auth/machines"}},
         {ev::ZonesLoaded{}},
         {}},
        {"deploy",
         cmd::CreateDeployment{task},
         {{"POST", "/auth/tasks", Reply::json(200, R"({"task_id":"t-1"})")}},
         {{"POST", "/auth/tasks", task}},
         {ev::DeploymentStarted{"t-1"}, ev::FormAccepted{ev::EntryForm::Deployment}},
         {info("Deployment task created: t-1")}},
        {"deploy without a task id",
         cmd::CreateDeployment{task},
         {},
         {{"POST", "/auth/tasks", task}},
         {ev::DeploymentStarted{"unknown"}, ev::FormAccepted{ev::EntryForm::Deployment}},
         {info("Deployment task created: unknown")}},
        {"restart",
         cmd::RestartDeployment{"d 1", "acme"},
         {{"POST", "/auth/tasks", Reply::json(200, R"({"task_id":"t-2"})")}},
         {{"POST", "/auth/tasks", Json{{"deployment_id", "d 1"}, {"task_type", "restart"}}}},
         {ev::DeploymentTaskQueued{"restart", "t-2"}, ev::DeploymentsChanged{}},
         {info("Restart queued for acme: t-2")}},
        {"delete",
         cmd::DeleteDeployment{"d1", "acme"},
         {{"POST", "/auth/tasks", Reply::json(200, R"({"task_id":5})")}},
         {{"POST", "/auth/tasks", Json{{"deployment_id", "d1"}, {"task_type", "delete"}}}},
         {ev::DeploymentTaskQueued{"delete", "unknown"}, ev::DeploymentsChanged{}},
         {info("Delete queued for acme: unknown")}},
        {"upgrade refreshes nothing",
         cmd::UpgradeModule{"d/1", "search", "2.0"},
         {{"POST", "/auth/deployments/d%2F1/modules", Reply::json(200, R"({"task_id":"t-3"})")}},
         {{"POST", "/auth/deployments/d%2F1/modules",
           Json{{"module", "search"}, {"version", "2.0"}}}},
         {ev::DeploymentTaskQueued{"upgrade", "t-3"}},
         {info("Upgrade queued: search → 2.0 (t-3)")}},
        {"module versions",
         cmd::LoadModuleVersions{"d 1", "a&b"},
         {{"GET", "/auth/deployments/d%201/modules/versions",
           Reply::json(200, R"({"current_version":"1.0","is_latest":true})")},
          {"GET", "/auth/modules/versions", Reply::json(200, R"({"versions":["1.0",2,"2.0"]})")}},
         {{"GET", "/auth/deployments/d%201/modules/versions?module=a%26b"},
          {"GET", "/auth/modules/versions?module=a%26b"}},
         {ev::ModuleVersionsLoaded{true, "d 1", "a&b", "1.0", {"1.0", "2.0"}}},
         {}},
        {"module versions with both lookups failing",
         cmd::LoadModuleVersions{"d1", "search"},
         {{"GET", "/auth/deployments/d1/modules/versions", Reply::json(500, "one")},
          {"GET", "/auth/modules/versions", Reply::json(503, "two")}},
         {{"GET", "/auth/deployments/d1/modules/versions?module=search"},
          {"GET", "/auth/modules/versions?module=search"}},
         {ev::ModuleVersionsLoaded{false, "d1", "search", "", {}}},
         {{AppLogLevel::Warn, "Module version: HTTP 500: one"},
          {AppLogLevel::Warn, "Module versions: HTTP 503: two"}}},
        {"module versions of odd shapes",
         cmd::LoadModuleVersions{"d1", "search"},
         {{"GET", "/auth/deployments/d1/modules/versions",
           Reply::json(200, R"({"current_version":1,"is_latest":"yes"})")},
          {"GET", "/auth/modules/versions", Reply::json(200, R"({"versions":"2.0"})")}},
         {{"GET", "/auth/deployments/d1/modules/versions?module=search"},
          {"GET", "/auth/modules/versions?module=search"}},
         {ev::ModuleVersionsLoaded{false, "d1", "search", "", {}}},
         {}},
        {"keys",
         cmd::LoadKeys{"d1"},
         {{"GET", "/auth/deployments/d1/keys", Reply::json(200, R"([{"id":"k1"}])")}},
         {{"GET", "/auth/deployments/d1/keys"}},
         {ev::KeysLoaded{Json::array({{{"id", "k1"}}}), "d1"}},
         {}},
        {"create key",
         cmd::CreateKey{"d1", "ci", "for CI", true},
         {{"POST", "/auth/deployments/d1/keys",
           Reply::json(200, R"({"id":"k9","key":"sk-secret-9"})")}},
         {{"POST", "/auth/deployments/d1/keys",
           Json{{"description", "for CI"}, {"is_admin", true}, {"label", "ci"}}}},
         {ev::KeyCreated{"d1", "ci", "sk-secret-9", "k9"}, ev::KeysChanged{"d1"},
          ev::FormAccepted{ev::EntryForm::Key, "d1"}},
         {info("Key 'ci' created")}},
        {"create key without a key in the reply",
         cmd::CreateKey{"d1", "ci", "", false},
         {},
         {{"POST", "/auth/deployments/d1/keys",
           Json{{"description", ""}, {"is_admin", false}, {"label", "ci"}}}},
         {ev::KeyCreated{"d1", "ci", ""}, ev::KeysChanged{"d1"},
          ev::FormAccepted{ev::EntryForm::Key, "d1"}},
         {info("Key 'ci' created")}},
        {"revoke key",
         cmd::RevokeKey{"d1", "k/1", "ci"},
         {},
         {{"DELETE", "/auth/deployments/d1/keys/k%2F1"}},
         {ev::KeyRevoked{"d1", "k/1", "ci"}, ev::KeysChanged{"d1"}},
         {info("Key 'ci' revoked")}},
        {"metrics",
         cmd::LoadDeploymentMetrics{"d1"},
         {{"GET", "/auth/deployments/d1/metrics", Reply::json(200, R"({"cpu":1})")}},
         {{"GET", "/auth/deployments/d1/metrics"}},
         {ev::DeploymentMetricsLoaded{Json{{"cpu", 1}}, "d1"}},
         {}},
        {"usage",
         cmd::LoadDeploymentUsage{"d1"},
         {},
         {{"GET", "/auth/deployments/d1/usage"}},
         {ev::DeploymentUsageLoaded{Json::object(), "d1"}},
         {}},
        {"inactivity",
         cmd::LoadInactivity{"d1"},
         {{"GET", "/auth/deployments/d1/inactivity", Reply::json(204, "")}},
         {{"GET", "/auth/deployments/d1/inactivity"}},
         {ev::InactivityLoaded{Json(), "d1"}},
         {}},
        {"backups",
         cmd::LoadBackups{"d1"},
         {},
         {{"GET", "/auth/deployments/d1/backups"}},
         {ev::BackupsLoaded{Json::object(), "d1"}},
         {}},
        {"create backup",
         cmd::CreateBackup{"d1", "manual", "before upgrade"},
         {{"POST", "/auth/deployments/d1/backup", Reply::json(200, R"({"backup_id":"b-1"})")}},
         {{"POST", "/auth/deployments/d1/backup",
           Json{{"description", "before upgrade"}, {"type", "manual"}}}},
         {ev::BackupQueued{"d1", "b-1"}, ev::BackupsChanged{"d1"}},
         {info("Backup queued: b-1")}},
        {"delete backup names the deployment it was given",
         cmd::DeleteBackup{"d1", "b 1"},
         {},
         {{"DELETE", "/auth/backups/b%201"}},
         {ev::BackupDeleted{"d1", "b 1"}, ev::BackupsChanged{"d1"}},
         {info("Backup b 1 deleted")}},
        {"restore",
         cmd::RestoreBackup{"d1", "acme", "b-1"},
         {{"POST", "/auth/deployments/d1/restore", Reply::json(200, R"({"task_id":"t-4"})")}},
         {{"POST", "/auth/deployments/d1/restore", Json{{"backup_id", "b-1"}}}},
         {ev::DeploymentTaskQueued{"restore", "t-4"}, ev::DeploymentsChanged{}},
         {info("Restore queued for acme from b-1: t-4")}},
        {"scale",
         cmd::ScaleDeployment{"d1", "acme", 3},
         {},
         {{"POST", "/auth/deployments/d1/scale", Json{{"node_count", 3}}}},
         {ev::DeploymentTaskQueued{"scale", "nodes=3"}, ev::DeploymentsChanged{},
          ev::NodesChanged{"d1"}, ev::FormAccepted{ev::EntryForm::Cluster, "d1"}},
         {info("Scale acme → 3 nodes")}},
        {"scale sends a negative count as it is",
         cmd::ScaleDeployment{"d1", "acme", -2},
         {},
         {{"POST", "/auth/deployments/d1/scale", Json{{"node_count", -2}}}},
         {ev::DeploymentTaskQueued{"scale", "nodes=-2"}, ev::DeploymentsChanged{},
          ev::NodesChanged{"d1"}, ev::FormAccepted{ev::EntryForm::Cluster, "d1"}},
         {info("Scale acme → -2 nodes")}},
        {"autoscaling",
         cmd::SetAutoscaling{"d1", "acme", 1, 5},
         {},
         {{"PUT", "/auth/deployments/d1/autoscaling", Json{{"max_nodes", 5}, {"min_nodes", 1}}}},
         {ev::DeploymentTaskQueued{"autoscaling", "min=1, max=5"},
          ev::FormAccepted{ev::EntryForm::Cluster, "d1"}},
         {info("Autoscaling acme: min=1 max=5")}},
        {"nodes",
         cmd::LoadNodes{"d1"},
         {},
         {{"GET", "/auth/deployments/d1/nodes"}},
         {ev::NodesLoaded{Json::object(), "d1"}},
         {}},
        {"apply node config",
         cmd::ApplyNodeConfig{"d1", "10.0.0.1", "c-1"},
         {},
         {{"POST", "/auth/deployments/d1/nodes/configure",
           Json{{"configuration_id", "c-1"}, {"node_ip", "10.0.0.1"}}}},
         {ev::DeploymentTaskQueued{"apply_node_config", "10.0.0.1 → c-1"}, ev::NodesChanged{"d1"},
          ev::FormAccepted{ev::EntryForm::Cluster, "d1"}},
         {info("Applied config c-1 to 10.0.0.1")}},
        {"node configs",
         cmd::LoadNodeConfigs{},
         {{"GET", "/auth/node-configurations", Reply::json(200, "[1]")}},
         {{"GET", "/auth/node-configurations"}},
         {ev::NodeConfigsLoaded{Json::array({1})}},
         {}},
        {"create node config",
         cmd::CreateNodeConfig{config},
         {{"POST", "/auth/node-configurations", Reply::json(200, R"({"id":"nc-1"})")}},
         {{"POST", "/auth/node-configurations", config}},
         {ev::NodeConfigsChanged{}},
         {info("Node config created: nc-1")}},
        {"delete node config",
         cmd::DeleteNodeConfig{"nc-1", "big"},
         {},
         {{"DELETE", "/auth/node-configurations/nc-1"}},
         {ev::NodeConfigsChanged{}},
         {info("Node config 'big' deleted")}},
        {"managed disks",
         cmd::LoadManagedDisks{"d1"},
         {},
         {{"GET", "/auth/deployments/d1/managed-disks"}},
         {ev::ManagedDisksLoaded{Json::object(), "d1"}},
         {}},
        {"delete managed disk",
         cmd::DeleteManagedDisk{"d1", "disk-1"},
         {},
         {{"DELETE", "/auth/managed-disks/disk-1"}},
         {ev::ManagedDisksChanged{"d1"}},
         {info("Managed disk disk-1 deleted")}},
    };

    // A fresh fixture per row keeps routes, recorded requests, events and logs from carrying over
    // between rows. SCOPED_TRACE labels any failure with the row's name.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ordyn_testing::WorkerFixture w;
        for (const auto& r : c.routes)
            w.velk.on(r.method, r.path, r.reply);

        w.run(c.command);

        std::vector<std::string> expected_targets;
        // Builds the same "METHOD target" strings that targets() makes, so that one comparison
        // shows the whole request order.
        for (const auto& s : c.sent)
            expected_targets.push_back(s.method + " " + s.target);
        EXPECT_EQ(targets(w), expected_targets);
        const auto requests = w.velk.requests();
        // The loop stops at the shorter list because a count mismatch has already failed above.
        // Parsing with exceptions turned off makes a body that is not JSON come back as a
        // discarded value, which no expected Json equals.
        for (std::size_t i = 0; i < c.sent.size() && i < requests.size(); ++i) {
            if (c.sent[i].body) {
                EXPECT_EQ(Json::parse(requests[i].body, nullptr, false), *c.sent[i].body);
            }
        }
        const auto events = w.events();
        // Comparing the event names first gives a readable diff of which events differ, before the
        // full comparison of their fields.
        EXPECT_EQ(event_names(events), event_names(c.events));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(log_lines(w), c.logs);
    }
}

// Each arm in this table, when its one request gets HTTP 500, makes no further request, writes
// exactly one Error log line and emits exactly one Failure event.
TEST(WorkerDeployments, AFailedRequestIsOneErrorLogAndOneFailure) {
    // One failing arm: the command, the route that will answer 500, the expected log and failure
    // prefixes, and, for arms sent from a form, that form and its deployment.
    struct FailCase {
        Command command;
        std::string method;
        std::string path;
        std::string log;      // before ": HTTP 500: boom"
        std::string failure;  // before ": HTTP 500: boom"
        // The form that sent it, which keeps its entry and says the refusal.
        std::optional<ev::EntryForm> form = {};
        // A deployment window's form: the deployment its entry was for.
        std::string deployment_id = {};
    };
    // Five rows name a form: CreateDeployment, CreateKey, ScaleDeployment, SetAutoscaling and
    // ApplyNodeConfig. The log and failure texts differ per arm, for example "Scale acme" in the
    // log but "Scale to 3 nodes failed" in the failure.
    const FailCase table[] = {
        {cmd::CreateDeployment{Json{{"task_type", "deploy"}}}, "POST", "/auth/tasks",
         "Create deployment", "Deploy failed", ev::EntryForm::Deployment},
        {cmd::RestartDeployment{"d1", "acme"}, "POST", "/auth/tasks", "Restart acme",
         "Restart failed"},
        {cmd::DeleteDeployment{"d1", "acme"}, "POST", "/auth/tasks", "Delete acme",
         "Delete failed"},
        {cmd::UpgradeModule{"d1", "search", "2.0"}, "POST", "/auth/deployments/d1/modules",
         "Upgrade search", "Upgrade failed"},
        {cmd::LoadKeys{"d1"}, "GET", "/auth/deployments/d1/keys", "List keys", "List keys failed"},
        {cmd::CreateKey{"d1", "ci", "", false}, "POST", "/auth/deployments/d1/keys", "Create key",
         "Create key 'ci' failed", ev::EntryForm::Key, "d1"},
        {cmd::RevokeKey{"d1", "k1", "ci"}, "DELETE", "/auth/deployments/d1/keys/k1", "Revoke key",
         "Revoke key failed"},
        {cmd::LoadDeploymentMetrics{"d1"}, "GET", "/auth/deployments/d1/metrics", "Metrics",
         "Metrics failed"},
        {cmd::LoadDeploymentUsage{"d1"}, "GET", "/auth/deployments/d1/usage", "Usage",
         "Usage failed"},
        {cmd::LoadInactivity{"d1"}, "GET", "/auth/deployments/d1/inactivity", "Inactivity",
         "Inactivity failed"},
        {cmd::LoadBackups{"d1"}, "GET", "/auth/deployments/d1/backups", "Backups",
         "Backups failed"},
        {cmd::CreateBackup{"d1", "manual", ""}, "POST", "/auth/deployments/d1/backup",
         "Create backup", "Create backup failed"},
        {cmd::DeleteBackup{"d1", "b1"}, "DELETE", "/auth/backups/b1", "Delete backup",
         "Delete backup failed"},
        {cmd::RestoreBackup{"d1", "acme", "b1"}, "POST", "/auth/deployments/d1/restore",
         "Restore acme", "Restore failed"},
        {cmd::ScaleDeployment{"d1", "acme", 3}, "POST", "/auth/deployments/d1/scale", "Scale acme",
         "Scale to 3 nodes failed", ev::EntryForm::Cluster, "d1"},
        {cmd::SetAutoscaling{"d1", "acme", 1, 5}, "PUT", "/auth/deployments/d1/autoscaling",
         "Autoscaling acme", "Autoscaling failed", ev::EntryForm::Cluster, "d1"},
        {cmd::LoadNodes{"d1"}, "GET", "/auth/deployments/d1/nodes", "Nodes", "Nodes failed"},
        {cmd::ApplyNodeConfig{"d1", "10.0.0.1", "c1"}, "POST",
         "/auth/deployments/d1/nodes/configure", "Apply node config",
         "Apply config to 10.0.0.1 failed", ev::EntryForm::Cluster, "d1"},
        {cmd::LoadNodeConfigs{}, "GET", "/auth/node-configurations", "Node configs",
         "Node configs failed"},
        {cmd::CreateNodeConfig{Json::object()}, "POST", "/auth/node-configurations",
         "Create node config", "Create node config failed"},
        {cmd::DeleteNodeConfig{"nc1", "big"}, "DELETE", "/auth/node-configurations/nc1",
         "Delete node config", "Delete node config failed"},
        {cmd::LoadManagedDisks{"d1"}, "GET", "/auth/deployments/d1/managed-disks", "Managed disks",
         "Managed disks failed"},
        {cmd::DeleteManagedDisk{"d1", "disk1"}, "DELETE", "/auth/managed-disks/disk1",
         "Delete managed disk", "Delete managed disk failed"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.log);
        ordyn_testing::WorkerFixture w;
        // Only this one route is registered. It answers 500 with the body "boom", which reappears
        // at the end of both expected texts as ": HTTP 500: boom".
        w.velk.on(c.method, c.path, Reply::json(500, "boom"));

        w.run(c.command);

        // A failure triggers no follow-up request such as a reload.
        EXPECT_EQ(targets(w), std::vector<std::string>{c.method + " " + c.path});
        EXPECT_EQ(log_lines(w),
                  (std::vector<LogLine>{{AppLogLevel::Error, c.log + ": HTTP 500: boom"}}));
        // Logged here already: the interface only shows it.
        ev::Failure failure{c.failure + ": HTTP 500: boom", true, c.form};
        // A failure from a form also carries the action and the reason separately, plus the
        // deployment id. That id stays empty for the Deployment form, whose row gives none.
        if (c.form) {
            failure.action = c.failure;
            failure.reason = "HTTP 500: boom";
            failure.deployment_id = c.deployment_id;
        }
        // The failure is the only event: no Changed or FormAccepted event follows it.
        EXPECT_EQ(w.events(), (std::vector<WorkerEvent>{failure}));
    }
}

}  // namespace
}  // namespace tool_worker
