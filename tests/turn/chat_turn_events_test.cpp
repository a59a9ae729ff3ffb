/*
 * Tests how the chat app folds worker events into the shared turn state. Streamed text, reasoning
 * and tool calls grow a live turn; a finished, cancelled or failed turn turns it into at most one
 * assistant message; tool confirmation requests are answered from loaded permissions or remembered
 * approvals, or else shown. Each test sets fields through the fixture's `state()` handle, feeds
 * events with `apply` or `apply_list`, then reads the state back. It also checks the commands
 * recorded by `sent()` or `sent_exactly`. Repeated `sent_exactly` checks within one test show that
 * each check covers only the commands sent since the previous one.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/chat_turn_events.hpp"
#include "ordyn_velk/reply_hash.hpp"
#include "screens/chat/composer.hpp"
#include "turn_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
namespace cmd = ordyn_gui::worker::cmd;
using ordyn_gui::worker::WorkerEvent;
using ordyn_velk::reply_hash::reply_text_hash;
using turn_tests::TurnTest;

// Short names for the three statuses, so the expected-call tables stay on one line per entry.
constexpr auto Running = ToolCallStatus::Running;
constexpr auto Succeeded = ToolCallStatus::Succeeded;
constexpr auto Failed = ToolCallStatus::Failed;

// Builds an expected entry with fields in the order name, summary, params, status. Summary and
// params default to empty, which matches a call whose result carried no summary or whose start
// carried no params.
ToolCallEntry call(std::string name, ToolCallStatus status, std::optional<std::string> summary = {},
                   std::optional<Json> params = {}) {
    // Uses aggregate order, so the field order of ToolCallEntry must match this argument order.
    return ToolCallEntry{std::move(name), std::move(summary), std::move(params), status};
}

// The fixture adds one helper that puts the state mid-turn, so each case can start from a known
// partial reply.
class ChatTurnEvents : public TurnTest {
  protected:
    // A turn in progress: what has streamed so far, as the worker left it.
    void stream(std::string text, std::string thinking, std::vector<ToolCallEntry> calls) {
        // The handle lives only for this call, which lets callers take their own `state()` handle
        // before and after it.
        auto s = state();
        // Marks the turn as streaming, so the events applied next meet the state a running turn
        // would have.
        s->streaming = true;
        s->stream_text = std::move(text);
        s->stream_thinking = std::move(thinking);
        s->stream_tool_calls = std::move(calls);
    }
};

// Each case resets the live turn and replays its events. It then checks the three stream buffers,
// and checks that nothing was moved into the transcript.
TEST_F(ChatTurnEvents, StreamedPartsGrowTheLiveTurn) {
    const Json params = {{"path", "a.txt"}};
    struct Case {
        const char* name;
        std::function<void()> stream;
        std::string text;
        std::string thinking;
        std::vector<ToolCallEntry> calls;
    };
    const Case cases[] = {
        {"text and reasoning append",
         [&] {
             // Text and reasoning chunks interleave yet land in separate buffers: "Hel" + "lo"
             // gives "Hello", and "Let me " + "think" gives "Let me think".
             apply(ev::StreamChunk{"Hel"}, ev::StreamThinking{"Let me "}, ev::StreamChunk{"lo"},
                   ev::StreamThinking{"think"});
         },
         "Hello",
         "Let me think",
         {}},
        {"a prefixed call keeps its server mark; its result finishes it by the full name",
         [&] {
             // The entry keeps the full "ordyn:" name from the call event, and the result under
             // that same name sets it to Succeeded with summary "12 lines".
             apply(ev::StreamToolCall{params, "ordyn:file_read"},
                   ev::StreamToolResult{true, "12 lines", "ordyn:file_read"});
         },
         "",
         "",
         {call("ordyn:file_read", Succeeded, "12 lines", params)}},
        {"a result under the short name finishes a prefixed call",
         [&] {
             // The result's name "dir_list" lacks the prefix, yet it still finds the running
             // "ordyn:dir_list". Its failure and summary "denied" are applied while the null
             // params stay.
             apply(ev::StreamToolCall{std::nullopt, "ordyn:dir_list"},
                   ev::StreamToolResult{false, "denied", "dir_list"});
         },
         "",
         "",
         {call("ordyn:dir_list", Failed, "denied")}},
        {"two running calls of one name: every result finishes the later one",
         [&] {
             // Both results land on the second call. "first" marks it Succeeded, then the failing
             // result without a summary overwrites that with Failed and no summary. The earlier
             // call stays Running, and its null params stay too.
             apply(ev::StreamToolCall{std::nullopt, "shell_exec"},
                   ev::StreamToolCall{params, "shell_exec"},
                   ev::StreamToolResult{true, "first", "shell_exec"},
                   ev::StreamToolResult{false, std::nullopt, "shell_exec"});
         },
         "",
         "",
         {call("shell_exec", Running), call("shell_exec", Failed, std::nullopt, params)}},
        {"a result that matches nothing is dropped",
         [&] {
             // "file_write" names no running call, so the result is ignored and "file_read" stays
             // Running.
             apply(ev::StreamToolCall{std::nullopt, "file_read"},
                   ev::StreamToolResult{true, "x", "file_write"});
         },
         "",
         "",
         {call("file_read", Running)}},
    };

    for (const Case& c : cases) {
        // Clears all three buffers and sets streaming, so each case starts from the same empty
        // turn.
        stream("", "", {});
        c.stream();
        auto s = state();
        EXPECT_EQ(s->stream_text, c.text) << c.name;
        EXPECT_EQ(s->stream_thinking, c.thinking) << c.name;
        EXPECT_EQ(s->stream_tool_calls, c.calls) << c.name;
        // Streaming alone never adds a message; only an end event does that.
        EXPECT_TRUE(s->messages.empty()) << c.name;
    }
    // Checked once after all cases: none of these stream events makes the app send a command.
    EXPECT_TRUE(sent().empty());
}

// Reply chunks that parse as a JSON object with a string `__tool_event` member are tool events;
// any other chunk is appended to the reply text unchanged.
TEST_F(ChatTurnEvents, ChunksHoldingToolEventsGrowTheCallsAndOthersStayText) {
    // Sized so that a quoted summary hits the cut exactly: quote + 118 x + quote is 120 bytes and
    // stays whole.
    const std::string long_result(118, 'x');  // 120 bytes with its quotes, 121 with one more
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string text;
        std::vector<ToolCallEntry> calls;
    };
    const std::vector<Case> cases = {
        {"a call without a name takes \"tool\" and its arguments",
         {R"({"__tool_event":"call","arguments":{"q":1}})"},
         "",
         {call("tool", Running, std::nullopt, Json{{"q", 1}})}},
        {"params win over arguments, and the prefix is kept",
         {R"({"__tool_event":"call","name":"ordyn:web","params":null,"arguments":{"q":1}})"},
         "",
         {call("ordyn:web", Running, std::nullopt, Json(nullptr))}},
        {"a result finishes the prefixed entry by its full name, with the compact result",
         {R"({"__tool_event":"call","name":"ordyn:web"})",
          R"({"__tool_event":"result","name":"ordyn:web","success":true,"result":{"b":[1, 2],"a":"x"}})"},
         "",
         {call("ordyn:web", Succeeded, R"({"a":"x","b":[1,2]})")}},
        {"an error is the summary; a missing success is a failure",
         {R"({"__tool_event":"call","name":"file_read"})",
          R"({"__tool_event":"result","name":"file_read","error":"no such file","result":"ignored"})"},
         "",
         {call("file_read", Failed, "no such file")}},
        {"a string result keeps its quotes; 121 bytes are cut to 120 and \"...\"",
         {R"({"__tool_event":"call","name":"a"})", R"({"__tool_event":"call","name":"b"})",
          R"({"__tool_event":"result","name":"a","success":true,"result":")" + long_result +
              R"("})",
          R"({"__tool_event":"result","name":"b","success":true,"result":")" + long_result +
              R"(y"})"},
         "",
         {call("a", Succeeded, "\"" + long_result + "\""),
          call("b", Succeeded, "\"" + long_result + "y...")}},
        {"a cut never splits a character",
         {R"({"__tool_event":"call","name":"a"})",
          R"({"__tool_event":"result","name":"a","success":true,"result":")" +
              std::string(118, 'x') + "\xc3\xa9" + R"("})"},
         "",
         {call("a", Succeeded, "\"" + std::string(118, 'x') + "...")}},
        {"a result without a result member has no summary; one that matches nothing is dropped",
         {R"({"__tool_event":"call","name":"a"})",
          R"({"__tool_event":"result","name":"a","success":true})",
          R"({"__tool_event":"result","name":"zzz","success":true})"},
         "",
         {call("a", Succeeded)}},
        {"a tool event of another kind is neither text nor a call",
         {R"({"__tool_event":"progress","name":"a"})"},
         "",
         {}},
        {"text that mentions the word, or is not an object with a string member, is reply text",
         {"The field __tool_event marks tool events. ", R"({"__tool_event": 5})",
          R"(["__tool_event"])", R"({"__tool_event":"call")"},
         R"(The field __tool_event marks tool events. {"__tool_event": 5}["__tool_event"]{"__tool_event":"call")",
         {}},
    };

    for (const Case& c : cases) {
        stream("", "", {});
        std::vector<WorkerEvent> events;
        for (const std::string& chunk : c.chunks)
            events.push_back(ev::StreamChunk{chunk});
        // Applies the chunks as one list, so later results can find calls started by earlier
        // chunks in the same batch.
        apply_list(std::move(events));
        auto s = state();
        EXPECT_EQ(s->stream_text, c.text) << c.name;
        EXPECT_EQ(s->stream_tool_calls, c.calls) << c.name;
    }
}

// One finished turn yields at most one assistant message. Its tool calls are also stored by the
// hash of its text, and the done event's chat id, usage and time are applied.
TEST_F(ChatTurnEvents, DoneFoldsTheTurnIntoOneAssistantMessage) {
    const TokenUsage usage{.prompt_tokens = 10, .completion_tokens = 5, .total_tokens = 15};
    const std::vector<ToolCallEntry> calls = {call("file_read", Succeeded, "ok")};
    struct Case {
        const char* name;
        std::string text, thinking;
        std::vector<ToolCallEntry> calls;
        ev::StreamDone done;
        std::optional<ChatMessage> message;  // timestamp not compared
        std::string chat_after;
    };
    // The expected message when text, reasoning, calls, usage and time are all present.
    ChatMessage full;
    full.set_role("assistant");
    full.content = "Done.";
    full.set_tool_calls(calls);
    full.set_thinking("why");
    full.token_usage = usage;
    full.execution_time_ms = 1200;
    // The expected message when only calls streamed: there is no content, thinking, usage or time.
    ChatMessage calls_only;
    calls_only.set_role("assistant");
    calls_only.set_tool_calls(calls);

    const std::vector<Case> cases = {
        {"text, reasoning and calls", "Done.", "why", calls, ev::StreamDone{usage, "c2", 1200},
         full, "c2"},
        {"calls without text", "", "", calls, ev::StreamDone{std::nullopt, "", std::nullopt},
         calls_only, "c1"},
        {"reasoning alone is discarded",
         "",
         "just thinking",
         {},
         ev::StreamDone{usage, "", 5},
         std::nullopt,
         "c1"},
    };
    for (const Case& c : cases) {
        {
            // Each case starts from the same chat "c1", with a stale error that the done event is
            // expected to clear and with zeroed time totals.
            auto s = state();
            s->messages.clear();
            s->tool_calls_by_text.clear();
            s->chat_id = "c1";
            s->last_chat_error = "timeout";
            s->exec_time_total_ms = 0;
            s->exec_time_count = 0;
        }
        stream(c.text, c.thinking, c.calls);
        apply(c.done);
        auto s = state();
        if (c.message) {
            ASSERT_EQ(s->messages.size(), 1u) << c.name;
            ChatMessage got = s->messages[0];
            EXPECT_FALSE(got.timestamp().empty()) << c.name;
            // The timestamp is only checked to be set, then blanked, so the rest of the message
            // can be compared with the expected one.
            got.time = ChatMessage::kNoTime;
            EXPECT_EQ(got, *c.message) << c.name;
        } else {
            EXPECT_TRUE(s->messages.empty()) << c.name;
        }
        if (!c.calls.empty()) {
            // Stored calls are keyed by the hash of the reply text. In the calls-only case that is
            // the hash of the empty string.
            ASSERT_EQ(s->tool_calls_by_text.count(reply_text_hash(c.text)), 1u) << c.name;
            EXPECT_EQ(s->tool_calls_by_text.at(reply_text_hash(c.text)), c.calls) << c.name;
        } else {
            // A turn without calls stores nothing, so no empty list is kept under the text's hash.
            EXPECT_TRUE(s->tool_calls_by_text.empty()) << c.name;
        }
        EXPECT_EQ(s->chat_id, c.chat_after) << c.name;
        EXPECT_TRUE(s->stream_text.empty() && s->stream_thinking.empty() &&
                    s->stream_tool_calls.empty())
            << c.name;
        EXPECT_FALSE(s->streaming) << c.name;
        EXPECT_FALSE(s->last_chat_error) << c.name;
        // The count grows by one only when the done event carries a time; a missing time adds 0 to
        // the total.
        const bool timed = c.done.execution_time_ms.has_value();
        EXPECT_EQ(s->exec_time_count, timed ? 1u : 0u) << c.name;
        EXPECT_EQ(s->exec_time_total_ms, c.done.execution_time_ms.value_or(0)) << c.name;
    }
    // Each finished turn reloads the chat list for its message counts.
    EXPECT_TRUE(sent_exactly(cmd::LoadChats{}, cmd::LoadChats{}, cmd::LoadChats{}));
}

// A new turn whose text hashes like an old one replaces the stored list, and the time totals stop
// at their type's maximum instead of wrapping.
TEST_F(ChatTurnEvents, DoneReplacesStoredCallsAndSaturatesTheTimeTotals) {
    {
        auto s = state();
        s->tool_calls_by_text[reply_text_hash("Same")] = {call("old", Failed)};
        // One below the 64-bit maximum: adding this turn's 10 ms must give the maximum, not wrap
        // to 8.
        s->exec_time_total_ms = std::numeric_limits<std::uint64_t>::max() - 1;
        // The count is already at its 32-bit maximum, so one more timed turn must leave it there.
        s->exec_time_count = std::numeric_limits<std::uint32_t>::max();
    }
    stream("Same", "", {call("new", Succeeded)});
    apply(ev::StreamDone{std::nullopt, "c", 10});
    auto s = state();
    EXPECT_EQ(s->tool_calls_by_text.at(reply_text_hash("Same")),
              std::vector{call("new", Succeeded)});
    EXPECT_EQ(s->exec_time_total_ms, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s->exec_time_count, std::numeric_limits<std::uint32_t>::max());
}

// Each finished turn sends only the first queued message, adds it to the transcript as a user
// message and records it as the last user message.
TEST_F(ChatTurnEvents, EachDoneSendsTheOldestQueuedMessage) {
    app->composer.queued_messages = {"second question", "third question"};
    state()->chat_id = "c1";

    stream("First answer", "", {});
    // An empty chat id in the done event keeps "c1", so the queued message goes to "c1".
    apply(ev::StreamDone{std::nullopt, "", std::nullopt});
    {
        auto s = state();
        ASSERT_EQ(s->messages.size(), 2u);
        EXPECT_EQ(s->messages[0].content, "First answer");
        EXPECT_EQ(s->messages[1].role_name(), "user");
        EXPECT_EQ(s->messages[1].content, "second question");
        EXPECT_FALSE(s->messages[1].timestamp().empty());
        EXPECT_EQ(s->last_user_message, "second question");
    }
    EXPECT_EQ(app->composer.queued_messages, std::vector<std::string>{"third question"});
    // The chat list is reloaded for its message counts, then the next goes.
    EXPECT_TRUE(sent_exactly(cmd::LoadChats{}, cmd::SendMessage{"second question", "c1"}));

    // The chat the finished turn names is the one the next message goes to.
    stream("Second answer", "", {});
    // This done event names "c9", so the third question goes to "c9", not "c1".
    apply(ev::StreamDone{std::nullopt, "c9", std::nullopt});
    EXPECT_TRUE(app->composer.queued_messages.empty());
    EXPECT_TRUE(sent_exactly(cmd::LoadChats{}, cmd::SendMessage{"third question", "c9"}));
    // The newly sent question is added to the transcript after the second answer.
    EXPECT_EQ(state()->messages.back().content, "third question");

    stream("Third answer", "", {});
    apply(ev::StreamDone{std::nullopt, "", std::nullopt});
    // The queue is now empty, so the finished turn only reloads the chat list.
    EXPECT_TRUE(sent_exactly(cmd::LoadChats{}));
}

// A cancel keeps what streamed as one assistant message ending in "_(cancelled)_". It clears the
// tool prompt and its queue and empties the composer's queue, all without sending anything.
TEST_F(ChatTurnEvents, CancelKeepsWhatStreamedAndDropsTheQueue) {
    struct Case {
        const char* name;
        std::string text, thinking;
        std::vector<ToolCallEntry> calls;
        std::optional<std::string> event_chat;
        std::optional<std::string> content;  // none: no message
        // The chat id after the event: only a non-empty id in the event replaces "c1".
        std::string chat_after;
    };
    const std::vector<Case> cases = {
        {"nothing streamed", "", "", {}, std::nullopt, std::nullopt, "c1"},
        {"text", "Partial", "", {}, "c2", "Partial\n\n_(cancelled)_", "c2"},
        {"tool calls only", "", "", {call("file_read", Running)}, "", "_(cancelled)_", "c1"},
        {"reasoning only", "", "hmm", {}, std::nullopt, "_(cancelled)_", "c1"},
    };
    for (const Case& c : cases) {
        {
            auto s = state();
            s->messages.clear();
            s->chat_id = "c1";
            // A shown prompt and a queued one are set up so the test can check that the cancel
            // drops both.
            s->pending_tool = PendingToolCall{"file_delete", "k1", "c1", Json(nullptr)};
            s->pending_tool_queue.push_back(
                PendingToolCall{"file_move", "k2", "c1", Json(nullptr)});
        }
        // A queued message that the cancel must discard rather than send.
        app->composer.queued_messages = {"never sent"};
        stream(c.text, c.thinking, c.calls);
        apply(ev::ChatCancelled{c.event_chat});

        auto s = state();
        if (c.content) {
            ASSERT_EQ(s->messages.size(), 1u) << c.name;
            const ChatMessage& m = s->messages[0];
            EXPECT_EQ(m.role_name(), "assistant") << c.name;
            EXPECT_EQ(m.content, *c.content) << c.name;
            EXPECT_EQ(m.tool_calls(), c.calls) << c.name;
            // Reasoning is kept only when some streamed; an empty buffer gives no thinking at all.
            EXPECT_EQ(m.thinking(), c.thinking.empty() ? std::nullopt : std::optional(c.thinking))
                << c.name;
            // A cancelled turn carries no token usage and no execution time.
            EXPECT_FALSE(m.token_usage || m.execution_time_ms) << c.name;
        } else {
            EXPECT_TRUE(s->messages.empty()) << c.name;
        }
        EXPECT_EQ(s->chat_id, c.chat_after) << c.name;
        EXPECT_FALSE(s->pending_tool) << c.name;
        EXPECT_TRUE(s->pending_tool_queue.empty()) << c.name;
        EXPECT_FALSE(s->streaming) << c.name;
        EXPECT_TRUE(s->stream_text.empty() && s->stream_thinking.empty() &&
                    s->stream_tool_calls.empty())
            << c.name;
        EXPECT_TRUE(app->composer.queued_messages.empty()) << c.name;
    }
    // Nothing is sent for a cancel, not even the chat list reload that a finished turn causes.
    EXPECT_TRUE(sent().empty());
}

// A failure adds one assistant message: streamed text, a blank line, then "**Chat failed
// [label]:**" and a hint. The label is stored as the last chat error, and the composer's queue
// stays as it was.
TEST_F(ChatTurnEvents, FailureAddsTheClassifiedMessageAndKeepsTheQueue) {
    struct Case {
        std::string streamed;
        std::string error;
        std::optional<std::string> event_chat;
        std::string content;
        std::string label;
        std::string chat_after;
    };
    const std::vector<Case> cases = {
        {"", "HTTP 401: unauthorized", std::nullopt,
         "**Chat failed [auth]:** The server refused the request (HTTP 401).\n\n_Sign in again: "
         "Logout in the top bar, then sign in._",
         "auth", "c1"},
        {"Half a reply", "Stream idle for 300s \u2014 server may be hung or unreachable", "c2",
         "Half a reply\n\n**Chat failed [timeout]:** Stream idle for 300s \u2014 server may be "
         "hung or "
         "unreachable\n\n_Server slow or unreachable. Press Retry below to try again._",
         "timeout", "c2"},
        {"", "Cancelled", "", "**Chat failed [cancelled]:** Cancelled", "cancelled", "c1"},
        // A dropped connection is said in words, not in the transfer library's.
        {"Half", "transfer closed with outstanding read data remaining", std::nullopt,
         "Half\n\n**Chat failed [network]:** The connection to the server was lost before the "
         "reply finished.\n\n_Check your connection, then press Retry below. The deployment's "
         "name in the top bar opens the deployments screen._",
         "network", "c1"},
        {"", "", std::nullopt,
         "**Chat failed [error]:** \n\n_The logs panel (Settings in the top bar) has the full "
         "error; press Retry below to try again._",
         "error", "c1"},
    };
    for (const Case& c : cases) {
        {
            auto s = state();
            s->messages.clear();
            s->chat_id = "c1";
            // Heartbeat, retry status and a shown tool prompt are set here so the test can check
            // that the failure clears them all.
            s->heartbeat = HeartbeatStatus{5000, 300000, {}};
            s->retry_status = RetryStatus{"busy", {}, std::nullopt, 1, 3};
            s->pending_tool = PendingToolCall{"x", "k", "c1", Json(nullptr)};
        }
        app->composer.queued_messages = {"kept"};
        // Every case streams reasoning and a running call; both must survive into the failure
        // message.
        stream(c.streamed, "thought", {call("file_read", Running)});
        apply(ev::ChatFailed{c.event_chat, c.error});

        auto s = state();
        ASSERT_EQ(s->messages.size(), 1u) << c.error;
        const ChatMessage& m = s->messages[0];
        EXPECT_EQ(m.role_name(), "assistant");
        EXPECT_EQ(m.content, c.content);
        EXPECT_EQ(m.thinking(), "thought");
        EXPECT_EQ(m.tool_calls(), std::vector{call("file_read", Running)});
        EXPECT_EQ(s->last_chat_error, c.label);
        EXPECT_EQ(s->chat_id, c.chat_after);
        EXPECT_FALSE(s->streaming || s->heartbeat || s->retry_status || s->pending_tool) << c.error;
        // Unlike a cancel, a failure leaves queued messages to wait.
        EXPECT_EQ(app->composer.queued_messages, std::vector<std::string>{"kept"});
    }
    EXPECT_TRUE(sent().empty());
}

// A denial with no collections asks nothing, and a denial never replaces a confirmation already
// shown. Loading a chat's history fills the history window and opens it.
TEST_F(ChatTurnEvents, DeniedCollectionsAskOnceAndHistoryOpensItsWindow) {
    // An empty list of denied collections raises no prompt.
    apply(ev::CollectionAccessDenied{{}});
    EXPECT_FALSE(app->pending_confirm);

    app->pending_confirm = confirm::DeleteMemory{"k"};
    // A prompt is already open, so this denial is dropped rather than replacing it.
    apply(ev::CollectionAccessDenied{{"orders"}});
    EXPECT_EQ(app->pending_confirm, PendingConfirm(confirm::DeleteMemory{"k"}));

    app->pending_confirm.reset();
    apply(ev::CollectionAccessDenied{{"orders", "users"}});
    EXPECT_EQ(app->pending_confirm, PendingConfirm(confirm::GrantCollections{{"orders", "users"}}));

    const std::vector<Json> history = {Json{{"role", "user"}, {"content", "hi"}}};
    apply(ev::HistoryLoaded{history});
    EXPECT_EQ(app->chat_history_window.chat_history, history);
    EXPECT_TRUE(app->history_window_open);
    EXPECT_TRUE(sent().empty());
}

// ---- Tool confirmations -------------------------------------------------------

class ToolConfirmations : public TurnTest {};

// A local tool call in the open chat is answered without a prompt when the permissions settle it.
// Destructive tools are only auto-answered by a deny. Calls of another chat, server tools and
// prefixed names are always shown.
TEST_F(ToolConfirmations, LocalToolsOfTheTurnsChatAreAnsweredFromThePermissions) {
    enum class Outcome { Denied, Allowed, Shown };
    // "dir_list" is listed twice: the entry with a numeric level is skipped and the later "allow"
    // entry applies. "web_search" is allowed here yet still shown, as a server tool.
    const Json per_tool = Json::parse(R"({
        "default": "confirm",
        "tools": [
            {"name": "file_read", "level": "allow"},
            {"name": "file_write", "level": "deny"},
            {"name": "dir_list", "level": 3},
            {"name": "dir_list", "level": "allow"},
            {"name": "file_edit", "level": "confirm"},
            {"name": "file_delete", "level": "allow"},
            {"name": "file_move", "level": "deny"},
            {"name": "web_search", "level": "allow"}
        ]})");
    const Json allow_all =
        Json::parse(R"({"default": "allow", "tools": [{"name": "file_read", "level": 1}]})");
    // "tools" is not a list, so only the default can apply.
    const Json deny_all = Json::parse(R"({"default": "deny", "tools": "not a list"})");
    struct Case {
        const char* name;
        std::optional<Json> permissions;
        std::string tool;
        std::string call_chat;
        std::optional<std::string> open_chat;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"own entry allows", per_tool, "file_read", "c1", "c1", Outcome::Allowed},
        {"own entry denies", per_tool, "file_write", "c1", "c1", Outcome::Denied},
        {"entry without a string level is passed over", per_tool, "dir_list", "c1", "c1",
         Outcome::Allowed},
        {"confirm is shown", per_tool, "file_edit", "c1", "c1", Outcome::Shown},
        {"no entry: the default", per_tool, "dir_create", "c1", "c1", Outcome::Shown},
        {"default allows", allow_all, "file_read", "c1", "c1", Outcome::Allowed},
        {"default denies when tools is no list", deny_all, "agent_temp", "c1", "c1",
         Outcome::Denied},
        {"permissions not loaded", std::nullopt, "file_read", "c1", "c1", Outcome::Shown},
        {"permissions not an object", Json::array({"allow"}), "file_read", "c1", "c1",
         Outcome::Shown},
        {"destructive tool allowed by its entry", per_tool, "file_delete", "c1", "c1",
         Outcome::Shown},
        {"destructive tools allowed by default", allow_all, "shell_exec", "c1", "c1",
         Outcome::Shown},
        {"copy allowed by default", allow_all, "file_copy", "c1", "c1", Outcome::Shown},
        {"destructive tool denied", per_tool, "file_move", "c1", "c1", Outcome::Denied},
        {"another chat's call", allow_all, "file_read", "c2", "c1", Outcome::Shown},
        {"another chat's call, even a denied one", deny_all, "file_read", "c2", "c1",
         Outcome::Shown},
        {"no chat open", allow_all, "file_read", "c1", std::nullopt, Outcome::Shown},
        {"server tool", per_tool, "web_search", "c1", "c1", Outcome::Shown},
        {"prefixed name is no local tool", allow_all, "ordyn:file_read", "c1", "c1",
         Outcome::Shown},
    };
    for (const Case& c : cases) {
        // Every case uses the same call id and params, so an auto-answer can be matched field for
        // field.
        const PendingToolCall pending{c.tool, "call-7", c.call_chat, Json{{"path", "x"}}};
        {
            auto s = state();
            s->permissions = c.permissions;
            s->chat_id = c.open_chat;
            // Clears any prompt left from the previous case, so a Shown result must come from this
            // request.
            s->pending_tool.reset();
            s->pending_tool_queue.clear();
        }
        apply(ev::ToolConfirmRequested{pending});

        // Shown: nothing is sent and the request becomes the open prompt.
        if (c.outcome == Outcome::Shown) {
            EXPECT_TRUE(sent().empty()) << c.name;
            EXPECT_EQ(state()->pending_tool, pending) << c.name;
        } else {
            // Auto-answered: one decision is sent carrying the call's id, chat, tool and params,
            // with the allowed flag from the outcome. No prompt is left open.
            const cmd::ToolDecision expected{
                "call-7",     c.call_chat,         c.tool,
                std::nullopt, Json{{"path", "x"}}, c.outcome == Outcome::Allowed,
                false};
            EXPECT_TRUE(sent_exactly(expected)) << c.name;
            EXPECT_FALSE(state()->pending_tool) << c.name;
        }
        auto s = state();
        // A single request never goes to the queue, whatever the outcome.
        EXPECT_TRUE(s->pending_tool_queue.empty()) << c.name;
    }
}

// While one prompt is open, later requests queue in arrival order, and a finished turn leaves both
// the open prompt and the queue in place.
TEST_F(ToolConfirmations, FurtherPromptsWaitInOrderAndOutliveTheTurn) {
    const PendingToolCall a{"web_search", "1", "c1", Json(nullptr)};
    const PendingToolCall b{"file_delete", "2", "c1", Json{{"path", "x"}}};
    const PendingToolCall c{"file_edit", "3", "c1", Json(nullptr)};
    state()->chat_id = "c1";
    // No permissions are loaded, so all three requests are shown: the first opens and the other
    // two wait.
    apply(ev::ToolConfirmRequested{a}, ev::ToolConfirmRequested{b}, ev::ToolConfirmRequested{c});
    {
        auto s = state();
        EXPECT_EQ(s->pending_tool, a);
        ASSERT_EQ(s->pending_tool_queue.size(), 2u);
        EXPECT_EQ(s->pending_tool_queue[0], b);
        EXPECT_EQ(s->pending_tool_queue[1], c);
    }
    apply(ev::StreamDone{std::nullopt, "", std::nullopt});
    auto s = state();
    EXPECT_EQ(s->pending_tool, a);
    EXPECT_EQ(s->pending_tool_queue.size(), 2u);
    // The finished turn sends only the chat list reload, with no decision for the waiting prompts.
    EXPECT_TRUE(sent_exactly(cmd::LoadChats{}));
}

// "Allow Always" answers the tool's later calls for this run and agent, the
// way a loaded "allow" does, and never a destructive tool or another agent.
TEST_F(ToolConfirmations, AllowAlwaysAnswersLaterCallsOfThatToolForThatAgent) {
    // Approvals are remembered under agent "a1" with fixed server and deployment subdomains. The
    // agent and permissions are then switched to the case's values before the request arrives.
    enum class Outcome { Denied, Allowed, Shown };
    struct Case {
        const char* name;
        std::vector<std::string> remembered;  // under agent a1
        std::optional<std::string> agent_now;
        std::optional<Json> permissions;
        std::string tool;
        std::string call_chat;
        Outcome outcome;
    };
    const Json deny_write = Json::parse(R"({"tools":[{"name":"file_write","level":"deny"}]})");
    const std::vector<Case> cases = {
        {"remembered tool",
         {"file_write"},
         "a1",
         std::nullopt,
         "file_write",
         "c1",
         Outcome::Allowed},
        {"another tool", {"file_write"}, "a1", std::nullopt, "file_edit", "c1", Outcome::Shown},
        {"another agent", {"file_write"}, "a2", std::nullopt, "file_write", "c1", Outcome::Shown},
        {"no agent",
         {"file_write"},
         std::nullopt,
         std::nullopt,
         "file_write",
         "c1",
         Outcome::Shown},
        {"a destructive tool never",
         {"shell_exec"},
         "a1",
         std::nullopt,
         "shell_exec",
         "c1",
         Outcome::Shown},
        {"another chat's call",
         {"file_write"},
         "a1",
         std::nullopt,
         "file_write",
         "c2",
         Outcome::Shown},
        {"a loaded deny still denies",
         {"file_write"},
         "a1",
         deny_write,
         "file_write",
         "c1",
         Outcome::Denied},
        {"nothing remembered", {}, "a1", std::nullopt, "file_write", "c1", Outcome::Shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = state();
            // Forgets approvals left from the previous case before remembering this case's tools.
            forget_tool_approvals(*s);
            s->velk_server_subdomain = "velk-a";
            s->deployment_subdomain = "shop";
            s->agent_id = "a1";
            // Remembered while "a1" is the agent, so the memory is tied to "a1".
            for (const auto& tool : c.remembered)
                remember_tool_approval(*s, tool);
            // The agent in effect at request time. "a2" and no agent must both miss the remembered
            // approval.
            s->agent_id = c.agent_now;
            s->permissions = c.permissions;
            s->chat_id = "c1";
            s->pending_tool.reset();
            s->logs.clear();
        }
        const PendingToolCall pending{c.tool, "call-9", c.call_chat, Json{{"path", "n.md"}}};
        apply(ev::ToolConfirmRequested{pending});
        if (c.outcome == Outcome::Shown) {
            EXPECT_TRUE(sent().empty());
            EXPECT_EQ(state()->pending_tool, pending);
            continue;
        }
        // The same decision an Allow click sends; the server is not told
        // "always" for a local tool.
        EXPECT_TRUE(sent_exactly(cmd::ToolDecision{"call-9", c.call_chat, c.tool, std::nullopt,
                                                   Json{{"path", "n.md"}},
                                                   c.outcome == Outcome::Allowed, false}));
        auto s = state();
        EXPECT_FALSE(s->pending_tool);
        // An Info log line that mentions "Allow Always" marks an answer that came from a
        // remembered approval.
        const bool logged = std::any_of(s->logs.begin(), s->logs.end(), [](const auto& e) {
            return e.level == AppLogLevel::Info &&
                   e.message.find("Allow Always") != std::string::npos;
        });
        // The denied case answers from the loaded deny, so no such line is logged.
        EXPECT_EQ(logged, c.outcome == Outcome::Allowed);
    }
}

// Each change of agent, deployment or server, including a bare change of the deployment subdomain,
// must drop a remembered approval, so the next request is shown again.
TEST_F(ToolConfirmations, AllowAlwaysIsForgottenWhenTheAgentDeploymentOrServerChanges) {
    const PendingToolCall pending{"file_write", "call-1", "c1", Json{{"path", "n.md"}}};
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"agent activated", [&] { apply(ev::AgentActivated{false}); }},
        {"deployment connected", [&] { apply(ev::DeploymentConnected{}); }},
        {"server connected", [&] { apply(ev::ServerConnected{}); }},
        // Before the next deployment is connected: never under another one.
        {"deployment switched in the breadcrumb", [&] { state()->deployment_subdomain = "other"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = state();
            s->velk_server_subdomain = "velk-a";
            s->deployment_subdomain = "shop";
            s->agent_id = "a1";
            s->chat_id = "c1";
            s->pending_tool.reset();
            // Remembered under server "velk-a", deployment "shop" and agent "a1".
            remember_tool_approval(*s, "file_write");
        }
        c.change();
        {
            auto s = state();
            // Restores the open chat and clears any prompt the change may have set, so only the
            // approval decides the outcome.
            s->chat_id = "c1";
            s->pending_tool.reset();
        }
        (void)sent();
        apply(ev::ToolConfirmRequested{pending});
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(state()->pending_tool, pending);
    }
}

}  // namespace

namespace {

// A reply beyond the cap keeps what fits, on a character boundary, and ends
// with a line saying how much was cut; the reader of the live text is told
// it only grew, and a new turn starts a new generation.
TEST_F(ChatTurnEvents, AReplyBeyondTheCapIsCutWithALineSayingHowMuch) {
    // Fills the live text to one byte below the cap.
    const std::string big(kStreamTextCap - 1, 'a');
    apply(ev::StreamChunk{big});
    // Taken before the overflowing chunk, to show the overflow keeps the same generation.
    const std::uint64_t generation = state()->stream_text.generation();
    // "é" is two bytes: the first would fit, the character does not.
    apply(ev::StreamChunk{"\xc3\xa9" + std::string(3u << 20, 'b')});
    {
        auto s = state();
        // Not even the first byte of the two-byte character is kept, so the size stays at one
        // below the cap.
        EXPECT_EQ(s->stream_text.size(), big.size());
        // All of the chunk is counted as cut: 2 bytes plus 3 MiB, which the note later shows as
        // "3.0 MiB".
        EXPECT_EQ(s->stream_text.cut(), 2u + (3u << 20));
        EXPECT_EQ(s->stream_text.generation(), generation);
    }
    apply(ev::StreamDone{std::nullopt, "", std::nullopt});
    auto s = state();
    ASSERT_EQ(s->messages.size(), 1u);
    const std::string& content = s->messages[0].content;
    // The finished message keeps the whole kept text, and its last line states the cut size and
    // the cap.
    EXPECT_TRUE(content.starts_with(big));
    EXPECT_TRUE(content.ends_with(
        "_(The rest of this reply, 3.0 MiB, was cut: a reply is kept to at most 4 MiB.)_"))
        << content.substr(big.size());
    // After the turn the buffer, its cut count and its generation are reset, so the next turn's
    // reader sees a new generation.
    EXPECT_TRUE(s->stream_text.empty());
    EXPECT_EQ(s->stream_text.cut(), 0u);
    EXPECT_NE(s->stream_text.generation(), generation);
}

// A reply that streams in small chunks up to the cap never has its whole
// text copied in one go once it is past a small size: the reply and the
// transcript's copy of it keep one buffer from there to the end.
TEST(StreamText, AGrowingReplyKeepsOneBufferPastASmallSize) {
    // Appends 256-byte chunks until the next would pass the cap. After 128 KiB both the reply's
    // buffer and the copy kept with `reserve_for_stream` must stay at the address recorded first.
    StreamText reply;
    std::string copy;
    const std::string chunk(256, 'x');
    const char* reply_buffer = nullptr;
    const char* copy_buffer = nullptr;
    while (reply.size() + chunk.size() <= kStreamTextCap) {
        reply += chunk;
        // Reserves room for the next chunk before it is appended to the copy, so the append itself
        // never has to reallocate.
        reserve_for_stream(copy, chunk.size());
        copy += chunk;
        // Below 128 KiB the buffers may still move; the check only starts once the reply is past
        // that size.
        if (reply.size() <= (128u << 10)) continue;
        // Records both addresses at the first chunk past 128 KiB; each later chunk must find them
        // unchanged.
        if (reply_buffer == nullptr) {
            reply_buffer = reply.str().data();
            copy_buffer = copy.data();
        }
        ASSERT_EQ(reply.str().data(), reply_buffer) << "moved at " << reply.size();
        ASSERT_EQ(copy.data(), copy_buffer) << "moved at " << copy.size();
    }
    // Both ways of growing must still end with the same bytes.
    EXPECT_EQ(copy, reply.str());
}

}  // namespace

namespace {

// The confirmation counts what the undo will delete on the server: the
// stored reply and the question. A stopped or failed turn's note was made
// here and never stored.
TEST_F(ChatTurnEvents, UndoCountsOnlyTheMessagesTheServerHolds) {
    // Starts from user, assistant, user messages and a partial reply, then ends the turn in each
    // of three ways and checks the undo count.
    struct Case {
        const char* name;
        WorkerEvent end;
        std::uint64_t count;
    };
    const Case cases[] = {
        {"finished", ev::StreamDone{std::nullopt, "c1", std::nullopt}, 2},
        {"stopped", ev::ChatCancelled{"c1"}, 1},
        {"failed", ev::ChatFailed{"c1", "HTTP 500: boom"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = state();
            s->messages.clear();
            for (const char* role : {"user", "assistant", "user"}) {
                ChatMessage m;
                m.set_role(role);
                m.content = role;
                s->messages.push_back(std::move(m));
            }
        }
        stream("A partial reply", "", {});
        apply_list({c.end});
        // Counts the transcript as it stands after the end event, with the added assistant message
        // at the back.
        EXPECT_EQ(ordyn_gui::screens::undo_message_count(state()->messages), c.count);
    }
}

}  // namespace
