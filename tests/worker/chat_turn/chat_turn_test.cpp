/*
 * Tests the worker's chat-turn arm end to end against the fixture's recording server. Each test
 * seeds the shared state through w.state() and starts an arm such as SendMessage, RetryMessage or
 * StopChat. The arm runs on its own thread through start(), inline through run(), or as
 * drive_chat_stream fed from a bounded channel. The test then plays the server by pushing SSE
 * events or whole frames to the stream and sends interface commands through w.tx. Finally it
 * checks the events handed to the interface, the state and logs left behind, the recorded requests
 * and the last-turn capture.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chat_fixture.hpp"
#include "client/chat_failure.hpp"
#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "model/stream_text.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/turn_capture.hpp"

namespace chat_tests {
namespace {

using namespace ordyn_gui;
using app::AppLogLevel;
using ordyn_testing::SseStream;
using worker::Command;
using worker::WorkerEvent;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// The events with each run of chunks joined into one, as any batching of
// them makes it.
std::vector<WorkerEvent> joined_chunks(std::vector<WorkerEvent> events) {
    std::vector<WorkerEvent> out;
    for (WorkerEvent& e : events) {
        // Only consecutive chunks merge: "Hel" then "lo" become one "Hello", but a thinking or
        // tool event between them starts a new run.
        auto* chunk = get_if<ev::StreamChunk>(&e);
        // The merge target is the last event already kept, so a chunk directly after a non-chunk
        // is pushed as a new entry.
        auto* last = out.empty() ? nullptr : get_if<ev::StreamChunk>(&out.back());
        if (chunk && last) {
            last->text += chunk->text;
        } else {
            // Every non-chunk event, and the first chunk of each run, is moved in unchanged.
            out.push_back(std::move(e));
        }
    }
    return out;
}

class ChatTurn : public ChatTest {
  protected:
    // Registered before any arm starts, so the first POST to /chat/stream connects here; tests
    // that serve several turns on one fixture replace it after each turn.
    std::shared_ptr<SseStream> stream = w.velk.server().sse("POST", "/chat/stream");

    // The turn's live state left over from an earlier turn.
    void leave_stale_turn() {
        // Every per-turn field gets a value here, so a test can show that starting a turn empties
        // all of them.
        auto s = w.state();
        s->chat_id = "chat-1";
        s->stream_text = "old";
        s->stream_thinking = "old thoughts";
        s->stream_tool_calls.push_back(
            {"file_read", std::nullopt, std::nullopt, app::ToolCallStatus::Running});
        s->pending_tool = app::PendingToolCall{"shell_exec", "c0", "chat-1", Json()};
        s->pending_tool_queue.push_back(*s->pending_tool);
    }
};

TEST_F(ChatTurn, StreamsEveryKindOfEventAndEndsAtDone) {
    leave_stale_turn();
    {
        auto s = w.state();
        // A known value, used below to show that a done event without context_window leaves it
        // alone.
        s->context_window = 8000;
    }
    auto arm = start(cmd::SendMessage{"hello", std::string("chat-1")});
    // Waiting for the connection means the arm has already reset the turn state and posted, so the
    // checks below see the reset and not a race with it.
    ASSERT_TRUE(stream->wait_connected(kDeadline));
    {
        // The turn started from a clean slate.
        auto s = w.state();
        EXPECT_TRUE(s->streaming);
        EXPECT_TRUE(s->stream_text.empty());
        EXPECT_TRUE(s->stream_thinking.empty());
        EXPECT_TRUE(s->stream_tool_calls.empty());
        EXPECT_FALSE(s->pending_tool);
        EXPECT_TRUE(s->pending_tool_queue.empty());
    }
    stream->push_event("thinking", R"({"content":"Let me look"})");
    stream->push_event("chunk", R"({"content":"Hel"})");
    stream->push_event("chunk", R"({"content":"lo"})");
    stream->push_event("tool_call", R"({"tool":"file_read","params":{"path":"a.txt"}})");
    stream->push_event("tool_result",
                       R"({"tool":"file_read","result":{"success":true,"result":"ok"}})");
    stream->push_event("heartbeat", R"({"idle_ms":1200,"idle_timeout_ms":300000})");
    stream->push_event("retrying",
                       R"({"attempt":2,"max_attempts":5,"delay_ms":1500,"reason":"overloaded"})");
    // Heartbeat and retrying are applied to the state asynchronously, so the test polls until both
    // are in before reading them.
    ASSERT_TRUE(eventually([&] {
        auto s = w.state();
        return s->heartbeat.has_value() && s->retry_status.has_value();
    }));
    {
        auto s = w.state();
        EXPECT_EQ(s->heartbeat->idle_ms, 1200u);
        EXPECT_EQ(s->heartbeat->idle_timeout_ms, 300000u);
        EXPECT_EQ(s->retry_status->reason, "overloaded");
        EXPECT_EQ(s->retry_status->attempt, 2u);
        EXPECT_EQ(s->retry_status->max_attempts, 5u);
        ASSERT_TRUE(s->retry_status->retry_at);
        // The retry deadline is the receipt time plus delay_ms: received at t, retry_at is t +
        // 1500 ms.
        EXPECT_EQ(*s->retry_status->retry_at - s->retry_status->received_at,
                  std::chrono::milliseconds(1500));
    }
    stream->push_event("done", R"({"chat_id":"chat-1","token_usage":{"prompt_tokens":10,)"
                               R"("completion_tokens":5,"total_tokens":15},)"
                               R"("execution_time_ms":420})");
    ASSERT_TRUE(finished(arm));

    // Chunks that arrive together reach the interface as one.
    const std::vector<WorkerEvent> events = joined_chunks(w.events());
    std::vector<WorkerEvent> expected{
        ev::StreamThinking{"Let me look"},
        ev::StreamChunk{"Hello"},
        ev::StreamToolCall{Json{{"path", "a.txt"}}, "file_read"},
        ev::StreamToolResult{true, std::string("ok"), "file_read"},
        ev::StreamHeartbeat{1200, 300000},
        ev::StreamRetrying{2, 5, "overloaded", 1500},
        ev::StreamDone{app::TokenUsage{10, 5, 15}, "chat-1", 420},
    };
    // Apart from merged chunks, the events reach the interface in the order the server sent them.
    EXPECT_EQ(events, expected);

    auto s = w.state();
    // Done leaves the streaming flag to the interface, which folds the
    // reply into the transcript in the same frame.
    EXPECT_TRUE(s->streaming);
    // Done clears the per-turn heartbeat and retry status, even though the streaming flag stays
    // set.
    EXPECT_FALSE(s->heartbeat);
    EXPECT_FALSE(s->retry_status);
    EXPECT_EQ(s->context_window, 8000u);  // the done event carried none
    EXPECT_TRUE(s->logs.empty());

    const auto sent = requests_to("/chat/stream");
    ASSERT_EQ(sent.size(), 1u);
    // The body holds only chat_id and message, taken from the command.
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"chat_id", "chat-1"}, {"message", "hello"}}));
    EXPECT_EQ(sent[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer test-token");
}

TEST_F(ChatTurn, ADoneEventSetsTheContextWindowAndANewChatSendsNoChatId) {
    // No chat id in the command means no chat_id key in the body, as the check below shows.
    auto arm = start(cmd::SendMessage{"first words", std::nullopt});
    stream->push_event("done", R"({"chat_id":"new-chat","context_window":128000})");
    ASSERT_TRUE(finished(arm));
    EXPECT_EQ(w.state()->context_window, 128000u);
    EXPECT_EQ(bodies_to("/chat/stream"), (std::vector<Json>{Json{{"message", "first words"}}}));
}

TEST_F(ChatTurn, AnErrorEventFailsTheTurnWithTheLabelAndHintOfItsKind) {
    struct Case {
        const char* error;
        client::ChatFailureKind kind;
    };
    const Case cases[] = {
        {"rate limit exceeded (429)", client::ChatFailureKind::RateLimited},
        {"Stream idle for 300s — server may be hung or unreachable",
         client::ChatFailureKind::Timeout},
    };
    // All cases share one fixture, so the chat id and logs are reset before each case to keep the
    // counts exact.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        {
            auto s = w.state();
            s->chat_id = "chat-9";
            s->logs.clear();
        }
        auto arm = start(cmd::SendMessage{"hi", std::string("chat-9")});
        stream->push_event("chunk", R"({"content":"partial"})");
        stream->push_event("heartbeat", R"({"idle_ms":5000,"idle_timeout_ms":300000})");
        stream->push_event("error", Json{{"error", c.error}}.dump());
        ASSERT_TRUE(finished(arm));
        // The previous stream has already served its turn, so a new one is registered for the next
        // POST.
        stream = w.velk.server().sse("POST", "/chat/stream");  // for the next case

        const std::vector<WorkerEvent> events = w.events();
        // The chunk, the heartbeat and the failure, in that order; the failure is at index 2.
        ASSERT_EQ(events.size(), 3u);
        const auto* failed = get_if<ev::ChatFailed>(&events[2]);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->chat_id, "chat-9");
        EXPECT_EQ(failed->error, c.error);
        // What the transcript will show for it.
        const std::string shown = client::chat_failure_content("partial", failed->error);
        EXPECT_NE(shown.find(std::string("**Chat failed [") +
                             std::string(client::chat_failure_label(c.kind)) + "]:**"),
                  std::string::npos)
            << shown;
        // Each case's kind is expected to have a hint, so the optional is dereferenced directly.
        EXPECT_NE(shown.find(std::string(*client::chat_failure_hint(c.kind))), std::string::npos);

        auto s = w.state();
        EXPECT_FALSE(s->streaming);
        EXPECT_FALSE(s->heartbeat);
        ASSERT_EQ(s->logs.size(), 1u);
        // The error text is logged unchanged, with the "Chat: " prefix, at Error level.
        EXPECT_EQ(s->logs[0].message, std::string("Chat: ") + c.error);
        EXPECT_EQ(s->logs[0].level, AppLogLevel::Error);
    }
}

TEST_F(ChatTurn, AStreamThatCannotBeOpenedIsReported) {
    struct Case {
        const char* name;
        int status;  // 0: nothing listens
        const char* body;
        const char* failure;  // none: the session expired
    };
    const Case cases[] = {
        {"server error", 500, "boom", "HTTP 500: boom"},
        {"not found", 404, R"({"error":"no such chat"})", R"(HTTP 404: {"error":"no such chat"})"},
        {"unauthorized", 401, "expired", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps one case's canned reply and auth state away from the
        // next.
        ordyn_testing::WorkerFixture fresh;
        fresh.velk.on("POST", "/chat/stream", ordyn_testing::Reply::text(c.status, c.body));
        // A saved session token lets the 401 case show that it is removed and the other cases show
        // that it is kept.
        app::save_session(app::SessionState{.session_token = "sess"});
        {
            auto s = fresh.state();
            s->chat_id = "chat-3";
            s->stream_text = "old";
            s->pending_tool = app::PendingToolCall{"shell_exec", "c0", "chat-3", Json()};
        }
        // The reply is canned and immediate, so the arm runs inline with no thread.
        fresh.run(cmd::SendMessage{"hi", std::string("chat-3")});

        const auto events = fresh.events();
        const auto logs = fresh.state()->logs;
        // A failure to open yields exactly one event and one log line, with no stream events
        // before them.
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(logs.size(), 1u);
        {
            auto s = fresh.state();
            EXPECT_FALSE(s->streaming);
            // Emptied at the start, even though the stream never opened.
            EXPECT_TRUE(s->stream_text.empty());
            EXPECT_FALSE(s->pending_tool);
        }
        // A null failure marks the 401 case, which reports an expired session instead of a failed
        // chat.
        if (c.failure != nullptr) {
            EXPECT_EQ(events[0], WorkerEvent(ev::ChatFailed{std::string("chat-3"), c.failure}));
            EXPECT_EQ(logs[0].message, std::string("Chat failed: ") + c.failure);
            EXPECT_EQ(logs[0].level, AppLogLevel::Error);
            EXPECT_EQ(app::load_session().session_token, "sess");
            // A non-401 failure keeps both the saved session and the client's auth header.
            EXPECT_TRUE(fresh.worker.api().auth_header().has_value());
        } else {
            EXPECT_EQ(events[0], WorkerEvent(ev::SessionExpired{}));
            EXPECT_EQ(logs[0].message, "Session expired — please log in again");
            EXPECT_EQ(logs[0].level, AppLogLevel::Warn);
            EXPECT_FALSE(fresh.worker.api().auth_header().has_value());
            // A 401 clears the auth header and deletes the saved session token.
            EXPECT_FALSE(app::load_session().session_token);
        }
    }
}

// Every turn leaves its raw record for the last-turn inspector: the body
// posted, the raw events, the status, how it ended; never a header or token.
TEST_F(ChatTurn, EveryTurnLeavesItsRawRecordForTheInspector) {
    namespace tc = ordyn_velk::turn_capture;
    // serve prepares the server for a case; status, error and in_response are what the capture
    // must then hold.
    struct Case {
        const char* name;
        std::function<void(ordyn_testing::WorkerFixture&, std::shared_ptr<SseStream>)> serve;
        std::optional<std::uint16_t> status;
        std::optional<std::string> error;
        std::vector<std::string> in_response;
    };
    // Ten chunks of 64 KiB come to over 640 KiB, past the bound on the captured response checked
    // below.
    const std::string big(64 * 1024, 'x');
    const Case cases[] = {
        {"a finished turn",
         [](auto&, std::shared_ptr<SseStream> st) {
             st->push_event("chunk", R"({"content":"Hel"})");
             st->push_event("done", R"({"chat_id":"chat-9"})");
         },
         200,
         std::nullopt,
         {"event: chunk", R"({"content":"Hel"})", "event: done"}},
        {"a failed turn",
         [](auto&, std::shared_ptr<SseStream> st) {
             st->push_event("error", R"({"error":"model overloaded"})");
         },
         200,
         "model overloaded",
         {"event: error"}},
        {"a refused request",
         [](auto& f, auto) {
             f.velk.on("POST", "/chat/stream", ordyn_testing::Reply::text(500, "boom"));
         },
         500,
         "HTTP 500: boom",
         {"boom"}},
        {"a runaway stream is cut with a note",
         [&](auto&, std::shared_ptr<SseStream> st) {
             for (int i = 0; i < 10; ++i)
                 st->push_event("chunk", Json{{"content", big}}.dump());
             st->push_event("done", R"({"chat_id":"chat-9"})");
         },
         200,
         std::nullopt,
         {"event: chunk", "more bytes of the response not kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ordyn_testing::WorkerFixture fresh;
        std::shared_ptr<SseStream> st;
        // Only cases with status 200 stream; the refused case installs its own text reply inside
        // serve.
        if (c.status == 200u) st = fresh.velk.server().sse("POST", "/chat/stream");
        c.serve(fresh, st);
        // Every event is pushed before the inline run, and closing lets the reader see the end of
        // the body.
        if (st) st->close();
        // Set so the capture can be checked to record the agent in effect for the turn.
        fresh.state()->agent_id = "agent-7";
        fresh.run(cmd::SendMessage{"hi there", std::string("chat-9")});

        const auto capture = tc::last();
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->method, "POST");
        EXPECT_EQ(capture->label, "chat");
        EXPECT_EQ(capture->url, fresh.velk.base_url() + "/chat/stream");
        // The capture holds the posted JSON body as sent.
        EXPECT_EQ(Json::parse(capture->request),
                  (Json{{"message", "hi there"}, {"chat_id", "chat-9"}}));
        EXPECT_EQ(capture->chat_id, "chat-9");
        EXPECT_EQ(capture->agent_id, "agent-7");
        EXPECT_EQ(capture->status, c.status);
        EXPECT_EQ(capture->error, c.error);
        for (const auto& part : c.in_response)
            EXPECT_NE(capture->response.find(part), std::string::npos) << part;
        // The response kept is at most 512 KiB plus room for the note that marks the cut.
        EXPECT_LE(capture->response.size(), 512u * 1024u + 100u);
        // Neither the token nor the Bearer scheme may appear in any captured field.
        for (const std::string& field : {capture->url, capture->request, capture->response}) {
            EXPECT_EQ(field.find("test-token"), std::string::npos);
            EXPECT_EQ(field.find("Bearer"), std::string::npos);
        }
    }
    // The ten newest are kept.
    for (int i = 0; i < 12; ++i)
        tc::append(tc::TurnCapture{.chat_id = std::to_string(i)});
    // After 12 appends to a ring of ten, ids 0 and 1 and any earlier captures are gone, so the
    // oldest kept is "2" and the newest "11".
    const auto kept = tc::all();
    ASSERT_EQ(kept.size(), tc::kTurnCaptureCapacity);
    EXPECT_EQ(kept.front().chat_id, "2");
    EXPECT_EQ(kept.back().chat_id, "11");
}

TEST_F(ChatTurn, AServerThatIsNotThereFailsTheTurnWithANetworkError) {
    ordyn_testing::WorkerFixture fresh;
    {
        // A port that was free a moment ago and has nobody behind it.
        ordyn_testing::FakeHttpServer gone;
        // The server is destroyed at the end of this block, leaving a base URL with no listener
        // behind it.
        fresh.worker.api().set_base_url(gone.base_url());
    }
    fresh.run(cmd::SendMessage{"hi", std::nullopt});
    const auto events = fresh.events();
    ASSERT_EQ(events.size(), 1u);
    const auto* failed = get_if<ev::ChatFailed>(&events[0]);
    ASSERT_NE(failed, nullptr);
    // A connection failure is reported with the "network: " prefix; the command had no chat id, so
    // the failure carries none.
    EXPECT_TRUE(failed->error.starts_with("network: ")) << failed->error;
    EXPECT_FALSE(failed->chat_id);
}

TEST_F(ChatTurn, StopMidStreamCancelsTheTurnAndCutsTheTransferAtOnce) {
    {
        auto s = w.state();
        s->chat_id = "chat-5";
    }
    auto arm = start(cmd::SendMessage{"write a novel", std::string("chat-5")});
    stream->push_event("chunk", R"({"content":"Once upon"})");
    stream->push_event("confirm_tool",
                       R"({"tool":"shell_exec","call_id":"c1","chat_id":"chat-5","params":{}})");
    // Waiting for the chunk and the confirm request makes the stop land mid-stream with a tool
    // call pending.
    ASSERT_TRUE(eventually([&] { return w.state()->events.size() == 2; }));
    const auto stopped_at = std::chrono::steady_clock::now();
    // The stop goes through the command channel, where the running arm picks it up.
    w.tx.send(cmd::StopChat{});
    ASSERT_TRUE(finished(arm));
    // The reader lets go of the connection as soon as the turn drops it.
    EXPECT_TRUE(stream->wait_client_closed(std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(5));

    const auto events = w.events();
    // The chunk, the confirm request and the cancellation, in that order.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], WorkerEvent(ev::ChatCancelled{std::string("chat-5")}));
    EXPECT_FALSE(w.state()->streaming);
    EXPECT_EQ(w.logs(), std::vector<std::string>{"Chat cancelled by user"});
    // The call's keepalive ended with the turn: no POST follows, however
    // many periods pass.
    const std::size_t keepalives = requests_to("/chat/tool-result").size();
    std::this_thread::sleep_for(timing.keepalive_period * 3);
    EXPECT_EQ(requests_to("/chat/tool-result").size(), keepalives);
}

// Stop while an approved shell command runs: the command ends at once (it
// ignores TERM, and the grace is not waited for), its error result is
// posted, and the turn is cancelled; a command the command left is gone.
TEST_F(ChatTurn, StopDuringAnApprovedCommandEndsItAtOnceAndCancelsTheTurn) {
    {
        auto s = w.state();
        s->chat_id = "chat-5";
    }
    // A per-process marker in the sleep argument lets the /proc scan below find this test's
    // command and nothing else.
    const std::string marker = "sleep 1000." + std::to_string(::getpid() % 100000) + "77";
    ordyn_testing::TempDir tmp;
    const auto started = tmp.path() / "started";
    // The tool-result endpoint answers 200, so the posted error result is accepted and recorded.
    w.velk.server().on("POST", "/chat/tool-result", ordyn_testing::Reply::json(200, "{}"));
    auto arm = start(cmd::SendMessage{"run it", std::string("chat-5")});
    stream->push_event("confirm_tool",
                       R"({"tool":"shell_exec","call_id":"c1","chat_id":"chat-5","params":{}})");
    // The confirm request has reached the interface, so the tool decision can be sent.
    ASSERT_TRUE(eventually([&] { return w.state()->events.size() == 1; }));
    // The shell ignores TERM, starts the marked sleep in the background, touches the file, then
    // waits on the sleep.
    const Json params{
        {"command", "trap '' TERM; " + marker + " & touch " + started.string() + "; wait"}};
    w.tx.send(cmd::ToolDecision{"c1", "chat-5", "shell_exec", std::nullopt, params, true, false});
    // The file appears only once the command is running, so the stop below interrupts a live
    // command.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
    const auto stopped_at = std::chrono::steady_clock::now();
    w.tx.send(cmd::StopChat{});
    ASSERT_TRUE(finished(arm));
    // The stop must not wait out the sleep or a TERM grace period.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(10));

    EXPECT_EQ(w.events().back(), WorkerEvent(ev::ChatCancelled{std::string("chat-5")}));
    bool posted = false;
    // Only posts with a client_result carry the tool's outcome; other posts to the same path are
    // skipped.
    for (const Json& body : bodies_to("/chat/tool-result")) {
        if (!body.contains("client_result")) continue;
        posted = true;
        EXPECT_EQ(body["client_result"]["success"], false);
        EXPECT_NE(
            body["client_result"]["error"].get<std::string>().find("command stopped by the user"),
            std::string::npos);
    }
    EXPECT_TRUE(posted);
    EXPECT_FALSE(w.state()->streaming);
    // Nothing of the command is left.
    std::string left;
    // Any process whose command line holds the marker is a leftover of the stopped command.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(marker) != std::string::npos) left += entry.path().string() + " ";
    }
    EXPECT_EQ(left, "");
}

TEST_F(ChatTurn, CommandsSentDuringTheTurnAreHeldAndRunAfterItInOrder) {
    // The arm runs directly through run_known_arm, leaving the held commands for the test to take
    // with next_command below.
    auto arm = std::async(std::launch::async, [this] {
        Command command = cmd::SendMessage{"hi", std::nullopt};
        worker::run_known_arm(w.worker, command);
    });
    ASSERT_TRUE(stream->wait_connected(kDeadline));
    w.tx.send(cmd::LoadChats{});
    w.tx.send(cmd::SetModel{"openai", "gpt-4o"});
    // Both commands were sent while the turn ran, so both are held rather than run.
    ASSERT_TRUE(eventually([&] { return w.worker.held_count() == 2; }));
    stream->push_event("chunk", R"({"content":"still here"})");
    stream->push_event("done", R"({"chat_id":"c"})");
    ASSERT_TRUE(finished(arm));

    // Nothing of them ran during the turn.
    EXPECT_EQ(w.velk.requests().size(), 1u);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"StreamChunk", "StreamDone"}));
    // The worker's loop takes them next, before anything still in the
    // channel, in the order they were sent.
    w.tx.send(cmd::LoadMemory{});
    auto first = w.worker.next_command();
    auto second = w.worker.next_command();
    auto third = w.worker.next_command();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, Command(cmd::LoadChats{}));
    EXPECT_EQ(*second, Command(cmd::SetModel{"openai", "gpt-4o"}));
    EXPECT_EQ(*third, Command(cmd::LoadMemory{}));
}

// Without a last user message, retry sends nothing, pushes nothing, logs nothing and leaves
// streaming off.
TEST_F(ChatTurn, RetrySendsTheLastUserMessageAgainAndDoesNothingWithoutOne) {
    w.run(cmd::RetryMessage{});
    EXPECT_TRUE(w.velk.requests().empty());
    EXPECT_TRUE(w.events().empty());
    EXPECT_TRUE(w.logs().empty());
    EXPECT_FALSE(w.state()->streaming);

    {
        auto s = w.state();
        s->last_user_message = "try again";
        s->chat_id = "chat-2";
    }
    // Retry resends the stored message together with the current chat id.
    auto arm = start(cmd::RetryMessage{});
    stream->push_event("done", R"({"chat_id":"chat-2"})");
    ASSERT_TRUE(finished(arm));
    EXPECT_EQ(bodies_to("/chat/stream"),
              (std::vector<Json>{Json{{"chat_id", "chat-2"}, {"message", "try again"}}}));
}

TEST_F(ChatTurn, AStreamThatEndsWithoutAFinalEventLeavesStreamingUntilAStop) {
    auto [event_tx, event_rx] = ordyn_velk::bounded_channel<ordyn_velk::api::StreamEvent>(64);
    // The sender is destroyed right after one chunk, so the channel ends with no done or error
    // event.
    event_tx.send(ordyn_velk::api::StreamEvent::Chunk{"half a rep"});
    { auto gone = std::move(event_tx); }
    {
        auto s = w.state();
        s->streaming = true;
        s->chat_id = "chat-4";
    }
    // Called directly with the test's timing; it returns once the channel ends.
    worker::drive_chat_stream(w.worker, std::move(event_rx), timing);
    EXPECT_EQ(event_names(), std::vector<std::string>{"StreamChunk"});
    // Without a final event the turn never clears streaming.
    EXPECT_TRUE(w.state()->streaming);

    // A stop outside a turn still cancels the chat that is streaming, but it writes no log.
    w.run(cmd::StopChat{});
    EXPECT_EQ(w.events(), std::vector<WorkerEvent>{ev::ChatCancelled{std::string("chat-4")}});
    EXPECT_FALSE(w.state()->streaming);
    EXPECT_TRUE(w.logs().empty());  // only a stop inside a turn is logged

    // A second stop finds nothing to stop.
    w.run(cmd::StopChat{});
    EXPECT_TRUE(w.events().empty());
}

// A server that flushes every token: 700,000 chunks of 24 bytes (16.8 MB
// of text, far past the cap) while the debug log is on. What has arrived
// goes to the interface together, so it gets a handful of events per read
// rather than one per chunk, and the log gets one line for the whole reply.
TEST_F(ChatTurn, ATorrentOfTinyChunksIsHandedOverInBatchesAndLoggedOnce) {
    using ordyn_velk::logger::LogLevel;
    namespace logger = ordyn_velk::logger;
    // Debug logging is turned on for this test; RestoreLevel puts the old level back even when an
    // ASSERT returns early.
    const auto level_was =
        logger::log_min_level.exchange(static_cast<std::uint8_t>(LogLevel::Debug));
    struct RestoreLevel {
        std::uint8_t was;
        ~RestoreLevel() { ordyn_velk::logger::log_min_level = was; }
    } restore{level_was};

    constexpr int kChunks = 700'000;
    constexpr std::size_t kChunkBytes = 24;
    // Right-aligned to 23 characters plus '|', so every chunk is exactly 24 bytes; chunk(0) is 22
    // spaces, "0", "|".
    auto chunk = [](int n) { return fmt::format("{:>23}|", n); };
    auto arm = start(cmd::SendMessage{"go", std::string("chat-1")});
    ASSERT_TRUE(stream->wait_connected(kDeadline));
    // Log lines are counted from here, so only lines written for this reply are compared.
    const std::uint64_t lines_before = logger::entries_written();
    const auto started = std::chrono::steady_clock::now();
    // The body goes out in large pieces; the client reads it as it comes.
    std::string piece;
    // Frames build up until a piece reaches 64 KiB, which then goes out as one push.
    for (int n = 0; n < kChunks; ++n) {
        piece += "event: chunk\ndata: {\"content\":\"" + chunk(n) + "\"}\n\n";
        if (piece.size() >= (64u << 10)) stream->push(std::exchange(piece, {}));
    }
    // The done frame goes out with the last piece, so the reply ends the turn once read.
    piece += "event: done\ndata: {\"chat_id\":\"chat-1\"}\n\n";
    stream->push(std::move(piece));

    // The interface's side: every frame applies all that arrived.
    app::StreamText reply;
    std::size_t chunk_events = 0;
    bool done = false;
    // A generous limit for 16.8 MB; the loop leaves as soon as done has been seen.
    const auto deadline = started + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Each pass takes every event that has arrived, as one interface frame would.
        for (WorkerEvent& e : w.events()) {
            if (auto* c = get_if<ev::StreamChunk>(&e)) {
                ++chunk_events;
                (void)reply.append(c->text);
            }
            done = done || holds_alternative<ev::StreamDone>(e);
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(done) << "the reply was not taken in within the deadline";
    ASSERT_TRUE(finished(arm));

    // The reply holds only up to its cap and counts what it cut; together they must make 700,000 ×
    // 24 = 16,800,000 bytes.
    EXPECT_EQ(reply.size() + reply.cut(), kChunks * kChunkBytes);
    // The first 48 bytes are exactly chunks 0 and 1, so nothing was lost or reordered at the
    // start.
    EXPECT_EQ(reply.str().substr(0, 48), chunk(0) + chunk(1));
    // A few events per read of the body, never one per chunk.
    EXPECT_LT(chunk_events, static_cast<std::size_t>(kChunks / 50)) << chunk_events;
    // One line for the reply, however long.
    EXPECT_LE(logger::entries_written() - lines_before, 2u);
    std::optional<std::string> line;
    for (const auto& entry : logger::recent_entries()) {
        // The last "Chat reply:" entry is the summary line for this reply.
        if (entry.message.starts_with("Chat reply:")) line = entry.message;
    }
    ASSERT_TRUE(line);
    EXPECT_LT(line->size(), 1000u);
    // The summary gives the full byte count, "16800000 bytes", together with the first and last
    // chunks, in under 1000 characters.
    EXPECT_NE(line->find(std::to_string(kChunks * kChunkBytes) + " bytes"), std::string::npos)
        << *line;
    EXPECT_NE(line->find(chunk(0)), std::string::npos) << *line;
    EXPECT_NE(line->find(chunk(kChunks - 1)), std::string::npos) << *line;
}

TEST_F(ChatTurn, EitherSourceMayComeFirstWhenBothAreReady) {
    // A stop and a long stream, both ready from the start: over many turns
    // the stop is sometimes taken before any chunk and sometimes after.
    int stop_first = 0;
    int chunk_first = 0;
    // Up to 40 rounds, stopping early once both orders have been seen.
    for (int round = 0; round < 40 && (stop_first == 0 || chunk_first == 0); ++round) {
        auto [event_tx, event_rx] = ordyn_velk::bounded_channel<ordyn_velk::api::StreamEvent>(64);
        // Thirty-two chunks fit in a channel of 64, so no send blocks before the drive starts.
        for (int i = 0; i < 32; ++i)
            event_tx.send(ordyn_velk::api::StreamEvent::Chunk{"x"});
        // The stop is queued before the drive begins, so both sources are ready at its first wait.
        w.tx.send(cmd::StopChat{});
        worker::drive_chat_stream(w.worker, std::move(event_rx), timing);
        const auto names = event_names();
        ASSERT_FALSE(names.empty());
        // However the sources interleave, the drive ends with the cancellation.
        ASSERT_EQ(names.back(), "ChatCancelled");
        (names.size() == 1 ? stop_first : chunk_first) += 1;
    }
    EXPECT_GT(stop_first, 0);
    EXPECT_GT(chunk_first, 0);
}

}  // namespace
}  // namespace chat_tests
