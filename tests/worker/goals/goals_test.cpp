// The goal, task and goal-template arms: what each one asks of the velk
// server, and what it reports when that works and when it fails.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sent_requests.hpp"
#include "worker/goal_template.hpp"

namespace {

using namespace ordyn_gui;
using ordyn_testing::Reply;
using ordyn_testing::WorkerFixture;
using sent_requests::Json;
using sent_requests::Sent;
using worker::Command;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// Runs each goal, task and goal-template command through a worker fixture whose fake velk server
// is scripted per test, then compares the recorded requests, the level-prefixed log lines, the
// emitted events and the shared state against tables. Every table row builds its own fixture, so
// replies, logs and events never carry from one row into the next. script_lists supplies the lists
// that each change's follow-up reload reads, and the k constants are both what the server answers
// and what the events must carry. The last test calls the template renderer directly, without the
// worker.
const Json kGoals = Json::parse(R"({"goals":[{"id":"g1"}]})");
const Json kTasks = Json::parse(R"({"tasks":[{"id":"t1"}]})");
const Json kTemplates = Json::parse(R"([{"id":"tp1","title":"Launch"}])");
const Json kGoal = Json::parse(R"({"id":"g 1","title":"Ship"})");

// Scripts 200 replies for the three list routes and for the detail of goal "g 1", whose route is
// written percent-encoded because that is how the worker sends the id.
void script_lists(WorkerFixture& w) {
    w.velk.on("GET", "/goals", Reply::json(200, kGoals.dump()));
    w.velk.on("GET", "/tasks", Reply::json(200, kTasks.dump()));
    w.velk.on("GET", "/goal-templates", Reply::json(200, kTemplates.dump()));
    w.velk.on("GET", "/goals/g%201", Reply::json(200, kGoal.dump()));
}

// A reload is a GET recorded with a null Json body; each change below expects one right after its
// own request.
const Sent kReloadGoals{"GET", "/goals", Json()};
const Sent kReloadTasks{"GET", "/tasks", Json()};
const Sent kReloadTemplates{"GET", "/goal-templates", Json()};

// A template whose tasks mix kinds: only the third, an object with a text description, is usable,
// so the rendered goal gets exactly one step, "Tell {{team}}" filled in. The bare string, the
// object without a description and the numeric description are all dropped, and {{date}} stays as
// written when no variable by that name is given.
const Json kTemplate = Json::parse(R"({
    "title": "Launch {{product}}",
    "description": "For {{team}} by {{date}}",
    "tasks": ["stray text", {"name": "no description"}, {"description": "Tell {{team}}"},
              {"description": 7}]
})");

