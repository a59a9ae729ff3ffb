// The automation arms: schedules, triggers, webhooks, receivers, backend
// templates and lessons, each a named server tool behind
// POST /ordyn/tools/execute.

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sent_requests.hpp"

namespace {

using namespace ordyn_gui;
using ordyn_testing::RecordedRequest;
using ordyn_testing::Reply;
using ordyn_testing::WorkerFixture;
using sent_requests::Json;
using worker::Command;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// One server-tool call as the server saw it.
struct ToolCall {
    std::string tool;
    Json params;
    // Defaulted equality compares tool and params as JSON values, so the order of keys in params
    // never matters; operator<< lets gtest print a mismatch.
    bool operator==(const ToolCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ToolCall& c) {
    return os << c.tool << ' ' << c.params.dump();
}

// Every recorded request must be a POST to the tool endpoint. Each body is parsed, and Json::parse
// throws on text that is not JSON. A missing tool or params becomes "" or null. Calls come back in
// the order the server received them.
std::vector<ToolCall> tool_calls(const WorkerFixture& w) {
    std::vector<ToolCall> out;
    for (const auto& r : w.velk.requests()) {
        EXPECT_EQ(r.method + " " + r.path, "POST /ordyn/tools/execute");
        const Json body = Json::parse(r.body);
        out.push_back(ToolCall{body.value("tool", ""), body.value("params", Json())});
    }
    return out;
}

// Replies by tool name: a listed tool gets its reply, every other one
// answers with its own name as the list, so list events can be told apart.
void script_tools(WorkerFixture& w, std::map<std::string, Reply> replies) {
    // The lambda copies replies, so the map lives on after this function returns. A tool found in
    // the map gets its reply unchanged, status included.
    w.velk.server().on("POST", "/ordyn/tools/execute", [replies](const RecordedRequest& r) {
        const std::string tool = Json::parse(r.body).value("tool", "");
        if (auto it = replies.find(tool); it != replies.end()) return it->second;
        // The default reply is a 200 whose body equals from(tool), so each Loaded event shows
        // which tool filled it.
        return Reply::json(200, Json{{"from", tool}}.dump());
    });
}

Json from(const char* tool) {
    return Json{{"from", tool}};
}

// List calls are expected to send an empty object as params, not null.
const Json kEmpty = Json::object();

TEST(WorkerAutomation, AutomationArmsCallTheirToolsAndReportSuccess) {
    struct Case {
        const char* name;
        Command command;
        std::vector<ToolCall> calls;
        std::vector<worker::WorkerEvent> events;
    };
    // What the rows pin down. CreateSchedule drops an empty description but sends texts untrimmed.
    // RegisterWebhook omits a nullopt agent yet sends an empty one. LoadBackendTemplates drops a
    // blank category. ApplyBackendTemplate trims the prefix, omits it when empty, and omits
    // dry_run when false. LoadLessons keeps the agent id untrimmed. DismissLesson reloads only for
    // a non-empty agent. RegisterWebhookReceiver drops a blank header. Only create and register
    // notices carry an entry form.
    const Case cases[] = {
        {"LoadSchedules",
         cmd::LoadSchedules{},
         {{"list_schedules", kEmpty}},
         {ev::SchedulesLoaded{from("list_schedules")}}},
        {"CreateSchedule: empty description left out, timezone kept",
         cmd::CreateSchedule{"nightly", "0 2 * * *", "cleanup", "", "UTC"},
         {{"create_schedule",
           {{"cron_expression", "0 2 * * *"},
            {"function_label", "cleanup"},
            {"name", "nightly"},
            {"timezone", "UTC"}}},
          {"list_schedules", kEmpty}},
         {ev::Notice{"Schedule created: nightly", ev::EntryForm::Schedule},
          ev::SchedulesLoaded{from("list_schedules")}}},
        {"CreateSchedule: texts go out untrimmed",
         cmd::CreateSchedule{" n ", "* * * * *", "f", " d ", std::nullopt},
         {{"create_schedule",
           {{"cron_expression", "* * * * *"},
            {"description", " d "},
            {"function_label", "f"},
            {"name", " n "}}},
          {"list_schedules", kEmpty}},
         {ev::Notice{"Schedule created:  n ", ev::EntryForm::Schedule},
          ev::SchedulesLoaded{from("list_schedules")}}},
        {"UpdateSchedule",
         cmd::UpdateSchedule{"s1", false},
         {{"update_schedule", {{"enabled", false}, {"id", "s1"}}}, {"list_schedules", kEmpty}},
         {ev::SchedulesLoaded{from("list_schedules")}}},
        {"DeleteSchedule",
         cmd::DeleteSchedule{"s1"},
         {{"delete_schedule", {{"id", "s1"}}}, {"list_schedules", kEmpty}},
         {ev::SchedulesLoaded{from("list_schedules")}}},
        {"LoadTriggers",
         cmd::LoadTriggers{},
         {{"list_triggers", kEmpty}},
         {ev::TriggersLoaded{from("list_triggers")}}},
        {"CreateTrigger",
         cmd::CreateTrigger{"t", "orders", "insert", "a1", "New {{doc}}"},
         {{"create_trigger",
           {{"agent_id", "a1"},
            {"collection", "orders"},
            {"event_type", "insert"},
            {"name", "t"},
            {"prompt_template", "New {{doc}}"}}},
          {"list_triggers", kEmpty}},
         {ev::Notice{"Trigger created: t", ev::EntryForm::Trigger},
          ev::TriggersLoaded{from("list_triggers")}}},
        {"UpdateTrigger",
         cmd::UpdateTrigger{"t1", true},
         {{"update_trigger", {{"enabled", true}, {"id", "t1"}}}, {"list_triggers", kEmpty}},
         {ev::TriggersLoaded{from("list_triggers")}}},
        {"DeleteTrigger",
         cmd::DeleteTrigger{"t1"},
         {{"delete_trigger", {{"id", "t1"}}}, {"list_triggers", kEmpty}},
         {ev::TriggersLoaded{from("list_triggers")}}},
        {"LoadWebhooks",
         cmd::LoadWebhooks{},
         {{"list_webhooks", kEmpty}},
         {ev::WebhooksLoaded{from("list_webhooks")}}},
        {"RegisterWebhook without an agent",
         cmd::RegisterWebhook{"hook", "chat.done", "https://h.example", "s3cret", std::nullopt},
         {{"register_webhook",
           {{"event_type", "chat.done"},
            {"name", "hook"},
            {"secret", "s3cret"},
            {"url", "https://h.example"}}},
          {"list_webhooks", kEmpty}},
         {ev::Notice{"Webhook registered: hook", ev::EntryForm::Webhook},
          ev::WebhooksLoaded{from("list_webhooks")}}},
        {"RegisterWebhook with an empty agent sends it",
         cmd::RegisterWebhook{"hook", "e", "u", "s", ""},
         {{"register_webhook",
           {{"agent_id", ""},
            {"event_type", "e"},
            {"name", "hook"},
            {"secret", "s"},
            {"url", "u"}}},
          {"list_webhooks", kEmpty}},
         {ev::Notice{"Webhook registered: hook", ev::EntryForm::Webhook},
          ev::WebhooksLoaded{from("list_webhooks")}}},
        {"UpdateWebhook",
         cmd::UpdateWebhook{"w1", false},
         {{"update_webhook", {{"enabled", false}, {"id", "w1"}}}, {"list_webhooks", kEmpty}},
         {ev::WebhooksLoaded{from("list_webhooks")}}},
        {"DeleteWebhook",
         cmd::DeleteWebhook{"w1"},
         {{"delete_webhook", {{"id", "w1"}}}, {"list_webhooks", kEmpty}},
         {ev::WebhooksLoaded{from("list_webhooks")}}},
        {"TestWebhook: the list reloaded for its delivery counts",
         cmd::TestWebhook{"w1"},
         {{"test_webhook", {{"id", "w1"}}}, {"list_webhooks", kEmpty}},
         {ev::Notice{"Test fired \xE2\x80\x94 status 0"},
          ev::WebhooksLoaded{from("list_webhooks")}}},
        {"LoadBackendTemplates without a category",
         cmd::LoadBackendTemplates{std::nullopt},
         {{"app_template", {{"op", "list"}}}},
         {ev::BackendTemplatesLoaded{from("app_template")}}},
        {"LoadBackendTemplates with a blank category",
         cmd::LoadBackendTemplates{"  "},
         {{"app_template", {{"op", "list"}}}},
         {ev::BackendTemplatesLoaded{from("app_template")}}},
        {"LoadBackendTemplates with a category",
         cmd::LoadBackendTemplates{"auth"},
         {{"app_template", {{"category", "auth"}, {"op", "list"}}}},
         {ev::BackendTemplatesLoaded{from("app_template")}}},
        {"LoadBackendTemplate",
         cmd::LoadBackendTemplate{"crm"},
         {{"app_template", {{"name", "crm"}, {"op", "get"}}}},
         {ev::BackendTemplateLoaded{from("app_template")}}},
        {"ApplyBackendTemplate: dry run with a padded prefix",
         cmd::ApplyBackendTemplate{"crm", "  acme_ ", true},
         {{"app_template",
           {{"dry_run", true},
            {"name", "crm"},
            {"op", "apply"},
            {"variables", {{"prefix", "acme_"}}}}}},
         {ev::BackendTemplateLoaded{from("app_template")}, ev::Notice{"crm preview"}}},
        {"ApplyBackendTemplate: empty prefix, no dry run",
         cmd::ApplyBackendTemplate{"crm", "", false},
         {{"app_template", {{"name", "crm"}, {"op", "apply"}}}},
         {ev::BackendTemplateLoaded{from("app_template")}, ev::Notice{"crm applied"}}},
        {"LoadLessons keeps a leading space of the agent id",
         cmd::LoadLessons{" a1", true},
         {{"agent_lesson_list", {{"agent_id", " a1"}, {"include_dismissed", true}}}},
         {ev::LessonsLoaded{from("agent_lesson_list")}}},
        {"DismissLesson reloads the agent's lessons",
         cmd::DismissLesson{"ev1", "a1", 3, false},
         {{"agent_lesson_dismiss", {{"case_index", 3}, {"eval_id", "ev1"}}},
          {"agent_lesson_list", {{"agent_id", "a1"}, {"include_dismissed", false}}}},
         {ev::Notice{"No-op: already retired (ev1#3)"},
          ev::LessonsLoaded{from("agent_lesson_list")}}},
        {"DismissLesson without an agent does not reload",
         cmd::DismissLesson{"ev1", "", 0, true},
         {{"agent_lesson_dismiss", {{"case_index", 0}, {"eval_id", "ev1"}}}},
         {ev::Notice{"No-op: already retired (ev1#0)"}}},
        {"LoadWebhookReceivers",
         cmd::LoadWebhookReceivers{},
         {{"list_webhook_receivers", kEmpty}},
         {ev::WebhookReceiversLoaded{from("list_webhook_receivers")}}},
        {"RegisterWebhookReceiver with a blank header leaves it out",
         cmd::RegisterWebhookReceiver{"in", "ingest", "k", " "},
         {{"register_webhook_receiver",
           {{"function_label", "ingest"}, {"name", "in"}, {"secret", "k"}}},
          {"list_webhook_receivers", kEmpty}},
         {ev::Notice{"Webhook receiver registered: in", ev::EntryForm::Receiver},
          ev::WebhookReceiversLoaded{from("list_webhook_receivers")}}},
        {"RegisterWebhookReceiver with a header",
         cmd::RegisterWebhookReceiver{"in", "ingest", "k", "X-Sig"},
         {{"register_webhook_receiver",
           {{"function_label", "ingest"},
            {"name", "in"},
            {"secret", "k"},
            {"signature_header", "X-Sig"}}},
          {"list_webhook_receivers", kEmpty}},
         {ev::Notice{"Webhook receiver registered: in", ev::EntryForm::Receiver},
          ev::WebhookReceiversLoaded{from("list_webhook_receivers")}}},
        {"DeleteWebhookReceiver",
         cmd::DeleteWebhookReceiver{"r1"},
         {{"delete_webhook_receiver", {{"id", "r1"}}}, {"list_webhook_receivers", kEmpty}},
         {ev::WebhookReceiversLoaded{from("list_webhook_receivers")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        // These three tools reply with {}. From that, the expectations show status 0 for
        // test_webhook and the already retired notice for a dismissal.
        script_tools(w, {{"create_schedule", Reply::json(200, "{}")},
                         {"test_webhook", Reply::json(200, "{}")},
                         {"agent_lesson_dismiss", Reply::json(200, "{}")}});
        // Set beforehand, so the check at the end of the loop shows that no successful arm clears
        // it.
        w.state()->panel_loading = true;
        w.run(c.command);
        // Calls must match in tool, params and order, including each reload that follows a change.
        EXPECT_EQ(tool_calls(w), c.calls);
        EXPECT_EQ(w.events(), c.events);
        EXPECT_TRUE(w.logs().empty());
        EXPECT_TRUE(w.state()->panel_loading);  // the interface clears it on the event
    }
}

TEST(WorkerAutomation, AutomationArmFailuresAreReportedAsEachFamilyDoes) {
    // failing_tool is the only tool scripted to return 500; every other call, reloads included,
    // gets the default 200. Rows list the expected leveled log lines, Failure texts and event
    // names, and loading_after gives panel_loading after the arm runs.
    struct Case {
        const char* name;
        Command command;
        const char* failing_tool;
        std::vector<std::string> logs;
        std::vector<std::string> failures;
        std::vector<std::string> events;  // every event, failures included
        bool loading_after;               // the loading flag was set before
    };
    const std::string kErr = R"(HTTP 500: {"error":"boom"})";
    // t("Schedules") is Schedules: HTTP 500: {"error":"boom"}, a Failure text; e adds the "E: "
    // prefix that leveled_logs gives error entries.
    auto t = [&](const char* label) { return std::string(label) + ": " + kErr; };
    auto e = [&](const char* label) { return "E: " + t(label); };
    // Families differ. List loads log, clear loading and, except LoadSchedules, emit nothing.
    // Schedule changes and create or register arms log, emit a Failure and reload. Trigger,
    // webhook and receiver update or delete stay silent apart from the reload. Template and lesson
    // arms only log, and DismissLesson still reloads. TestWebhook logs under "Test webhook" but
    // its Failure says "Test webhook failed". LoadBackendTemplate and ApplyBackendTemplate, unlike
    // LoadBackendTemplates, leave loading set.
    const Case cases[] = {
        {"LoadSchedules",
         cmd::LoadSchedules{},
         "list_schedules",
         {e("Schedules")},
         {t("Schedules")},
         {"Failure"},
         false},
        {"CreateSchedule",
         cmd::CreateSchedule{"n", "c", "f", std::nullopt, std::nullopt},
         "create_schedule",
         {e("Create schedule")},
         {t("Create schedule")},
         {"Failure", "SchedulesLoaded"},
         true},
        {"UpdateSchedule",
         cmd::UpdateSchedule{"s1", true},
         "update_schedule",
         {e("Update schedule")},
         {t("Update schedule")},
         {"Failure", "SchedulesLoaded"},
         true},
        {"DeleteSchedule",
         cmd::DeleteSchedule{"s1"},
         "delete_schedule",
         {e("Delete schedule")},
         {t("Delete schedule")},
         {"Failure", "SchedulesLoaded"},
         true},
        {"LoadTriggers", cmd::LoadTriggers{}, "list_triggers", {e("Triggers")}, {}, {}, false},
        {"CreateTrigger",
         cmd::CreateTrigger{"n", "c", "e", "a", "p"},
         "create_trigger",
         {e("Create trigger")},
         {t("Create trigger")},
         {"Failure", "TriggersLoaded"},
         true},
        {"UpdateTrigger is silent",
         cmd::UpdateTrigger{"t1", false},
         "update_trigger",
         {},
         {},
         {"TriggersLoaded"},
         true},
        {"DeleteTrigger is silent",
         cmd::DeleteTrigger{"t1"},
         "delete_trigger",
         {},
         {},
         {"TriggersLoaded"},
         true},
        {"LoadWebhooks", cmd::LoadWebhooks{}, "list_webhooks", {e("Webhooks")}, {}, {}, false},
        {"RegisterWebhook",
         cmd::RegisterWebhook{"n", "e", "u", "s3cret", std::nullopt},
         "register_webhook",
         {e("Register webhook")},
         {t("Register webhook")},
         {"Failure", "WebhooksLoaded"},
         true},
        {"UpdateWebhook is silent",
         cmd::UpdateWebhook{"w1", true},
         "update_webhook",
         {},
         {},
         {"WebhooksLoaded"},
         true},
        {"DeleteWebhook is silent",
         cmd::DeleteWebhook{"w1"},
         "delete_webhook",
         {},
         {},
         {"WebhooksLoaded"},
         true},
        {"TestWebhook",
         cmd::TestWebhook{"w1"},
         "test_webhook",
         {e("Test webhook")},
         {t("Test webhook failed")},
         {"Failure", "WebhooksLoaded"},
         true},
        {"LoadBackendTemplates",
         cmd::LoadBackendTemplates{std::nullopt},
         "app_template",
         {e("Backend templates")},
         {},
         {},
         false},
        {"LoadBackendTemplate",
         cmd::LoadBackendTemplate{"crm"},
         "app_template",
         {e("Backend template")},
         {},
         {},
         true},
        {"ApplyBackendTemplate",
         cmd::ApplyBackendTemplate{"crm", "p", false},
         "app_template",
         {e("Apply template")},
         {},
         {},
         true},
        {"LoadLessons",
         cmd::LoadLessons{"a1", false},
         "agent_lesson_list",
         {e("Agent lessons")},
         {},
         {},
         false},
        {"DismissLesson still reloads",
         cmd::DismissLesson{"ev1", "a1", 2, false},
         "agent_lesson_dismiss",
         {e("Dismiss lesson")},
         {},
         {"LessonsLoaded"},
         true},
        {"LoadWebhookReceivers",
         cmd::LoadWebhookReceivers{},
         "list_webhook_receivers",
         {e("Webhook receivers")},
         {},
         {},
         false},
        {"RegisterWebhookReceiver",
         cmd::RegisterWebhookReceiver{"n", "f", "k", std::nullopt},
         "register_webhook_receiver",
         {e("Register webhook receiver")},
         {t("Register webhook receiver")},
         {"Failure", "WebhookReceiversLoaded"},
         true},
        {"DeleteWebhookReceiver is silent",
         cmd::DeleteWebhookReceiver{"r1"},
         "delete_webhook_receiver",
         {},
         {},
         {"WebhookReceiversLoaded"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        script_tools(w, {{c.failing_tool, Reply::json(500, R"({"error":"boom"})")}});
        w.state()->panel_loading = true;
        w.run(c.command);
        EXPECT_EQ(sent_requests::leveled_logs(w), c.logs);
        const auto events = w.events();
        EXPECT_EQ(sent_requests::event_names(events), c.events);
        std::vector<std::string> failures;
        // Only Failure events give texts here; the other events are checked by name above.
        for (const auto& ev : events) {
            if (const auto* f = get_if<ev::Failure>(&ev)) failures.push_back(f->text);
        }
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(w.state()->panel_loading, c.loading_after);
    }
}

// UpdateTrigger's own call gets the default 200 but its reload returns 502. The failed reload
// emits nothing, logs nothing, and leaves the previous triggers in the state.
TEST(WorkerAutomation, AFailedReloadKeepsThePreviousListAndReportsNothing) {
    WorkerFixture w;
    script_tools(w, {{"list_triggers", Reply::json(502, "bad gateway")}});
    w.state()->triggers = Json::array({"kept"});
    w.run(cmd::UpdateTrigger{"t1", true});
    EXPECT_TRUE(w.events().empty());
    EXPECT_TRUE(w.logs().empty());
    EXPECT_EQ(w.state()->triggers, Json::array({"kept"}));
}

TEST(WorkerAutomation, TestWebhookNotifiesTheReplyStatusWhenItIsANonNegativeInteger) {
    struct Case {
        const char* reply;
        int status;
    };
    // Only a JSON object whose status is a non-negative integer passes that number on, for example
    // 204 or 0. A negative, fractional or quoted status, a missing one, or a reply that is not an
    // object all read as 0.
    const Case cases[] = {
        {R"({"status":204})", 204}, {R"({"status":299})", 299},
        {R"({"status":0})", 0},     {R"({"ok":true})", 0},
        {R"({"status":-1})", 0},    {R"({"status":2.5})", 0},
        {R"({"status":"200"})", 0}, {R"([204])", 0},
        {R"("status 204")", 0},     {"null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        WorkerFixture w;
        script_tools(w, {{"test_webhook", Reply::json(200, c.reply)}});
        w.run(cmd::TestWebhook{"w1"});
        const auto events = w.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), worker::WorkerEvent{ev::Notice{"Test fired \xE2\x80\x94 status " +
                                                                 std::to_string(c.status)}});
    }
}

// The webhook's own answer to the test delivery decides how it is told: a
// failed delivery is an error, never a green notice.
TEST(WorkerAutomation, ATestDeliveryTheWebhookRefusedIsAFailure) {
    // The earlier test keeps 204, 299 and 0 as notices; here 500, 404, 301 and 199 must each turn
    // the notice into a Failure with the same status.
    for (const int status : {500, 404, 301, 199}) {
        SCOPED_TRACE(status);
        WorkerFixture w;
        // Doubled braces are fmt's escapes for literal braces, so the body reads {"status":500}
        // and so on.
        script_tools(
            w, {{"test_webhook", Reply::json(200, fmt::format(R"({{"status":{}}})", status))}});
        w.run(cmd::TestWebhook{"w1"});
        const auto events = w.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), worker::WorkerEvent{ev::Failure{fmt::format(
                                      "Test delivery failed \xE2\x80\x94 status {}", status)}});
    }
    // The request itself refused: told too, not only logged.
    WorkerFixture w;
    script_tools(w, {{"test_webhook", Reply::json(500, R"({"error":"boom"})")}});
    w.run(cmd::TestWebhook{"w1"});
    const auto events = w.events();
    ASSERT_FALSE(events.empty());
    const auto* failure = get_if<ev::Failure>(&events.front());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, R"(Test webhook failed: HTTP 500: {"error":"boom"})");
    // logged marks that the worker already wrote the log entry, so the interface does not log it
    // again.
    EXPECT_TRUE(failure->logged);
}

// Both registrations fail with 400, so each arm logs one failure; neither log line may contain the
// secret passed in its command, and "secret-" is common to both.
TEST(WorkerAutomation, SecretsNeverReachTheLog) {
    WorkerFixture w;
    script_tools(w, {{"register_webhook", Reply::json(400, R"({"error":"bad url"})")},
                     {"register_webhook_receiver", Reply::json(400, R"({"error":"bad name"})")}});
    w.run(cmd::RegisterWebhook{"hook", "e", "u", "hook-secret-1", std::nullopt});
    w.run(cmd::RegisterWebhookReceiver{"in", "f", "receiver-secret-2", std::nullopt});
    const auto logs = w.logs();
    // One log line for each failed registration, so the loop below really checks both arms.
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& line : logs) {
        EXPECT_EQ(line.find("secret-"), std::string::npos) << line;
    }
}

}  // namespace
