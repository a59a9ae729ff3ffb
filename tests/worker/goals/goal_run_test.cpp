// The goal run: one step of a goal streamed by the server, told to the
// interface event by event, while the worker takes no other command.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sent_requests.hpp"
#include "silent_server.hpp"

namespace {

using namespace ordyn_gui;
using namespace std::chrono_literals;
using ordyn_testing::Reply;
using ordyn_testing::WorkerFixture;
using sent_requests::Json;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// Upper bound for each wait below. eventually() returns as soon as its predicate holds, so the
// bound only costs time when a test fails.
constexpr auto kWait = 5s;

// Polls (briefly) until `done` holds or the deadline passes.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds deadline = kWait) {
    // The predicate is checked before the clock, so a predicate that already holds returns true at
    // once, and one that turns true just before the deadline still counts.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Waits 2 ms between checks instead of spinning.
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The arm on a thread of its own, so the test can look in while it runs.
struct RunningArm {
    // A future from std::async with launch::async blocks in its destructor until the run returns.
    // A test that ends early therefore still waits for the arm.
    std::future<void> finished;
    // The lambda captures the fixture by reference, so the fixture must outlive this object. In
    // each test it is declared before the arm, so the arm is destroyed first.
    RunningArm(WorkerFixture& w, std::string goal_id)
        : finished(
              std::async(std::launch::async, [&w, goal_id] { w.run(cmd::RunGoal{goal_id}); })) {}
    // True if the run returns within the given time. A short wait such as 20ms checks that the run
    // is still going.
    bool ended(std::chrono::milliseconds within = kWait) {
        return finished.wait_for(within) == std::future_status::ready;
    }
};

// The goal object the step events carry; GoalStepStarted and GoalStepUpdated are expected to hand
// it back whole.
const Json kGoal = Json::parse(R"({"id":"g 1","title":"Ship"})");

// One stream carries every event type. A missing params gives nullopt, a missing success reads as
// false with no summary, and the chunk with empty content emits no event and no log.
TEST(WorkerGoalRun, GoalRunTurnsEachStreamEventIntoItsReport) {
    WorkerFixture w;
    // The goal id "g 1" appears percent-encoded in the stream path.
    auto stream = w.velk.server().sse("POST", "/goals/g%201/step/stream");
    const std::string chunk = "line one\nline two";
    stream->push_event("step_start", R"({"goal":{"id":"g 1","title":"Ship"},"step_index":2})");
    stream->push_event("step", R"({"goal":{"id":"g 1","title":"Ship"},"step_index":2})");
    stream->push_event("step_tool_call", R"({"tool":"web_search","params":{"q":"velk","n":3}})");
    stream->push_event("step_tool_call", R"({"tool":"clock"})");
    stream->push_event("step_tool_result",
                       R"({"tool":"web_search","success":true,"result_summary":"3 hits"})");
    stream->push_event("step_tool_result", R"({"tool":"clock"})");
    stream->push_event("step_chunk", R"({"content":""})");
    // dump() escapes the newline, so the two-line chunk arrives as a single JSON data value and
    // comes back whole.
    stream->push_event("step_chunk", Json{{"content", chunk}}.dump());
    stream->push_event("done", R"({"goal":{"id":"g 1","title":"Ship","status":"done"}})");

    w.run(cmd::RunGoal{"g 1"});

    const auto requests = w.velk.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The step request is a POST whose body is an empty JSON object.
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer test-token");

    const std::vector<worker::WorkerEvent> expected{
        ev::GoalStepStarted{2, kGoal},
        ev::GoalStepUpdated{2, kGoal},
        ev::GoalToolCall{Json{{"n", 3}, {"q", "velk"}}, "web_search"},
        ev::GoalToolCall{std::nullopt, "clock"},
        ev::GoalToolResult{true, "3 hits", "web_search"},
        ev::GoalToolResult{false, std::nullopt, "clock"},
        ev::GoalChunk{chunk},
        ev::GoalCompleted{Json::parse(R"({"id":"g 1","title":"Ship","status":"done"})")},
    };
    EXPECT_EQ(w.events(), expected);
    // Only tool calls, tool results and chunks log. Params print as compact JSON after the tool
    // name, and a missing params or summary leaves a trailing space.
    EXPECT_EQ(sent_requests::leveled_logs(w), (std::vector<std::string>{
                                                  R"(I: Goal tool: web_search {"n":3,"q":"velk"})",
                                                  "I: Goal tool: clock ",
                                                  "I: Goal tool result: web_search [ok] 3 hits",
                                                  "I: Goal tool result: clock [FAIL] ",
                                                  "I: Goal chunk: " + chunk,
                                              }));
    // Once "done" is handled, neither the running goal nor the step remains set.
    auto s = w.state();
    EXPECT_FALSE(s->running_goal_id);
    EXPECT_FALSE(s->goal_run_step);
}

// The running goal is set and the stale step is cleared once the request connects, and each
// step_start then sets the step. A body that ends without "done" clears both and emits no failure
// and no log.
TEST(WorkerGoalRun, GoalRunMarksTheRunningGoalAndStepUntilASilentClose) {
    WorkerFixture w;
    w.state()->goal_run_step = 7;  // from an earlier run
    auto stream = w.velk.server().sse("POST", "/goals/g1/step/stream");
    RunningArm arm(w, "g1");
    ASSERT_TRUE(stream->wait_connected(kWait));
    {
        auto s = w.state();
        EXPECT_EQ(s->running_goal_id, "g1");
        EXPECT_FALSE(s->goal_run_step);
    }
    stream->push_event("step_start", R"({"goal":{},"step_index":2})");
    // The arm runs on its own thread, so the step update is polled for instead of read once.
    ASSERT_TRUE(eventually([&] { return w.state()->goal_run_step == 2u; }));
    EXPECT_EQ(w.state()->running_goal_id, "g1");

    stream->close();  // the body ends without "done"
    ASSERT_TRUE(arm.ended());
    auto s = w.state();
    EXPECT_FALSE(s->running_goal_id);
    EXPECT_FALSE(s->goal_run_step);
    // std::exchange takes the recorded events out of the state while reading them, leaving it
    // empty.
    EXPECT_EQ(sent_requests::event_names(std::exchange(s->events, {})),
              std::vector<std::string>{"GoalStepStarted"});
    EXPECT_TRUE(s->logs.empty());
}

// Three ways a run fails, each ending with GoalFailed as the last event and the running goal and
// step cleared.
TEST(WorkerGoalRun, GoalRunFailures) {
    struct Case {
        const char* name;
        const char* script;  // "status:<code>", "error" event, "abort"
        std::vector<std::string> logs;
        std::string failed_with;  // "" matches any text (a transport's own)
    };
    const std::string k404 = R"(HTTP 404: {"error":"no such goal"})";
    const Case cases[] = {
        {"a refused request is logged and fails the run",
         "status:404",
         {"E: Goal execution: " + k404},
         k404},
        {"the server's error event fails the run without a log entry",
         "error",
         {},
         "planner crashed"},
        {"a cut connection fails the run with the transport's text", "abort", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        const std::string script = c.script;
        std::shared_ptr<ordyn_testing::SseStream> stream;
        // The 404 case answers the stream path with a plain reply instead of a stream. The other
        // cases open a stream that has already started step 0.
        if (script == "status:404") {
            w.velk.on("POST", "/goals/g1/step/stream",
                      Reply::json(404, R"({"error":"no such goal"})"));
        } else {
            stream = w.velk.server().sse("POST", "/goals/g1/step/stream");
            stream->push_event("step_start", R"({"goal":{},"step_index":0})");
            if (script == "error") stream->push_event("error", R"({"error":"planner crashed"})");
        }
        RunningArm arm(w, "g1");
        if (script == "abort") {
            // Cut only once the run is under way, half-way through an event.
            ASSERT_TRUE(eventually([&] { return w.state()->goal_run_step.has_value(); }));
            // An event left unfinished, with no closing blank line, so that the abort lands in the
            // middle of an event rather than between events.
            stream->push("event: step_chunk\ndata: {\"content\":\"half");
            ASSERT_TRUE(stream->wait_flushed(kWait));
            stream->abort();
        }
        ASSERT_TRUE(arm.ended());

        auto events = w.events();
        ASSERT_FALSE(events.empty());
        // Only the last event is checked here; earlier ones such as GoalStepStarted are not.
        const auto* failed = get_if<ev::GoalFailed>(&events.back());
        ASSERT_NE(failed, nullptr);
        // The transport's own text is not fixed, so the abort case checks only that the text is
        // not empty.
        if (!c.failed_with.empty()) EXPECT_EQ(failed->error, c.failed_with);
        EXPECT_FALSE(failed->error.empty());
        // Only the refused request logs, at Error, with its status and body. The server's error
        // event and the cut connection log nothing.
        EXPECT_EQ(sent_requests::leveled_logs(w), c.logs);
        auto s = w.state();
        EXPECT_FALSE(s->running_goal_id);
        EXPECT_FALSE(s->goal_run_step);
    }
}

// The chunk log keeps at most 120 bytes of content. For the first chunk, byte index 119 starts a
// three-byte character, and cutting at 120 would split it, so the log stops after 119 bytes. The
// all-ASCII chunk is cut at exactly 120. The events still carry both chunks whole.
TEST(WorkerGoalRun, GoalChunkLogStopsBeforeACharacterItWouldSplit) {
    // 119 ASCII bytes, a three-byte character over bytes 119 to 121, and
    // 8 more: 130 bytes.
    const std::string content = std::string(119, 'a') + "\xE2\x82\xAC" + std::string(8, 'b');
    ASSERT_EQ(content.size(), 130u);
    const std::string ascii(130, 'c');
    WorkerFixture w;
    auto stream = w.velk.server().sse("POST", "/goals/g1/step/stream");
    stream->push_event("step_chunk", Json{{"content", content}}.dump());
    stream->push_event("step_chunk", Json{{"content", ascii}}.dump());
    // A "done" event with no goal field completes with a null goal.
    stream->push_event("done", "{}");
    w.run(cmd::RunGoal{"g1"});

    const std::vector<worker::WorkerEvent> expected{ev::GoalChunk{content}, ev::GoalChunk{ascii},
                                                    ev::GoalCompleted{Json()}};
    EXPECT_EQ(w.events(), expected);
    EXPECT_EQ(w.logs(), (std::vector<std::string>{"Goal chunk: " + std::string(119, 'a'),
                                                  "Goal chunk: " + std::string(120, 'c')}));
}

TEST(WorkerGoalRun, GoalRunEndsAtOnceWhenTheWorkerStops) {
    // A stream that stays open and silent, and a server that never answers
    // at all: both end with the worker's stop token, silently.
    struct Case {
        const char* name;
        bool silent_server;
    };
    for (const Case c : {Case{"open stream", false}, Case{"no response head", true}}) {
        SCOPED_TRACE(c.name);
        WorkerFixture w;
        ordyn_testing::SilentServer silent;
        std::shared_ptr<ordyn_testing::SseStream> stream;
        if (c.silent_server) {
            // Pointing the API at the silent server makes the request connect but never receive a
            // response head.
            w.worker.api().set_base_url(silent.url());
        } else {
            stream = w.velk.server().sse("POST", "/goals/g1/step/stream");
        }
        RunningArm arm(w, "g1");
        if (stream) {
            ASSERT_TRUE(stream->wait_connected(kWait));
        } else {
            // Waits until the connection is accepted, so the stop arrives while the request is in
            // flight.
            ASSERT_TRUE(eventually([&] { return silent.accepted() > 0; }));
        }
        // Still running after 20 ms shows the run is held by the network rather than finished.
        EXPECT_FALSE(arm.ended(20ms));
        w.stop.request_stop();
        ASSERT_TRUE(arm.ended());
        // On stop, the client also closes the stream connection.
        if (stream) EXPECT_TRUE(stream->wait_client_closed(kWait));
        auto s = w.state();
        EXPECT_FALSE(s->running_goal_id);
        EXPECT_FALSE(s->goal_run_step);
        // Ending by stop emits no failure event and no log.
        EXPECT_TRUE(s->events.empty());
        EXPECT_TRUE(s->logs.empty());
    }
}

// The worker's own loop is fed through w.tx. A second RunGoal and a LoadGoals sent during the
// first run queue behind it, and each runs only after the one before it ends.
TEST(WorkerGoalRun, CommandsSentDuringAGoalRunWaitAndRunAfterItInOrder) {
    WorkerFixture w;
    auto first = w.velk.server().sse("POST", "/goals/a/step/stream");
    auto second = w.velk.server().sse("POST", "/goals/b/step/stream");
    // Runs the worker's command loop on its own thread rather than calling w.run, so the queue can
    // be watched while the first run streams.
    auto loop = std::async(std::launch::async, [&w] { w.worker.run(); });

    ASSERT_TRUE(w.tx.send(cmd::RunGoal{"a"}));
    ASSERT_TRUE(first->wait_connected(kWait));
    ASSERT_TRUE(w.tx.send(cmd::RunGoal{"b"}));
    ASSERT_TRUE(w.tx.send(cmd::LoadGoals{}));
    // Nothing else reaches the server while the first run streams.
    EXPECT_FALSE(w.velk.server().wait_for_requests(2, 100ms));
    EXPECT_EQ(w.state()->running_goal_id, "a");

    // A "done" whose data has no goal wrapper still completes the run and lets the queued RunGoal
    // "b" start.
    first->push_event("done", R"({"title":"A"})");
    ASSERT_TRUE(second->wait_connected(kWait));
    EXPECT_EQ(w.state()->running_goal_id, "b");
    second->push_event("done", R"({"title":"B"})");
    // Three requests in all: both streams, then GET /goals for LoadGoals.
    ASSERT_TRUE(w.velk.server().wait_for_requests(3, kWait));

    { auto gone = std::move(w.tx); }  // the window closes; the loop drains and ends
    ASSERT_EQ(loop.wait_for(kWait), std::future_status::ready);
    std::vector<std::string> paths;
    for (const auto& r : w.velk.requests())
        paths.push_back(r.method + " " + r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"POST /goals/a/step/stream",
                                               "POST /goals/b/step/stream", "GET /goals"}));
    // Both runs complete before the goals are loaded, matching the order in which the commands
    // were sent.
    EXPECT_EQ(sent_requests::event_names(w.events()),
              (std::vector<std::string>{"GoalCompleted", "GoalCompleted", "GoalsLoaded"}));
}

}  // namespace