TEST(WorkerGoals, GoalArmsSendTheirRequestsAndReportSuccess) {
    // One row per command, with the requests, the log lines (level letter, colon, message) and the
    // events each listed in the order they must occur.
    struct Case {
        const char* name;
        Command command;
        std::vector<Sent> requests;
        std::vector<std::string> logs;
        std::vector<worker::WorkerEvent> events;
    };
    // Ids are percent-encoded as one path segment, so "g 1" goes out as g%201 and "g/1" as g%2F1.
    // Json objects compare by key, so key order inside a body does not matter. UpdateGoal leaves
    // out a field given as nullopt but sends an empty string. CreateGoalWithSteps with no steps
    // omits the "steps" key, while its log still counts 0.
    const Case cases[] = {
        {"LoadGoals", cmd::LoadGoals{}, {kReloadGoals}, {}, {ev::GoalsLoaded{kGoals}}},
        {"LoadGoalDetail: the id is one path segment",
         cmd::LoadGoalDetail{"g 1"},
         {{"GET", "/goals/g%201", Json()}},
         {},
         {ev::GoalDetailLoaded{kGoal}}},
        {"CreateGoal",
         cmd::CreateGoal{"Ship", "v2 out"},
         {{"POST", "/goals", {{"description", "v2 out"}, {"title", "Ship"}}}, kReloadGoals},
         {"I: Created goal: Ship"},
         {ev::FormAccepted{ev::EntryForm::Goal}, ev::GoalsLoaded{kGoals}}},
        {"CreateGoalWithSteps without steps leaves them out",
         cmd::CreateGoalWithSteps{"Ship", "d", {}},
         {{"POST", "/goals", {{"description", "d"}, {"title", "Ship"}}}, kReloadGoals},
         {"I: Created goal with 0 steps: Ship"},
         {ev::FormAccepted{ev::EntryForm::Goal}, ev::GoalsLoaded{kGoals}}},
        {"CreateGoalWithSteps",
         cmd::CreateGoalWithSteps{"Ship", "d", {"build", "test"}},
         {{"POST",
           "/goals",
           {{"description", "d"}, {"steps", {"build", "test"}}, {"title", "Ship"}}},
          kReloadGoals},
         {"I: Created goal with 2 steps: Ship"},
         {ev::FormAccepted{ev::EntryForm::Goal}, ev::GoalsLoaded{kGoals}}},
        {"UpdateGoal with neither field sends an empty object",
         cmd::UpdateGoal{"g/1", std::nullopt, std::nullopt},
         {{"PUT", "/goals/g%2F1", Json::object()}, kReloadGoals},
         {"I: Goal updated"},
         {ev::FormAccepted{ev::EntryForm::GoalEdit}, ev::GoalsLoaded{kGoals}}},
        {"UpdateGoal with an empty title sends it",
         cmd::UpdateGoal{"g1", "", std::nullopt},
         {{"PUT", "/goals/g1", {{"title", ""}}}, kReloadGoals},
         {"I: Goal updated"},
         {ev::FormAccepted{ev::EntryForm::GoalEdit}, ev::GoalsLoaded{kGoals}}},
        {"UpdateGoal with both",
         cmd::UpdateGoal{"g1", "T", "D"},
         {{"PUT", "/goals/g1", {{"description", "D"}, {"title", "T"}}}, kReloadGoals},
         {"I: Goal updated"},
         {ev::FormAccepted{ev::EntryForm::GoalEdit}, ev::GoalsLoaded{kGoals}}},
        {"UpdateGoalPlan passes the tasks unchanged",
         cmd::UpdateGoalPlan{"g1", {Json{{"description", "a"}, {"n", 1}}, Json("b")}},
         {{"PUT", "/goals/g1/plan", {{"tasks", {{{"description", "a"}, {"n", 1}}, "b"}}}},
          kReloadGoals},
         {"I: Plan updated"},
         {ev::FormAccepted{ev::EntryForm::GoalPlan}, ev::GoalsLoaded{kGoals}}},
        {"DeleteGoal",
         cmd::DeleteGoal{"g 1"},
         {{"DELETE", "/goals/g%201", Json()}, kReloadGoals},
         {},
         {ev::GoalsLoaded{kGoals}}},
        {"ApproveGoal",
         cmd::ApproveGoal{"g1"},
         {{"PUT", "/goals/g1/approve", Json::object()}, kReloadGoals},
         {},
         {ev::GoalsLoaded{kGoals}}},
        {"RejectGoal",
         cmd::RejectGoal{"g1", "too vague"},
         {{"PUT", "/goals/g1/reject", {{"reason", "too vague"}}}, kReloadGoals},
         {"I: Goal rejected"},
         {ev::FormAccepted{ev::EntryForm::GoalReject}, ev::GoalsLoaded{kGoals}}},
        {"LoadTasks", cmd::LoadTasks{}, {kReloadTasks}, {}, {ev::TasksLoaded{kTasks}}},
        {"CreateTask passes the task unchanged",
         cmd::CreateTask{
             Json{{"action", "agent:a1"}, {"name", "n"}, {"trigger", "cron:* * * * *"}}},
         {{"POST",
           "/tasks",
           {{"action", "agent:a1"}, {"name", "n"}, {"trigger", "cron:* * * * *"}}},
          kReloadTasks},
         {},
         {ev::Notice{"Task created: n", ev::EntryForm::Task}, ev::TasksLoaded{kTasks}}},
        {"DeleteTask",
         cmd::DeleteTask{"t/1"},
         {{"DELETE", "/tasks/t%2F1", Json()}, kReloadTasks},
         {},
         {ev::TasksLoaded{kTasks}}},
        {"PauseTask",
         cmd::PauseTask{"t1"},
         {{"PUT", "/tasks/t1/pause", Json::object()}, kReloadTasks},
         {},
         {ev::TasksLoaded{kTasks}}},
        {"ResumeTask",
         cmd::ResumeTask{"t1"},
         {{"PUT", "/tasks/t1/resume", Json::object()}, kReloadTasks},
         {},
         {ev::TasksLoaded{kTasks}}},
        {"LoadGoalTemplates",
         cmd::LoadGoalTemplates{},
         {kReloadTemplates},
         {},
         {ev::GoalTemplatesLoaded{kTemplates}}},
        {"UseGoalTemplate renders title, description and the usable steps",
         cmd::UseGoalTemplate{kTemplate, {{"product", "Velk"}, {"team", "ops"}}},
         {{"POST",
           "/goals",
           {{"description", "For ops by {{date}}"},
            {"steps", {"Tell ops"}},
            {"title", "Launch Velk"}}},
          kReloadGoals},
         {"I: Goal created from template: Launch Velk"},
         {ev::FormAccepted{ev::EntryForm::TemplateGoal}, ev::GoalsLoaded{kGoals}}},
        {"UseGoalTemplate with a non-text title and no tasks",
         cmd::UseGoalTemplate{Json{{"title", 5}, {"tasks", "none"}}, {}},
         {{"POST", "/goals", {{"description", ""}, {"title", ""}}}, kReloadGoals},
         {"I: Goal created from template: "},
         {ev::FormAccepted{ev::EntryForm::TemplateGoal}, ev::GoalsLoaded{kGoals}}},
        {"DeleteGoalTemplate",
         cmd::DeleteGoalTemplate{"tp 1"},
         {{"DELETE", "/goal-templates/tp%201", Json()}, kReloadTemplates},
         {},
         {ev::GoalTemplatesLoaded{kTemplates}}},
    };
    // Each row runs in a fresh fixture, so nothing recorded by one row reaches the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        script_lists(w);
        w.state()->panel_loading = true;
        // Delete, approve, pause and resume log nothing and emit only the reloaded list.
        // CreateTask reports through a Notice tied to the Task form instead of a log line and
        // FormAccepted, and a template with a non-text title renders title and description as "".
        w.run(c.command);
        EXPECT_EQ(sent_requests::sent(w.velk), c.requests);
        EXPECT_EQ(sent_requests::leveled_logs(w), c.logs);
        EXPECT_EQ(w.events(), c.events);
    }
}

