/*
 * Tests the tool keepalive, a loop that POSTs a keepalive body to /chat/tool-result once per
 * period for a pending tool call until its stop token fires or a POST fails. The first test drives
 * tool_keepalive directly on its own thread, and the next drives KeepaliveSet, where starting a
 * call id that is already running does not add a second task. The last drives a whole turn through
 * drive_chat_stream: ConfirmTool events start keepalives, and a posted ToolDecision or the
 * stream's Done ends them. Requests are read back from the fake server and timings come from the
 * ChatTest fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "chat_fixture.hpp"
#include "worker/keepalive.hpp"
#include "worker/tool_decisions.hpp"

namespace chat_tests {
namespace {

using namespace ordyn_gui;
using ordyn_testing::Reply;
using StreamEvent = ordyn_velk::api::StreamEvent;
namespace cmd = worker::cmd;

// Adds a per-call count of keepalive POSTs to the shared chat fixture.
class Keepalive : public ChatTest {
  protected:
    // The keepalive POSTs recorded so far for one call.
    std::size_t keepalives_for(const std::string& call_id) {
        std::size_t n = 0;
        for (const Json& body : bodies_to("/chat/tool-result")) {
            // Decision posts carry no "keepalive" key, so the false default skips them and only
            // keepalive bodies for this call are counted.
            if (body.value("keepalive", false) && body.value("call_id", "") == call_id) ++n;
        }
        return n;
    }
};

TEST_F(Keepalive, PostsOncePerPeriodAfterTheFirstAndStopsAtOnceWhenAsked) {
    const auto period = std::chrono::milliseconds(30);
    const auto started = std::chrono::steady_clock::now();
    // The jthread hands its own stop_token to the lambda, so request_stop below reaches
    // tool_keepalive's wait.
    std::jthread task([&](std::stop_token stop) {
        worker::tool_keepalive(w.worker.api(), "call-1", "chat-1", "shell_exec", period, stop);
    });
    // With a 30 ms period and no send at the start, the third request cannot arrive before 90 ms
    // (sends at 30, 60 and 90 ms), which the next check relies on.
    ASSERT_TRUE(w.velk.server().wait_for_requests(3, kDeadline));
    // The first one waits a whole period; none goes out at the start.
    EXPECT_GE(std::chrono::steady_clock::now() - started, period * 3);
    // The stop must come before join, because the loop only ends on a stop or a failed POST and
    // join would otherwise wait forever.
    task.request_stop();
    task.join();
    const auto sent = w.velk.requests();
    // Every recorded request is checked, not just the first, so no other request may have slipped
    // in between the keepalives.
    for (const auto& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/chat/tool-result");
        EXPECT_EQ(Json::parse(r.body), (Json{{"call_id", "call-1"},
                                             {"chat_id", "chat-1"},
                                             {"tool_name", "shell_exec"},
                                             {"keepalive", true}}));
        EXPECT_EQ(r.header("Authorization"), "Bearer test-token");
    }

    // A long period does not hold up a stop.
    const auto asked = std::chrono::steady_clock::now();
    // With a one-hour period, the join below returns promptly only if the stop interrupts the wait
    // between sends; the 5 second bound is slack for a slow machine.
    std::jthread idle([&](std::stop_token stop) {
        worker::tool_keepalive(w.worker.api(), "call-2", "chat-1", "shell_exec",
                               std::chrono::hours(1), stop);
    });
    idle.request_stop();
    idle.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
}

TEST_F(Keepalive, TheFirstFailedPostEndsItSilently) {
    // Every keepalive POST gets a 410 from here on.
    w.velk.on("POST", "/chat/tool-result", Reply::text(410, "gone"));
    // A default stop_token can never be stopped, so this task can only end through the failed
    // POST; wait_for with kDeadline catches a loop that keeps going.
    auto task = std::async(std::launch::async, [&] {
        worker::tool_keepalive(w.worker.api(), "call-1", "chat-1", "file_delete",
                               std::chrono::milliseconds(5), {});
    });
    ASSERT_EQ(task.wait_for(kDeadline), std::future_status::ready);
    // Exactly one request: a failure is not retried.
    EXPECT_EQ(w.velk.requests().size(), 1u);
    // Ending on a failure writes no log line.
    EXPECT_TRUE(w.logs().empty());
}

TEST_F(Keepalive, ANewerConfirmationReplacesTheCallsKeepalive) {
    // A one-hour period keeps any POST from going out, so only the set's bookkeeping is observed.
    worker::KeepaliveSet set(w.worker.api(), std::chrono::hours(1));
    set.start("c1", "chat-1", "shell_exec");
    // Starting c1 again replaces its task, so the count below stays at 2.
    set.start("c1", "chat-1", "shell_exec");
    set.start("c2", "chat-1", "file_read");
    EXPECT_EQ(set.running(), 2u);
    set.stop("c1");
    // Stopping an id that was never started leaves the set as it was.
    set.stop("unknown");
    EXPECT_EQ(set.running(), 1u);
    set.stop_all();
    EXPECT_EQ(set.running(), 0u);
}

TEST_F(Keepalive, InATurnTheyRunUntilTheirDecisionOrTheTurnsEnd) {
    // The turn reads stream events from this channel of 64 on its own thread, while the test plays
    // the server's side through event_tx.
    auto [event_tx, event_rx] = ordyn_velk::bounded_channel<StreamEvent>(64);
    auto turn = std::async(std::launch::async, [&, rx = std::move(event_rx)]() mutable {
        worker::drive_chat_stream(w.worker, std::move(rx), timing);
    });
    event_tx.send(StreamEvent::ConfirmTool{"ordyn:search", "c1", "chat-1", Json::object()});
    // Params of nullopt show up in the expected event below as a JSON null.
    event_tx.send(StreamEvent::ConfirmTool{"shell_exec", "c2", "chat-1", std::nullopt});
    // Two keepalives per call show that each call's task started and keeps repeating.
    ASSERT_TRUE(eventually([&] { return keepalives_for("c1") >= 2 && keepalives_for("c2") >= 2; }));

    // The decision for c1 is posted, and c1's keepalive ends with it.
    w.tx.send(cmd::ToolDecision{"c1", "chat-1", "ordyn:search", std::nullopt, Json::object(), true,
                                false});
    // Only the decision body has an "approved" key, so this waits until c1's decision has reached
    // the server.
    ASSERT_TRUE(eventually([&] {
        for (const Json& body : bodies_to("/chat/tool-result")) {
            if (body.contains("approved")) return true;
        }
        return false;
    }));
    // Once c1's keepalive has surely been stopped (and a POST of it that
    // was already on its way has arrived), c1 stays quiet while c2 goes on.
    const auto c2_gains = [&](std::size_t more) {
        const std::size_t from = keepalives_for("c2");
        return eventually([&] { return keepalives_for("c2") >= from + more; });
    };
    ASSERT_TRUE(c2_gains(3));
    // c1's count is read only after the first window, so a late c1 POST has already been counted
    // and any growth during the second window would be a new keepalive.
    const std::size_t c1_settled = keepalives_for("c1");
    ASSERT_TRUE(c2_gains(3));
    EXPECT_EQ(keepalives_for("c1"), c1_settled);

    // The end of the turn ends the rest; every task has ended once the
    // loop returns, so nothing more arrives.
    event_tx.send(StreamEvent::Done{"chat-1", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(finished(turn));
    const std::size_t after_turn = w.velk.requests().size();
    // Three periods with nothing new show that no keepalive task outlived the turn.
    std::this_thread::sleep_for(timing.keepalive_period * 3);
    EXPECT_EQ(w.velk.requests().size(), after_turn);

    // Keepalives and the posted decision add no events; only the two confirm requests and the end
    // of the stream are reported.
    const std::vector<worker::WorkerEvent> expected{
        worker::ev::ToolConfirmRequested{{"ordyn:search", "c1", "chat-1", Json::object()}},
        worker::ev::ToolConfirmRequested{{"shell_exec", "c2", "chat-1", Json()}},
        worker::ev::StreamDone{std::nullopt, "chat-1", std::nullopt},
    };
    EXPECT_EQ(w.events(), expected);
}

}  // namespace
}  // namespace chat_tests
