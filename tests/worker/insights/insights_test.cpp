// The insight arms: which server tool each command calls with which
// parameters, and what reaches the interface on success and on failure.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tool_worker.hpp"

namespace tool_worker {
namespace {

// Runs each insight command through a tool worker, scripting server tool replies by name, and
// checks the tool calls made, the events, the log lines and the shared state. Most arms are
// covered by one table whose rows each get a fresh worker with the loading flag raised. The eval
// notice text and the orchestration tree, which is written straight into state rather than sent as
// an event, have their own tests. kBoom is the 500 reply every failure row uses.
const Reply kBoom = Reply::json(500, "boom");

// A tool with no scripted reply answers an empty object, which is why rows without replies expect
// events carrying Json::object().
struct Case {
    const char* name;
    Command command;
    std::vector<std::pair<std::string, Reply>> replies;  // by tool
    std::vector<ToolCall> calls;
    std::vector<WorkerEvent> events;
    std::vector<LogLine> logs;
    bool loading_after = true;  // the tab's loading flag is set before the command
};

// Builds an Error-level line, the level of every failure log in these tables.
LogLine error(std::string text) {
    return {AppLogLevel::Error, std::move(text)};
}

// Ids go out as given, untrimmed, as " a1" in the sessions row shows. RunEval reloads only the
// runs of its dataset, by eval_id alone, although it is given the agent too.
TEST(WorkerInsights, EachArmCallsItsToolAndReportsAsTheTableSays) {
    // Kept as a Json array so the create_eval call can be compared against the exact cases it was
    // given.
    const Json cases = Json::array({{{"input", "hi"}}});
    const Json value = {{"tier", "gold"}};
    // LoadAuditLogFiltered sends only the filters it is given, as target_type, target_id and
    // action; with none it is the plain list_audit_log call. Each change calls its tool and then
    // reloads whatever the outcome, and a failed reload after a change is silent, with no event
    // and no log.
    const std::vector<Case> table = {
        {"audit log",
         cmd::LoadAuditLog{},
         {{"list_audit_log", Reply::json(200, "[1]")}},
         {tool("list_audit_log")},
         {ev::AuditLogLoaded{Json::array({1})}},
         {}},
        {"audit log fails",
         cmd::LoadAuditLog{},
         {{"list_audit_log", kBoom}},
         {tool("list_audit_log")},
         {},
         {error("Audit: HTTP 500: boom")},
         false},
        {"audit log without a filter is the plain request",
         cmd::LoadAuditLogFiltered{},
         {},
         {tool("list_audit_log")},
         {ev::AuditLogLoaded{Json::object()}},
         {}},
        {"audit log filtered",
         cmd::LoadAuditLogFiltered{std::nullopt, "t 1", "delete"},
         {},
         {tool("list_audit_log", {{"action", "delete"}, {"target_id", "t 1"}})},
         {ev::AuditLogLoaded{Json::object()}},
         {}},
        {"audit log filtered fails",
         cmd::LoadAuditLogFiltered{"agent", std::nullopt, std::nullopt},
         {{"list_audit_log", kBoom}},
         {tool("list_audit_log", {{"target_type", "agent"}})},
         {},
         {error("Audit: HTTP 500: boom")},
         false},
        {"evals",
         cmd::LoadEvals{},
         {{"list_evals", Reply::json(200, "[2]")}},
         {tool("list_evals")},
         {ev::EvalsLoaded{Json::array({2})}},
         {}},
        {"evals fail",
         cmd::LoadEvals{},
         {{"list_evals", kBoom}},
         {tool("list_evals")},
         {},
         {error("Evals: HTTP 500: boom")},
         false},
        {"create eval",
         cmd::CreateEval{"smoke", cases},
         {{"list_evals", Reply::json(200, "[3]")}},
         {tool("create_eval", {{"cases", cases}, {"name", "smoke"}}), tool("list_evals")},
         {ev::Notice{"Eval dataset created: smoke", ev::EntryForm::Eval},
          ev::EvalsLoaded{Json::array({3})}},
         {}},
        {"create eval refused: the form says why, the list reloads",
         cmd::CreateEval{"smoke", cases},
         {{"create_eval", Reply::json(400, "bad cases")}},
         {tool("create_eval", {{"cases", cases}, {"name", "smoke"}}), tool("list_evals")},
         {ev::Failure{"Create eval 'smoke' failed: HTTP 400: bad cases", true, ev::EntryForm::Eval,
                      "Create eval 'smoke' failed", "HTTP 400: bad cases"},
          ev::EvalsLoaded{Json::object()}},
         {error("Create eval: HTTP 400: bad cases")}},
        {"create eval with a failing reload",
         cmd::CreateEval{"smoke", cases},
         {{"list_evals", kBoom}},
         {tool("create_eval", {{"cases", cases}, {"name", "smoke"}}), tool("list_evals")},
         {ev::Notice{"Eval dataset created: smoke", ev::EntryForm::Eval}},
         {}},
        {"delete eval",
         cmd::DeleteEval{"e1"},
         {},
         {tool("delete_eval", {{"id", "e1"}}), tool("list_evals")},
         {ev::EvalsLoaded{Json::object()}},
         {}},
        {"delete eval of an unknown id is not reported",
         cmd::DeleteEval{"gone"},
         {{"delete_eval", Reply::json(404, "no such eval")}},
         {tool("delete_eval", {{"id", "gone"}}), tool("list_evals")},
         {ev::EvalsLoaded{Json::object()}},
         {}},
        {"delete eval with everything failing",
         cmd::DeleteEval{"e1"},
         {{"delete_eval", kBoom}, {"list_evals", kBoom}},
         {tool("delete_eval", {{"id", "e1"}}), tool("list_evals")},
         {},
         {}},
        {"run eval reloads the dataset's runs only",
         cmd::RunEval{"e1", "a1"},
         {{"run_eval", Reply::json(200, R"({"pass_rate":0.5})")},
          {"list_eval_runs", Reply::json(200, "[4]")}},
         {tool("run_eval", {{"agent_id", "a1"}, {"eval_id", "e1"}}),
          tool("list_eval_runs", {{"eval_id", "e1"}})},
         {ev::Notice{"Eval finished — pass rate 50%"}, ev::EvalRunsLoaded{Json::array({4})}},
         {}},
        {"run eval fails and still reloads",
         cmd::RunEval{"e1", "a1"},
         {{"run_eval", kBoom}},
         {tool("run_eval", {{"agent_id", "a1"}, {"eval_id", "e1"}}),
          tool("list_eval_runs", {{"eval_id", "e1"}})},
         {ev::EvalRunsLoaded{Json::object()}},
         {error("Run eval: HTTP 500: boom")}},
        {"eval runs of an agent",
         cmd::LoadEvalRuns{std::nullopt, "a1"},
         {},
         {tool("list_eval_runs", {{"agent_id", "a1"}})},
         {ev::EvalRunsLoaded{Json::object()}},
         {}},
        {"eval runs fail without touching the loading flag",
         cmd::LoadEvalRuns{"e1", "a1"},
         {{"list_eval_runs", kBoom}},
         {tool("list_eval_runs", {{"agent_id", "a1"}, {"eval_id", "e1"}})},
         {},
         {error("Eval runs: HTTP 500: boom")}},
        {"deployment stats",
         cmd::LoadDeploymentStats{},
         {},
         {tool("get_deployment_stats")},
         {ev::DeploymentStatsLoaded{Json::object()}},
         {}},
        {"deployment stats fail",
         cmd::LoadDeploymentStats{},
         {{"get_deployment_stats", kBoom}},
         {tool("get_deployment_stats")},
         {},
         {error("Deployment stats: HTTP 500: boom")},
         false},
        {"customer memory",
         cmd::LoadCustomerMemory{"a1", "c1"},
         {},
         {tool("customer_memory_list", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {ev::CustomerMemoryLoaded{Json::object()}},
         {}},
        {"customer memory fails",
         cmd::LoadCustomerMemory{"a1", "c1"},
         {{"customer_memory_list", kBoom}},
         {tool("customer_memory_list", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {},
         {error("Customer memory: HTTP 500: boom")}},
        {"set customer memory",
         cmd::SetCustomerMemory{"a1", "c1", "plan", value},
         {{"customer_memory_list", Reply::json(200, "[5]")}},
         {tool("customer_memory_set",
               {{"agent_id", "a1"}, {"customer_id", "c1"}, {"key", "plan"}, {"value", value}}),
          tool("customer_memory_list", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {ev::FormAccepted{ev::EntryForm::CustomerMemory},
          ev::CustomerMemoryLoaded{Json::array({5})}},
         {{AppLogLevel::Info, "Set customer memory: plan"}}},
        // The form keeps the entry and says why.
        {"set customer memory refused",
         cmd::SetCustomerMemory{"a1", "c1", "plan", value},
         {{"customer_memory_set", kBoom}},
         {tool("customer_memory_set",
               {{"agent_id", "a1"}, {"customer_id", "c1"}, {"key", "plan"}, {"value", value}}),
          tool("customer_memory_list", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {ev::Failure{"Set customer memory 'plan' failed: HTTP 500: boom", true,
                      ev::EntryForm::CustomerMemory, "Set customer memory 'plan' failed",
                      "HTTP 500: boom"},
          ev::CustomerMemoryLoaded{Json::object()}},
         {error("Set customer memory: HTTP 500: boom")}},
        {"delete customer memory fails silently",
         cmd::DeleteCustomerMemory{"a1", "c1", "plan"},
         {{"customer_memory_delete", kBoom}, {"customer_memory_list", kBoom}},
         {tool("customer_memory_delete",
               {{"agent_id", "a1"}, {"customer_id", "c1"}, {"key", "plan"}}),
          tool("customer_memory_list", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {},
         {}},
        {"customer sessions",
         cmd::LoadCustomerSessions{" a1"},
         {},
         {tool("list_customer_sessions", {{"agent_id", " a1"}})},
         {ev::CustomerSessionsLoaded{Json::object()}},
         {}},
        {"customer sessions fail",
         cmd::LoadCustomerSessions{"a1"},
         {{"list_customer_sessions", kBoom}},
         {tool("list_customer_sessions", {{"agent_id", "a1"}})},
         {},
         {error("Customer sessions: HTTP 500: boom")}},
        {"transcript",
         cmd::LoadCustomerTranscript{"a1", "c1"},
         {{"get_customer_session_messages", Reply::json(200, "[6]")}},
         {tool("get_customer_session_messages", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {ev::CustomerTranscriptLoaded{Json::array({6})}},
         {}},
        {"transcript fails",
         cmd::LoadCustomerTranscript{"a1", "c1"},
         {{"get_customer_session_messages", kBoom}},
         {tool("get_customer_session_messages", {{"agent_id", "a1"}, {"customer_id", "c1"}})},
         {},
         {error("Transcript: HTTP 500: boom")}},
    };

    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ToolWorker t;
        // Replies hold for the whole run, so one row can make both a change and its reload fail.
        for (const auto& [name, r] : c.replies)
            t.reply(name, r);
        t.w.state()->panel_loading = true;

        t.w.run(c.command);

        EXPECT_EQ(t.calls(), c.calls);
        const auto events = t.w.events();
        // Names are compared first, so a mismatch shows which kinds of event differ before their
        // contents are compared.
        EXPECT_EQ(event_names(events), event_names(c.events));
        // This also checks every Failure field. The refused create eval carries its text, true,
        // the Eval form, and the text split into its "...failed" part and its HTTP part, while its
        // log line uses the shorter label "Create eval".
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(log_lines(t.w), c.logs);
        // Success leaves the flag set. Only failures of the audit log, evals and deployment stats
        // loads clear it; the customer memory, sessions, transcript and eval runs failures leave
        // it set.
        EXPECT_EQ(t.w.state()->panel_loading, c.loading_after);
    }
}

// The notice reads pass_rate only as a JSON number, so a string, a missing key or a non-object
// reply gives 0%, and 0.8333 gives 83%. The improvements clause appears only for a positive whole
// number under a strengths object: 3 adds " • 3 improvements validated", while 3.0, 0 and -2 add
// nothing.
TEST(WorkerInsights, EvalNoticeReadsPassRateAndWholeImprovementCounts) {
    struct NoticeCase {
        const char* reply;
        const char* notice;
    };
    const NoticeCase table[] = {
        {R"({})", "Eval finished — pass rate 0%"},
        {R"({"pass_rate":"0.9"})", "Eval finished — pass rate 0%"},
        {R"([0.9])", "Eval finished — pass rate 0%"},
        {R"({"pass_rate":1})", "Eval finished — pass rate 100%"},
        {R"({"pass_rate":0.8333})", "Eval finished — pass rate 83%"},
        {R"({"pass_rate":0.5,"strengths":{"validated_improvements":3}})",
         "Eval finished — pass rate 50% • 3 improvements validated"},
        {R"({"pass_rate":0.5,"strengths":{"validated_improvements":0}})",
         "Eval finished — pass rate 50%"},
        {R"({"pass_rate":0.5,"strengths":{"validated_improvements":-2}})",
         "Eval finished — pass rate 50%"},
        {R"({"pass_rate":0.5,"strengths":{"validated_improvements":3.0}})",
         "Eval finished — pass rate 50%"},
        {R"({"pass_rate":0.5,"strengths":[3]})", "Eval finished — pass rate 50%"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.reply);
        ToolWorker t;
        t.reply("run_eval", Reply::json(200, c.reply));
        t.w.run(cmd::RunEval{"e1", "a1"});
        const auto events = t.w.events();
        ASSERT_FALSE(events.empty());
        // The notice comes first, ahead of the reloaded runs.
        EXPECT_EQ(events.front(), WorkerEvent(ev::Notice{c.notice}));
    }
}

// A chat id made only of whitespace, here a space, a tab and U+3000, counts as blank: the tree is
// cleared and the loading flag dropped with no tool call, log or event.
TEST(WorkerInsights, OrchestrationTreeOfABlankChatIsClearedWithoutARequest) {
    ToolWorker t;
    {
        auto s = t.w.state();
        s->orchestration_tree = Json{{"old", true}};
        s->panel_loading = true;
    }
    t.w.run(cmd::LoadOrchestrationTree{" \t\u3000 "});

    EXPECT_TRUE(t.calls().empty());
    auto s = t.w.state();
    EXPECT_FALSE(s->orchestration_tree.has_value());
    EXPECT_FALSE(s->panel_loading);
    EXPECT_TRUE(s->logs.empty());
    EXPECT_TRUE(s->events.empty());
}

// The tree goes straight into state and is never sent as an event. Success replaces it, failure
// logs and clears it, and both clear the loading flag.
TEST(WorkerInsights, OrchestrationTreeIsWrittenDirectlyAndClearedOnFailure) {
    struct TreeCase {
        const char* name;
        Reply reply;
        std::optional<Json> tree;
        std::vector<LogLine> logs;
    };
    const TreeCase table[] = {
        {"success replaces the tree",
         Reply::json(200, R"({"nodes":[1]})"),
         Json{{"nodes", {1}}},
         {}},
        {"failure clears it", kBoom, std::nullopt, {error("Orchestration tree: HTTP 500: boom")}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ToolWorker t;
        t.reply("get_agent_trace", c.reply);
        {
            auto s = t.w.state();
            s->orchestration_tree = Json{{"old", true}};
            s->panel_loading = true;
        }
        // Apart from its leading space the id has content, so it passes the blank check, and the
        // trace is requested with a fixed limit of 100.
        t.w.run(cmd::LoadOrchestrationTree{" chat-1"});

        // The id goes out untrimmed.
        EXPECT_EQ(t.calls(),
                  std::vector<ToolCall>{
                      tool("get_agent_trace", {{"limit", 100}, {"parent_chat_id", " chat-1"}})});
        EXPECT_EQ(log_lines(t.w), c.logs);
        auto s = t.w.state();
        EXPECT_EQ(s->orchestration_tree, c.tree);
        EXPECT_FALSE(s->panel_loading);
        EXPECT_TRUE(s->events.empty());
    }
}

}  // namespace
}  // namespace tool_worker
