/*
 * Tests for the client's two event streams, chat turns and goal steps, run against a scripted
 * local server. Each test has the server push raw server-sent-event bytes in chosen pieces, reads
 * the decoded events from the receiver that `chat_stream` or `goal_step_stream` returns, and
 * checks their order and the request that was sent. The tests also check when the client lets go
 * of the connection. Chat streams add heartbeats and an idle limit; goal streams give no events
 * while the server is silent. A refused or unreachable start fails the call itself, while a
 * failure after the start arrives on the channel as a final error event.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/api_client.hpp"
#include "fake_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ordyn_gui::client;
using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;
using E = StreamEvent;
using G = GoalStreamEvent;

// With an empty timing, the first chat test expects heartbeats to report an idle limit of 300000
// ms.
ApiClient client_for(const FakeHttpServer& server, StreamTiming timing = {}) {
    ClientOptions options;
    options.request_timeout = 5s;
    options.stream_timeout = 20s;
    options.chat_stream_timing = timing;
    ApiClient client(options);
    client.set_base_url(server.base_url());
    return client;
}

// Receives events until the channel ends (or a generous deadline passes).
template <class Event>
std::vector<Event> drain(ordyn_velk::Receiver<Event>& rx, std::chrono::milliseconds limit = 10s) {
    // Collects events until the receive gives anything but a value, so the loop also stops when
    // the limit passes; tests that care whether the channel really ended check `senders_gone`
    // afterwards.
    std::vector<Event> out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        std::optional<Event> e;
        // The deadline is absolute, so the whole drain is bounded by `limit` rather than each
        // receive.
        const auto status = rx.recv_until(e, deadline);
        if (status != ordyn_velk::RecvStatus::Value) break;
        out.push_back(std::move(*e));
    }
    return out;
}

// One receive with a relative timeout; an empty result means nothing came in time or the channel
// ended.
template <class Event>
std::optional<Event> next(ordyn_velk::Receiver<Event>& rx, std::chrono::milliseconds limit = 10s) {
    std::optional<Event> e;
    rx.recv_for(e, limit);
    return e;
}

TEST(ChatStream, DeliversEventsInOrderAndEndsAtDone) {
    FakeHttpServer server;
    auto stream = server.sse("POST", "/chat/stream");
    ApiClient client = client_for(server);
    client.set_token("tok");
    // The message carries a UTF-8 check mark, which must reach the request body as raw bytes
    // without escaping.
    auto rx = client.chat_stream("hello \xE2\x9C\x93", std::string("c/1"));
    ASSERT_TRUE(rx) << rx.error();

    // A comment block becomes a heartbeat with zero idle time.
    stream->push(": connected\n\n");
    stream->push_event("chunk", R"({"content":"Hel"})");
    // This push uses CRLF line endings, then starts an event name that the next push completes, so
    // blocks must be rejoined across reads.
    stream->push("event: chunk\r\ndata: {\"content\":\"lo\"}\r\n\r\nevent: thin");
    stream->push("king\ndata: {\"content\":\"hm\"}\n");
    // The blank line that begins this push ends the thinking block; the chunk after `done` must
    // never be delivered.
    stream->push(
        "\nevent: done\ndata: {\"chat_id\":\"c/1\",\"token_usage\":{\"total_tokens\":9}}\n\n"
        "event: chunk\ndata: {\"content\":\"after done\"}\n\n");
    const auto events = drain(*rx);
    // Members that `done` leaves out are empty, and of the token usage only the total is set.
    const std::vector<StreamEvent> expected = {
        E::Heartbeat{0, 300000},
        E::Chunk{"Hel"},
        E::Chunk{"lo"},
        E::Thinking{"hm"},
        E::Done{"c/1", TokenUsage{std::nullopt, std::nullopt, 9}, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(rx->senders_gone()) << "the channel ends after the final event";

    const auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/chat/stream");
    EXPECT_EQ(req.body, "{\"chat_id\":\"c/1\",\"message\":\"hello \xE2\x9C\x93\"}");
    EXPECT_EQ(req.header("Accept"), "text/event-stream");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Authorization"), "Bearer tok");
    // The reader let go of the connection once the turn was over.
    EXPECT_TRUE(stream->wait_client_closed(5s));
}

// The same stream format served as a single reply with a declared type instead of a held
// connection.
TEST(ChatStream, WholeBodyInOneReply) {
    // A server may answer with the complete body at once instead of streaming.
    FakeHttpServer server;
    ApiClient client = client_for(server);
    Reply reply =
        Reply::text(200, "event: chunk\ndata: {\"content\":\"all\"}\n\nevent: done\ndata: {}\n\n");
    reply.content_type = "text/event-stream";
    server.on("POST", "/chat/stream", reply);
    auto rx = client.chat_stream("hi", std::nullopt);
    ASSERT_TRUE(rx) << rx.error();
    EXPECT_EQ(drain(*rx), (std::vector<StreamEvent>{E::Chunk{"all"}, E::Done{}}));

    // Without a `done`, a body that ends cleanly still yields its chunk and then the closed-early
    // error.
    reply.body = "event: chunk\ndata: {\"content\":\"all\"}\n\n";
    server.on("POST", "/chat/stream", reply);
    auto cut = client.chat_stream("hi", std::nullopt);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(drain(*cut), (std::vector<StreamEvent>{E::Chunk{"all"},
                                                     E::Error{std::string(kStreamClosedEarly)}}));
}

// A non-2xx answer fails `chat_stream` itself with the status and body, and no channel is opened.
TEST(ChatStream, BodyWithoutChatIdAndRefusedStart) {
    FakeHttpServer server;
    server.on("POST", "/chat/stream", Reply::text(401, "token expired"));
    ApiClient client = client_for(server);
    auto refused = client.chat_stream("hi", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ClientError::http(401, "token expired"));
    // With no chat id, the body holds only the message member.
    EXPECT_EQ(server.requests().at(0).body, R"({"message":"hi"})");

    // The address of a server that has already been destroyed gives a port nobody listens on.
    std::string dead;
    {
        FakeHttpServer gone;
        dead = gone.base_url();
    }
    client.set_base_url(dead);
    auto unreachable = client.chat_stream("hi", std::nullopt);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().is_network());
}

// An unfinished final block is dropped in both cases. A clean end reports `kStreamClosedEarly`,
// while a cut connection reports a different, non-empty transport message.
TEST(ChatStream, EndsWithAnErrorWhenTheBodyStopsEarly) {
    struct Case {
        const char* name;
        bool abort;  // cut the connection instead of ending the body
    };
    for (const Case c : {Case{"ended", false}, Case{"cut", true}}) {
        FakeHttpServer server;
        auto stream = server.sse("POST", "/chat/stream");
        ApiClient client = client_for(server);
        auto rx = client.chat_stream("hi", std::nullopt);
        ASSERT_TRUE(rx) << rx.error();
        stream->push_event("chunk", R"({"content":"partial"})");
        stream->push("event: chunk\ndata: {\"content\":\"never fin");  // unfinished block
        // Waiting for the bytes to reach the client keeps the close from overtaking them.
        ASSERT_TRUE(stream->wait_flushed(5s));
        c.abort ? stream->abort() : stream->close();
        const auto events = drain(*rx);
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0], (E{E::Chunk{"partial"}})) << c.name;
        const auto* err = events[1].get_if<E::Error>();
        ASSERT_TRUE(err) << c.name;
        if (c.abort) {
            EXPECT_NE(err->error, kStreamClosedEarly) << c.name;
            EXPECT_FALSE(err->error.empty());
        } else {
            EXPECT_EQ(err->error, kStreamClosedEarly);
        }
    }
}

TEST(ChatStream, HeartbeatsWhileSilentThenIdleError) {
    FakeHttpServer server;
    auto stream = server.sse("POST", "/chat/stream");
    // A 40 ms heartbeat interval and an 800 ms idle limit, as the checks below show.
    StreamTiming timing{40ms, 800ms};
    ApiClient client = client_for(server, timing);
    auto rx = client.chat_stream("hi", std::nullopt);
    ASSERT_TRUE(rx) << rx.error();

    // Silence: heartbeats come about one interval apart, with growing idle time.
    auto first = next(*rx);
    auto second = next(*rx);
    ASSERT_TRUE(first && second);
    const auto* h1 = first->get_if<E::Heartbeat>();
    const auto* h2 = second->get_if<E::Heartbeat>();
    ASSERT_TRUE(h1 && h2);
    // Each heartbeat carries the silence so far, so the second is at least two intervals in.
    EXPECT_GE(h1->idle_ms, 40u);
    EXPECT_GE(h2->idle_ms, 80u);
    EXPECT_GT(h2->idle_ms, h1->idle_ms);
    EXPECT_EQ(h1->idle_timeout_ms, 800u);

    // Bytes reset the idle time.
    stream->push_event("chunk", R"({"content":"x"})");
    std::vector<StreamEvent> events;
    // Skips the heartbeats that arrive before the chunk.
    while (auto e = next(*rx)) {
        if (e->is<E::Chunk>()) break;
    }
    auto after = next(*rx);
    ASSERT_TRUE(after);
    ASSERT_TRUE(after->is<E::Heartbeat>()) << "the silence counts again from the chunk";
    EXPECT_GE(after->get_if<E::Heartbeat>()->idle_ms, 40u);

    // Silence past the limit fails the turn and closes the connection.
    events = drain(*rx);
    ASSERT_FALSE(events.empty());
    const auto* err = events.back().get_if<E::Error>();
    ASSERT_TRUE(err);
    // After the chunk, more than 800 ms of silence ends the channel with exactly this text, and
    // every earlier event is a heartbeat.
    EXPECT_EQ(err->error, idle_error_text(800ms));
    // The text gives the limit in whole seconds: five minutes reads as 300s.
    EXPECT_EQ(idle_error_text(std::chrono::minutes(5)),
              "Stream idle for 300s \xE2\x80\x94 server may be hung or unreachable");
    for (size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_TRUE(events[i].is<E::Heartbeat>());
    EXPECT_TRUE(stream->wait_client_closed(5s));
}

// Forty comments 20 ms apart cover about 800 ms, past the 600 ms limit, yet `done` still arrives.
// Exactly forty heartbeats have zero idle time; any others are interval heartbeats.
TEST(ChatStream, CommentsCountAsActivity) {
    FakeHttpServer server;
    auto stream = server.sse("POST", "/chat/stream");
    ApiClient client = client_for(server, StreamTiming{100ms, 600ms});
    auto rx = client.chat_stream("hi", std::nullopt);
    ASSERT_TRUE(rx) << rx.error();
    // Comments keep a stream alive well past its idle limit; each shows up
    // as a heartbeat with no idle time.
    for (int i = 0; i < 40; ++i) {
        stream->push(": ping\n\n");
        std::this_thread::sleep_for(20ms);
    }
    stream->push_event("done", "{}");
    const auto events = drain(*rx);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().is<E::Done>());
    int comments = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const auto* h = events[i].get_if<E::Heartbeat>();
        ASSERT_TRUE(h) << "only heartbeats before done";
        if (h->idle_ms == 0) ++comments;
        EXPECT_EQ(h->idle_timeout_ms, 600u);
    }
    EXPECT_EQ(comments, 40);
}

// Leaving the block that holds the receiver must close the connection, both when the reader waits
// on the socket and when it is stuck sending into a full channel.
TEST(ChatStream, DroppingTheReceiverClosesTheConnection) {
    struct Case {
        const char* name;
        int unread_events;  // 100 fills the channel so the reader is blocked on it
    };
    for (const Case c : {Case{"idle reader", 0}, Case{"reader blocked on a full channel", 100}}) {
        FakeHttpServer server;
        auto stream = server.sse("POST", "/chat/stream");
        ApiClient client = client_for(server);
        {
            auto rx = client.chat_stream("hi", std::nullopt);
            ASSERT_TRUE(rx) << rx.error();
            stream->push_event("chunk", R"({"content":"one"})");
            auto first = next(*rx);
            ASSERT_TRUE(first) << c.name;
            for (int i = 0; i < c.unread_events; ++i)
                stream->push_event("chunk", R"({"content":"x"})");
            ASSERT_TRUE(stream->wait_flushed(5s)) << c.name;
            // The connection stays open while the receiver lives.
            EXPECT_FALSE(stream->client_closed()) << c.name;
        }  // receiver dropped here, mid-stream
        EXPECT_TRUE(stream->wait_client_closed(5s)) << c.name;
    }
}

// Seventeen MiB of data with no blank line exceeds the 16 MiB cap on one pending event, so the
// only event is an error naming the cap, and the connection is closed.
TEST(ChatStream, OversizedUnfinishedEventFailsTheTurn) {
    FakeHttpServer server;
    auto stream = server.sse("POST", "/chat/stream");
    ApiClient client = client_for(server);
    auto rx = client.chat_stream("hi", std::nullopt);
    ASSERT_TRUE(rx) << rx.error();
    stream->push("event: chunk\ndata: ");
    const std::string mib(1024 * 1024, 'x');
    for (int i = 0; i < 17; ++i)
        stream->push(mib);  // never a blank line
    const auto events = drain(*rx);
    ASSERT_EQ(events.size(), 1u);
    const auto* err = events[0].get_if<E::Error>();
    ASSERT_TRUE(err);
    EXPECT_NE(err->error.find("16 MiB"), std::string::npos) << err->error;
    EXPECT_TRUE(stream->wait_client_closed(5s));
}

TEST(GoalStream, DeliversStepEventsAndEndsAtDone) {
    FakeHttpServer server;
    // The slash in the goal id is percent-encoded in the path.
    auto stream = server.sse("POST", "/goals/g%2F1/step/stream");
    ApiClient client = client_for(server);
    client.set_token("tok");
    auto rx = client.goal_step_stream("g/1");
    ASSERT_TRUE(rx) << rx.error();
    stream->push(": comments are ignored here\n\n");
    stream->push_event("step_start", R"({"goal":{"id":"g/1"}})");
    stream->push_event("step_tool_call", "{}");
    stream->push_event("step_tool_result", R"({"tool":"t","success":true,"result_summary":"ok"})");
    stream->push_event("step_chunk", R"({"content":"c"})");
    stream->push_event("done", "{}");
    stream->push_event("step_chunk", R"({"content":"late"})");
    const auto events = drain(*rx);
    // An empty `step_tool_call` gives an empty tool name and no arguments, and `step_start`
    // defaults its second member to 0. The comment block and the chunk after `done` produce
    // nothing.
    const std::vector<GoalStreamEvent> expected = {
        G::StepStart{Json{{"id", "g/1"}}, 0},
        G::StepToolCall{"", std::nullopt},
        G::StepToolResult{"t", true, "ok"},
        G::StepChunk{"c"},
        G::Done{Json()},
    };
    EXPECT_EQ(events, expected);
    const auto req = server.requests().at(0);
    // A goal step sends an empty JSON object as its body.
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.header("Accept"), "text/event-stream");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Authorization"), "Bearer tok");
}

TEST(GoalStream, EndingsAndFailures) {
    FakeHttpServer server;
    ApiClient client = client_for(server);

    // Silence yields nothing (no heartbeats); an early end just ends the channel.
    auto quiet = server.sse("POST", "/goals/a/step/stream");
    auto rx = client.goal_step_stream("a");
    ASSERT_TRUE(rx) << rx.error();
    std::optional<GoalStreamEvent> none;
    // No heartbeats: silence times out instead of producing events.
    EXPECT_EQ(rx->recv_for(none, 100ms), ordyn_velk::RecvStatus::Timeout);
    quiet->push("event: step_chunk\ndata: {\"content\":\"unfinished\"}\n");
    quiet->close();
    // Unlike a chat stream, a clean early end with an unfinished block just closes the channel,
    // with no error event.
    EXPECT_TRUE(drain(*rx).empty());

    // A cut connection is an Error with the transport's words.
    auto cut = server.sse("POST", "/goals/b/step/stream");
    auto rx2 = client.goal_step_stream("b");
    ASSERT_TRUE(rx2) << rx2.error();
    cut->push_event("step_chunk", R"({"content":"x"})");
    ASSERT_TRUE(cut->wait_flushed(5s));
    cut->abort();
    const auto events = drain(*rx2);
    // The pushed chunk, then the error from the cut.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].is<G::Error>());

    // A refused start is an HTTP error and no stream.
    server.on("POST", "/goals/c/step/stream", Reply::text(500, "boom"));
    auto refused = client.goal_step_stream("c");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "HTTP 500: boom");

    // Dropping the receiver closes the connection.
    auto open = server.sse("POST", "/goals/d/step/stream");
    {
        auto rx3 = client.goal_step_stream("d");
        ASSERT_TRUE(rx3) << rx3.error();
        // The receiver is dropped only once the server has seen the connection.
        ASSERT_TRUE(open->wait_connected(5s));
    }
    EXPECT_TRUE(open->wait_client_closed(5s));
}

}  // namespace