// No replies are scripted, yet every request ApproveGoal makes, the approval and its reload, must
// carry the bearer header.
TEST(WorkerGoals, GoalRequestsCarryTheBearerToken) {
    WorkerFixture w;
    w.run(cmd::ApproveGoal{"g1"});
    for (const auto& r : w.velk.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer test-token") << r.path;
    }
}

// Both a direct load and the reload after a deletion store the template list in the shared state;
// only the direct load also clears panel_loading.
TEST(WorkerGoals, GoalTemplatesAreKeptInTheStateAndEndTheLoading) {
    struct Case {
        const char* name;
        Command command;
        bool loading_after;
    };
    // The Manage window's load ends the loading state; the refresh after a
    // deletion leaves it to whatever list the window waits for.
    const Case cases[] = {
        {"load", cmd::LoadGoalTemplates{}, false},
        {"refresh after delete", cmd::DeleteGoalTemplate{"tp1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        script_lists(w);
        w.state()->panel_loading = true;
        w.run(c.command);
        auto s = w.state();
        EXPECT_EQ(s->goal_templates, kTemplates);
        EXPECT_EQ(s->panel_loading, c.loading_after);
    }
}

// Each row makes one request answer 500 while the rest of script_lists still answers 200, then
// checks logs, event names and the loading flag.
TEST(WorkerGoals, GoalArmFailuresAreLoggedOrDroppedAndTheListStillReloads) {
    struct Case {
        const char* name;
        Command command;
        const char* method;  // the request that fails
        const char* path;
        std::vector<std::string> logs;
        std::vector<std::string> events;
        bool loading_after;  // the loading flag was set before
    };
    // Error lines quote the raw body: e("Goals") gives "E: Goals: HTTP 500: {"error":"boom"}".
    const char* kErr = "HTTP 500: {\"error\":\"boom\"}";
    auto e = [&](const char* label) { return std::string("E: ") + label + ": " + kErr; };
    // Three patterns show. A failed list load logs and clears the loading flag, with no event. A
    // failed form change logs, emits Failure for its window and still reloads the list. A failed
    // delete, approve, pause or resume logs nothing and only reloads. LoadGoalDetail is the one
    // load failure that leaves the flag set.
    const Case cases[] = {
        {"LoadGoals", cmd::LoadGoals{}, "GET", "/goals", {e("Goals")}, {}, false},
        {"LoadTasks", cmd::LoadTasks{}, "GET", "/tasks", {e("Tasks")}, {}, false},
        {"LoadGoalTemplates",
         cmd::LoadGoalTemplates{},
         "GET",
         "/goal-templates",
         {e("Templates")},
         {},
         false},
        {"LoadGoalDetail",
         cmd::LoadGoalDetail{"g1"},
         "GET",
         "/goals/g1",
         {e("Goal detail")},
         {},
         true},
        {"CreateGoal",
         cmd::CreateGoal{"T", "D"},
         "POST",
         "/goals",
         {e("Create goal")},
         {"Failure", "GoalsLoaded"},
         true},
        {"CreateGoalWithSteps",
         cmd::CreateGoalWithSteps{"T", "D", {"s"}},
         "POST",
         "/goals",
         {e("Create goal")},
         {"Failure", "GoalsLoaded"},
         true},
        {"UpdateGoal",
         cmd::UpdateGoal{"g1", "T", std::nullopt},
         "PUT",
         "/goals/g1",
         {e("Update goal")},
         {"Failure", "GoalsLoaded"},
         true},
        {"UpdateGoalPlan",
         cmd::UpdateGoalPlan{"g1", {}},
         "PUT",
         "/goals/g1/plan",
         {e("Update plan")},
         {"Failure", "GoalsLoaded"},
         true},
        // Its window stays open and says why.
        {"UseGoalTemplate",
         cmd::UseGoalTemplate{kTemplate, {}},
         "POST",
         "/goals",
         {e("Use template")},
         {"Failure", "GoalsLoaded"},
         true},
        {"CreateTask",
         cmd::CreateTask{Json::object()},
         "POST",
         "/tasks",
         {e("Create task")},
         {"Failure", "TasksLoaded"},
         true},
        {"DeleteGoal is silent",
         cmd::DeleteGoal{"g1"},
         "DELETE",
         "/goals/g1",
         {},
         {"GoalsLoaded"},
         true},
        {"ApproveGoal is silent",
         cmd::ApproveGoal{"g1"},
         "PUT",
         "/goals/g1/approve",
         {},
         {"GoalsLoaded"},
         true},
        // Its window keeps the reason and says why.
        {"RejectGoal",
         cmd::RejectGoal{"g1", "r"},
         "PUT",
         "/goals/g1/reject",
         {e("Reject goal")},
         {"Failure", "GoalsLoaded"},
         true},
        {"DeleteTask is silent",
         cmd::DeleteTask{"t1"},
         "DELETE",
         "/tasks/t1",
         {},
         {"TasksLoaded"},
         true},
        {"PauseTask is silent",
         cmd::PauseTask{"t1"},
         "PUT",
         "/tasks/t1/pause",
         {},
         {"TasksLoaded"},
         true},
        {"ResumeTask is silent",
         cmd::ResumeTask{"t1"},
         "PUT",
         "/tasks/t1/resume",
         {},
         {"TasksLoaded"},
         true},
        {"DeleteGoalTemplate is silent",
         cmd::DeleteGoalTemplate{"tp1"},
         "DELETE",
         "/goal-templates/tp1",
         {},
         {"GoalTemplatesLoaded"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        script_lists(w);
        // Registered after script_lists, so for a list route this 500 takes the place of the 200
        // scripted there.
        w.velk.on(c.method, c.path, Reply::json(500, R"({"error":"boom"})"));
        w.state()->panel_loading = true;
        w.run(c.command);
        EXPECT_EQ(sent_requests::leveled_logs(w), c.logs);
        EXPECT_EQ(sent_requests::event_names(w.events()), c.events);
        EXPECT_EQ(w.state()->panel_loading, c.loading_after);
    }
}

// A list that answers 503 after a change emits no list event, logs nothing and leaves the previous
// list in state. The change itself still succeeds, as its info line shows.
TEST(WorkerGoals, AFailedRefreshLeavesThePreviousListInPlace) {
    struct Case {
        const char* name;
        Command command;
        const char* list_path;
        std::vector<std::string> logs;
    };
    const Case cases[] = {
        {"goals", cmd::CreateGoal{"T", "D"}, "/goals", {"I: Created goal: T"}},
        {"tasks", cmd::PauseTask{"t1"}, "/tasks", {}},
        {"templates", cmd::DeleteGoalTemplate{"tp1"}, "/goal-templates", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        w.velk.on("GET", c.list_path, Reply::json(503, "down"));
        // Seeded so that the templates row shows a failed reload keeps the old list rather than
        // clearing it; the other rows must simply leave it as set.
        w.state()->goal_templates = kTemplates;
        w.run(c.command);
        EXPECT_EQ(sent_requests::leveled_logs(w), c.logs);
        // Nothing but the form's answer.
        auto events = w.events();
        // FormAccepted is dropped because CreateGoal emits it for its own successful request; the
        // failed reload must add nothing, not even a Failure.
        std::erase_if(events, [](const worker::WorkerEvent& e) {
            return ordyn_velk::get_if<ev::FormAccepted>(&e) != nullptr;
        });
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(w.state()->goal_templates, kTemplates);
    }
}

// The GET /goals handler copies the log messages present when the reload arrives, showing that the
// change's entry is written before its list is requested.
TEST(WorkerGoals, AChangeIsLoggedBeforeItsListReloads) {
    WorkerFixture w;
    std::vector<std::string> logs_at_reload;
    w.velk.server().on("GET", "/goals", [&](const ordyn_testing::RecordedRequest&) {
        for (const auto& e : w.state()->logs)
            logs_at_reload.push_back(e.message);
        return Reply::json(200, kGoals.dump());
    });
    w.run(cmd::UpdateGoal{"g1", "T", std::nullopt});
    EXPECT_EQ(logs_at_reload, std::vector<std::string>{"Goal updated"});
}

TEST(WorkerGoals, GoalTemplateRendering) {
    using Vars = worker::TemplateVariables;
    struct Case {
        const char* name;
        const char* text;
        Vars vars;
        const char* expected;
    };
    // The two value rows trace the order in which variables are applied. With a = "{{a}}!", a's
    // single pass leaves "{{a}}!" standing. With a = "{{b}}" and then b = "y", a's pass writes
    // {{b}} and b's later pass turns it into "y".
    const Case cases[] = {
        {"every occurrence", "{{a}} and {{a}}", {{"a", "x"}}, "x and x"},
        {"unknown placeholder stays", "{{a}} {{b}}", {{"a", "x"}}, "x {{b}}"},
        {"no braces, no change", "a {a} {{ a }}", {{"a", "x"}}, "a {a} {{ a }}"},
        {"a value that holds its own placeholder is not expanded again",
         "{{a}}",
         {{"a", "{{a}}!"}},
         "{{a}}!"},
        {"a value may hold a later variable's placeholder",
         "{{a}}",
         {{"a", "{{b}}"}, {"b", "y"}},
         "y"},
        {"empty value", "[{{a}}]", {{"a", ""}}, "[]"},
        {"multi-byte text", "héllo {{n}} ✓", {{"n", "wörld"}}, "héllo wörld ✓"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(worker::render_template_description(c.text, c.vars), c.expected);
    }

    // Given only team, the title keeps {{product}}, the description keeps {{date}} and the steps
    // hold the one usable task; a non-object template yields a default-constructed RenderedGoal.
    const auto goal = worker::render_goal_template(kTemplate, {{"team", "ops"}});
    EXPECT_EQ(goal.title, "Launch {{product}}");
    EXPECT_EQ(goal.description, "For ops by {{date}}");
    EXPECT_EQ(goal.steps, std::vector<Json>{"Tell ops"});
    EXPECT_EQ(worker::render_goal_template(Json("not an object"), {}), worker::RenderedGoal{});
}

}  // namespace
