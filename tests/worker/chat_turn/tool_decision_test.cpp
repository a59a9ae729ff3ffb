/*
 * Tests what the worker does with a ToolDecision command. An approved local tool (file_read here)
 * runs under the sandbox root named by SANDBOX_ROOT, and its result is posted together with the
 * decision to /chat/tool-result; denials and server tools post the decision alone. Result posts
 * are retried on some server errors and on network failures with growing pauses, while a plain
 * decision is sent once and its failure is logged. Most cases build a fresh WorkerFixture each, so
 * its requests, logs and events start empty, while the sandbox and its variable come from this
 * fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chat_fixture.hpp"
#include "local_tools/executor.hpp"
#include "worker/keepalive.hpp"
#include "worker/tool_decisions.hpp"

namespace chat_tests {
namespace {

using namespace ordyn_gui;
using ordyn_testing::Reply;
using StreamEvent = ordyn_velk::api::StreamEvent;
namespace cmd = worker::cmd;

class ToolDecisions : public ChatTest {
  protected:
    // Declared before env_sandbox, which reads its path, so it must be built first.
    ordyn_testing::TempDir sandbox;
    ordyn_testing::ScopedEnv env_sandbox{"SANDBOX_ROOT", sandbox.path().string()};

    // Every decision here is for call-1 in chat-1.
    static cmd::ToolDecision decision(std::string tool, Json params, bool approved,
                                      bool allow_always = false,
                                      std::optional<std::string> message = std::nullopt) {
        return cmd::ToolDecision{"call-1",          "chat-1", std::move(tool), std::move(message),
                                 std::move(params), approved, allow_always};
    }
    // The body a decision alone is expected to post; an absent message is sent as a JSON null.
    static Json decision_body(const cmd::ToolDecision& d) {
        return Json{{"allow_always", d.allow_always},
                    {"approved", d.approved},
                    {"call_id", d.call_id},
                    {"chat_id", d.chat_id},
                    {"message", d.message ? Json(*d.message) : Json()},
                    {"params", d.params},
                    {"tool_name", d.tool_name}};
    }
};

TEST_F(ToolDecisions, AnApprovedLocalToolRunsInTheSandboxAndItsResultIsPosted) {
    const auto inside = sandbox.write("notes.txt", "inside the sandbox\n");
    // A file in the fixture's home, outside the sandbox root.
    const auto outside = home.write("secret.txt", "outside\n");
    struct Case {
        const char* name;
        std::string path;
        bool allow_always;
        std::optional<std::string> message;
        bool succeeds;
    };
    const Case cases[] = {
        {"allow", inside.string(), false, std::nullopt, true},
        {"allow always is not claimed for a result", inside.string(), true, "go ahead", true},
        {"a path outside the sandbox fails and is posted", outside.string(), false, std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ordyn_testing::WorkerFixture fresh;
        // The agent id passed to the executor, which the expected result below also uses.
        fresh.state()->agent_id = "agent-7";
        const auto d =
            decision("file_read", Json{{"path", c.path}}, true, c.allow_always, c.message);
        fresh.run(d);

        // What the executor gives for the same call.
        const auto expected = local_tools::run_client_tool(
            "file_read", "agent-7", d.params, local_tools::ClientToolSettings::create());
        ASSERT_EQ(expected.success, c.succeeds);
        Json body = decision_body(d);
        // A result post always sends allow_always as false, even when the decision asked for it.
        body["allow_always"] = false;
        body["client_result"] = {{"success", c.succeeds},
                                 {"output", expected.output ? Json(*expected.output) : Json()},
                                 {"error", expected.error ? Json(*expected.error) : Json()}};
        const auto sent = fresh.velk.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].path, "/chat/tool-result");
        EXPECT_EQ(Json::parse(sent[0].body), body);
        // One log line per run, saying ok or failed, and no events for the interface.
        EXPECT_EQ(fresh.logs(), std::vector<std::string>{std::string("Local tool file_read: ") +
                                                         (c.succeeds ? "ok" : "failed")});
        EXPECT_TRUE(fresh.events().empty());
    }
}

TEST_F(ToolDecisions, DenialsAndServerToolsPostTheDecisionAlone) {
    struct Case {
        const char* name;
        cmd::ToolDecision decision;
    };
    // Each case posts decision_body unchanged, so allow_always stays true for the approved server
    // tool.
    const Case cases[] = {
        {"a denied local tool", decision("file_write", Json{{"path", "made.txt"}, {"content", "x"}},
                                         false, false, "not now")},
        {"an approved server tool", decision("ordyn:search", Json{{"q", "x"}}, true, true)},
        // Local tools are known by their exact names only.
        {"a prefixed name is the server's",
         decision("ordyn:file_write", Json{{"path", "made.txt"}, {"content", "x"}}, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ordyn_testing::WorkerFixture fresh;
        fresh.run(c.decision);
        const auto sent = fresh.velk.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Json::parse(sent[0].body), decision_body(c.decision));
        EXPECT_TRUE(fresh.logs().empty());
        // Nothing ran locally, so the file named in the params was never made.
        EXPECT_FALSE(std::filesystem::exists(sandbox.path() / "made.txt"));
    }
}

TEST_F(ToolDecisions, AResultIsSentUpToThreeTimesWhileTheServerMayStillTakeIt) {
    sandbox.write("a.txt", "a");
    struct Case {
        int status;
        const char* body;
        std::size_t attempts;
    };
    // Plain 503 and 500 replies are sent three times in all; a 503 whose body says no stream is
    // pending for call-1 stops after one, as do 404 and 422.
    const Case cases[] = {
        {503, "busy", 3}, {500, "internal", 3}, {503, "no pending stream for call-1", 1},
        {404, "gone", 1}, {422, "bad", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body);
        ordyn_testing::WorkerFixture fresh;
        fresh.velk.on("POST", "/chat/tool-result", Reply::text(c.status, c.body));
        const auto d =
            decision("file_read", Json{{"path", (sandbox.path() / "a.txt").string()}}, true);
        fresh.run(d);
        const auto sent = fresh.velk.requests();
        ASSERT_EQ(sent.size(), c.attempts);
        // Each retry sends the same body.
        for (const auto& r : sent)
            EXPECT_EQ(r.body, sent[0].body);
        // The tool still ran, then one delivery-failure line names the status and body of the
        // final reply.
        const std::vector<std::string> expected{
            "Local tool file_read: ok", "Tool result for file_read could not be delivered: HTTP " +
                                            std::to_string(c.status) + ": " + c.body};
        EXPECT_EQ(fresh.logs(), expected);
    }
}

TEST_F(ToolDecisions, AResultThatCannotReachTheServerIsRetriedAfterGrowingPauses) {
    const std::chrono::milliseconds step(40);
    client::ApiClient api;
    {
        // The server ends with this block, so the base URL points at a port where nothing listens,
        // and every attempt fails at the network level.
        ordyn_testing::FakeHttpServer gone;
        api.set_base_url(gone.base_url());
    }
    const auto started = std::chrono::steady_clock::now();
    auto posted =
        worker::post_tool_result(api, "call-1", "chat-1", "file_read", Json::object(), std::nullopt,
                                 {std::string("{}"), std::nullopt, true}, step);
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().is_network());
    // 1 x step after the first attempt and 2 x step after the second.
    EXPECT_GE(std::chrono::steady_clock::now() - started, step * 3);
}

TEST_F(ToolDecisions, ADecisionThatCannotBeSentIsLoggedOnceAndNotRetried) {
    // A 503 that would be retried for a result is sent only once for a decision alone.
    w.velk.on("POST", "/chat/tool-result", Reply::text(503, "down"));
    w.run(decision("ordyn:search", Json::object(), true));
    EXPECT_EQ(w.velk.requests().size(), 1u);
    EXPECT_EQ(w.logs(), std::vector<std::string>{"Tool confirm failed: HTTP 503: down"});

    // The same inside a turn.
    w.state()->logs.clear();
    auto [event_tx, event_rx] = ordyn_velk::bounded_channel<StreamEvent>(64);
    // Queued before the turn starts; drive_chat_stream takes it from the command channel while it
    // waits for stream events.
    w.tx.send(decision("ordyn:search", Json::object(), false));
    auto arm = std::async(std::launch::async, [&, rx = std::move(event_rx)]() mutable {
        worker::drive_chat_stream(w.worker, std::move(rx), timing);
    });
    // Two requests in all: the one above and the in-turn decision, again without a retry.
    ASSERT_TRUE(eventually([&] { return w.velk.requests().size() == 2; }));
    event_tx.send(StreamEvent::Done{});
    ASSERT_TRUE(finished(arm));
    // Inside a turn the log line reads "Tool confirm:" rather than "Tool confirm failed:".
    EXPECT_EQ(w.logs(), std::vector<std::string>{"Tool confirm: HTTP 503: down"});
}

TEST_F(ToolDecisions, TheAgentScopeIsTheSelectedAgentOrDefault) {
    EXPECT_EQ(worker::name_or_default(std::string("agent-1")), "agent-1");
    // Only a missing name becomes "default"; an empty one stays empty.
    EXPECT_EQ(worker::name_or_default(std::string()), "");
    EXPECT_EQ(worker::name_or_default(std::nullopt), "default");
}

}  // namespace
}  // namespace chat_tests
