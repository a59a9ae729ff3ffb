// The fake velk server as the app's own client sees it: scripted streams end
// the way their scripts say, tool decisions continue a turn, and the control
// interface does what the README promises.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/api_client.hpp"
#include "fake_velk/fake_velk.hpp"
#include "fake_velk/replies.hpp"
#include "fake_velk/turns.hpp"
#include "fake_velk/world.hpp"
#include "ordyn_velk/device_flow.hpp"
#include "ordyn_velk/discovery.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ordyn_gui::client::ApiClient;
using ordyn_velk::api::GoalStreamEvent;
using ordyn_velk::api::StreamEvent;
namespace fv = ordyn_testing::fake_velk;

// Starts a fake server with no approval delay and no pacing. The fixture points the client at its
// base URL and signs in with the session token from its session JSON, so each test begins signed
// in.
class FakeVelkTest : public ::testing::Test {
  protected:
    FakeVelkTest() {
        api.set_base_url(velk.base_url());
        api.set_token(json::parse(velk.session_json())["session_token"].get<std::string>());
    }

    // Collects events until the receiver yields anything other than a value, or yields an empty
    // one. The ten-second deadline covers the whole drain, not each event, so a stream that never
    // ends still stops the test.
    template <class Event, class Receiver>
    static std::vector<Event> drain(Receiver& events) {
        std::vector<Event> out;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (true) {
            std::optional<Event> e;
            if (events.recv_until(e, deadline) != ordyn_velk::RecvStatus::Value || !e) break;
            out.push_back(std::move(*e));
        }
        return out;
    }

    // A stream that fails to open records the failure and returns no events, so the caller's
    // emptiness check stops the case.
    std::vector<StreamEvent> turn(const std::string& message) {
        auto events = api.chat_stream(message, std::string(fv::kDefaultChatId));
        EXPECT_TRUE(events.has_value()) << (events ? "" : events.error().to_string());
        if (!events) return {};
        return drain<StreamEvent>(*events);
    }

    // Joins the text of the Chunk events only; events of every other kind add nothing.
    static std::string chunks(const std::vector<StreamEvent>& events) {
        std::string text;
        for (const auto& e : events) {
            if (auto c = e.get_if<StreamEvent::Chunk>()) text += c->content;
        }
        return text;
    }

    fv::FakeVelk velk{{.approve_after = 0ms, .pace = 0ms}};
    ApiClient api;
};

TEST_F(FakeVelkTest, ChatScriptsEndTheWayTheyAreScripted) {
    struct Case {
        const char* message;
        bool done;             // else an Error ends the stream
        const char* contains;  // in the streamed text, or in the error
    };
    // Each message selects one script. The done cases must end with Done, and the rest must end
    // with an Error whose text holds the expected phrase.
    const Case cases[] = {
        {"hello there", true, "Anything else you want me to look at?"},
        {"show me the markdown tour", true, "```mermaid"},
        {"RETRY please", true, "Third time lucky"},
        {"use your tools", true, "no `refunds`"},
        {"make an error", false, "Provider error: 500"},
        {"close early", false, "Stream closed before a final event was received"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto events = turn(c.message);
        ASSERT_FALSE(events.empty());
        if (c.done) {
            // A finished turn's Done names the default chat and carries token usage.
            const auto* done = events.back().get_if<StreamEvent::Done>();
            ASSERT_NE(done, nullptr);
            EXPECT_EQ(done->chat_id, fv::kDefaultChatId);
            EXPECT_TRUE(done->token_usage.has_value());
            EXPECT_NE(chunks(events).find(c.contains), std::string::npos) << chunks(events);
        } else {
            const auto* error = events.back().get_if<StreamEvent::Error>();
            ASSERT_NE(error, nullptr);
            EXPECT_NE(error->error.find(c.contains), std::string::npos) << error->error;
        }
    }
}

// Atlas opens on the chat with the links that once broke the transcript: a
// written session and the agent's activation both lead there.
TEST_F(FakeVelkTest, TheFirstAgentOpensOnTheLinksChat) {
    // The session JSON and the agent's activation both name the default chat, and the chat list
    // shows it under its title.
    EXPECT_EQ(json::parse(velk.session_json())["chat_id"], fv::kDefaultChatId);
    auto activated = api.activate_agent(fv::kDefaultAgentId);
    ASSERT_TRUE(activated.has_value());
    EXPECT_EQ((*activated)["chat_id"], fv::kDefaultChatId);
    auto chats = api.list_chats();
    ASSERT_TRUE(chats.has_value());
    bool found = false;
    for (const json& chat : *chats) {
        if (chat["chat_id"] != fv::kDefaultChatId) continue;
        found = true;
        EXPECT_EQ(chat["title"], "Links to check");
    }
    EXPECT_TRUE(found);
}

TEST_F(FakeVelkTest, OrdinaryReplyStreamsThinkingThenTheWholeReplyAndIsStored) {
    const auto events = turn("hello");
    ASSERT_FALSE(events.empty());
    // The first event is Thinking, and the chunks put together equal the whole stored reply.
    EXPECT_TRUE(events.front().is<StreamEvent::Thinking>());
    EXPECT_EQ(chunks(events), fv::streamed_reply());
    auto messages = api.get_chat_messages(fv::kDefaultChatId);
    ASSERT_TRUE(messages.has_value());
    ASSERT_GE(messages->size(), 2u);
    // The stored chat ends with the user's message followed by the reply.
    EXPECT_EQ(messages->at(messages->size() - 2)["content"], "hello");
    EXPECT_EQ(messages->back()["content"], fv::streamed_reply());
}

TEST_F(FakeVelkTest, DroppedStreamEndsWithATransportErrorNotAClosedBody) {
    // Without pauses the cut may come before the client has handed the
    // stream to its reader; either way the turn fails on the transport.
    std::string error;
    auto events = api.chat_stream("drop it", std::nullopt);
    // The failure may come at opening or as the stream's last event; both are reduced to one error
    // text and checked the same way.
    if (!events) {
        error = events.error().to_string();
    } else {
        const auto all = drain<StreamEvent>(*events);
        ASSERT_FALSE(all.empty());
        const auto* last = all.back().get_if<StreamEvent::Error>();
        ASSERT_NE(last, nullptr);
        error = last->error;
    }
    EXPECT_NE(error.find("transfer closed"), std::string::npos) << error;
}

TEST_F(FakeVelkTest, ExpiredSessionScriptIsRefusedBeforeAnyStream) {
    // The "401" script answers the stream request itself with status 401, so no receiver is
    // returned.
    auto events = api.chat_stream("401", std::nullopt);
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error().status(), 401);
}

TEST_F(FakeVelkTest, ToolDecisionContinuesTheTurn) {
    struct Case {
        bool approved;
        bool tool_success;
        const char* text;
    };
    for (const Case c : {Case{true, true, "the note is saved"},
                         Case{false, false, "I did not run `file_write`"}}) {
        SCOPED_TRACE(c.approved);
        auto events = api.chat_stream("please write a note", std::nullopt);
        ASSERT_TRUE(events.has_value());
        std::optional<StreamEvent::ConfirmTool> ask;
        // Other events may come first; each one is awaited for up to five seconds until the tool
        // confirmation arrives.
        while (!ask) {
            std::optional<StreamEvent> e;
            ASSERT_EQ(events->recv_for(e, 5s), ordyn_velk::RecvStatus::Value);
            if (auto confirm = e->get_if<StreamEvent::ConfirmTool>()) ask = *confirm;
        }
        EXPECT_EQ(ask->tool, "file_write");
        EXPECT_EQ(ask->chat_id, fv::kDefaultChatId);
        EXPECT_EQ((*ask->params)["path"], "fake-velk-note.md");
        // The decision echoes the confirmation's call id, chat, tool and params. Only an approval
        // carries a client_result; a denial sends none.
        json decision{{"call_id", ask->call_id}, {"chat_id", ask->chat_id},
                      {"tool_name", ask->tool},  {"params", *ask->params},
                      {"approved", c.approved},  {"allow_always", false},
                      {"message", nullptr}};
        if (c.approved) {
            decision["client_result"] = {
                {"success", true}, {"output", "wrote 80 bytes"}, {"error", nullptr}};
        }
        // Posting the decision resumes the stream. Its first event reports the tool's success,
        // matching the approval, and the stream ends with Done.
        ASSERT_TRUE(api.post_json("/chat/tool-result", decision).has_value());
        const auto rest = drain<StreamEvent>(*events);
        ASSERT_FALSE(rest.empty());
        const auto* result = rest.front().get_if<StreamEvent::ToolResult>();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->success, c.tool_success);
        EXPECT_NE(chunks(rest).find(c.text), std::string::npos) << chunks(rest);
        EXPECT_TRUE(rest.back().is<StreamEvent::Done>());
    }
    // The approved call is kept in the stored reply.
    auto messages = api.get_chat_messages(fv::kDefaultChatId);
    ASSERT_TRUE(messages.has_value());
    // The two turns each add a user message and a reply. Counting back from the end, the approved
    // turn's reply is third from last, so the index is size - 3.
    EXPECT_EQ((*messages)[messages->size() - 3]["tool_call_history"]["tool_calls"][0]["name"],
              "file_write");
}

TEST_F(FakeVelkTest, GoalRunsSucceedOrFailAndTheGoalShowsIt) {
    struct Case {
        const char* goal_id;
        bool done;
        const char* status;
        std::vector<std::string> steps;  // their statuses after the run
    };
    for (const Case& c :
         {Case{"goal-index-orders", true, "completed", {"Completed", "Completed", "Completed"}},
          Case{"goal-nightly-report", false, "failed", {"Completed", "Failed"}}}) {
        SCOPED_TRACE(c.goal_id);
        auto events = api.goal_step_stream(c.goal_id);
        ASSERT_TRUE(events.has_value());
        const auto all = drain<GoalStreamEvent>(*events);
        ASSERT_FALSE(all.empty());
        // A run opens with a StepStart. It ends with Done only when the goal succeeds.
        EXPECT_TRUE(all.front().is<GoalStreamEvent::StepStart>());
        EXPECT_EQ(all.back().is<GoalStreamEvent::Done>(), c.done);
        auto goal = api.get_json(std::string("/goals/") + c.goal_id);
        ASSERT_TRUE(goal.has_value());
        EXPECT_EQ((*goal)["status"], c.status);
        std::vector<std::string> steps;
        for (const json& step : (*goal)["steps"])
            steps.push_back(step.value("status", "?"));
        EXPECT_EQ(steps, c.steps);
        // The step a failed run stopped at says why.
        if (!c.done) EXPECT_TRUE((*goal)["steps"].back().contains("error"));
    }
}

TEST_F(FakeVelkTest, SilentStreamEndsWhenTheClientLeaves) {
    {
        auto events = api.chat_stream("silent", std::nullopt);
        ASSERT_TRUE(events.has_value());
        std::optional<StreamEvent> e;
        // The silent script sends nothing within 100ms. Leaving the block destroys the stream
        // while the server is still holding it open.
        EXPECT_NE(events->recv_for(e, 100ms), ordyn_velk::RecvStatus::Value);
    }
    // Nothing else to check: the fixture's destructor must not hang.
}

TEST_F(FakeVelkTest, ControlInterface) {
    // Expired tokens: the session stops working.
    ASSERT_TRUE(api.get_json("/agents").has_value());
    ASSERT_TRUE(api.post_json("/__fake/expire-tokens", json::object()).has_value());
    auto refused = api.get_json("/agents");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().status(), 401);
    // After expiry, a token read again from the session JSON works for the steps below.
    api.set_token(json::parse(velk.session_json())["session_token"].get<std::string>());

    // An injected failure hits the next matching request only.
    ASSERT_TRUE(
        api.post_json("/__fake/fail", {{"method", "GET"}, {"path", "/agents"}, {"status", 503}})
            .has_value());
    auto failed = api.get_json("/agents");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().status(), 503);
    EXPECT_TRUE(api.get_json("/agents").has_value());

    // Ten thousand messages in a new chat of the current agent.
    auto bulk = api.post_json("/__fake/bulk", {{"count", 10000}});
    ASSERT_TRUE(bulk.has_value());
    const std::string chat = (*bulk)["chat_id"];
    auto messages = api.get_chat_messages(chat);
    ASSERT_TRUE(messages.has_value());
    EXPECT_EQ(messages->size(), 10000u);
    auto chats = api.list_chats();
    ASSERT_TRUE(chats.has_value());
    // Exactly one chat has this id and reports 10000 messages.
    EXPECT_EQ(std::count_if(chats->begin(), chats->end(),
                            [&](const json& c) {
                                return c["chat_id"] == chat && c["message_count"] == 10000;
                            }),
              1);

    // The request log shows what the app sent, without secrets.
    ASSERT_TRUE(api.put_json("/config/ordyn", {{"openai_api_key", "sk-secret"}}).has_value());
    auto log = api.get_json("/__fake/requests");
    ASSERT_TRUE(log.has_value());
    const json& last = (*log)["requests"].back();
    EXPECT_EQ(last["path"], "/config/ordyn");
    EXPECT_EQ(last["body"]["openai_api_key"], "***");
    EXPECT_TRUE(last["authorized"].get<bool>());
    EXPECT_EQ(log->dump().find("sk-secret"), std::string::npos);

    // Reset: the seeded world again, and an empty log.
    ASSERT_TRUE(api.post_json("/__fake/reset", json::object()).has_value());
    EXPECT_FALSE(api.get_chat_messages(chat).has_value());
    auto after = api.get_json("/__fake/requests");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ((*after)["requests"].size(), 1u);  // the failed chat read above
}

TEST_F(FakeVelkTest, SignInWithoutAnIdentityProvider) {
    namespace df = ordyn_velk::device_flow;
    // The sleep hook returns at once with true, so polling never waits between attempts.
    df::Options no_wait;
    no_wait.sleep = [](std::chrono::seconds, std::stop_token) { return true; };
    auto code = df::request_device_code(velk.base_url(), fv::kClientId, no_wait);
    ASSERT_TRUE(code.has_value()) << code.error();
    auto token = df::poll_device_token(velk.base_url(), fv::kClientId, code->device_code,
                                       code->interval, code->expires_in, no_wait);
    ASSERT_TRUE(token.has_value()) << token.error();
    ASSERT_TRUE(token->refresh_token.has_value());

    auto found = ordyn_velk::discovery::discover_session(velk.base_url(), token->access_token, {});
    ASSERT_TRUE(found.has_value()) << found.error();
    // Discovery finds two servers: the first is running at the fake's own base URL, and the second
    // is not running.
    ASSERT_EQ((*found)["velk_servers"].size(), 2u);
    EXPECT_EQ((*found)["velk_servers"][0]["status"], "running");
    EXPECT_EQ((*found)["velk_servers"][0]["full_path"], velk.base_url());
    EXPECT_NE((*found)["velk_servers"][1]["status"], "running");

    ApiClient fresh;
    fresh.set_base_url(velk.base_url());
    // A fresh client exchanges the access token for a session token, and the health check then
    // succeeds with it.
    auto login = fresh.post_json("/auth/login", {{"access_token", token->access_token}});
    ASSERT_TRUE(login.has_value());
    fresh.set_token((*login)["token"].get<std::string>());
    EXPECT_TRUE(fresh.health().has_value());

    auto refreshed =
        df::refresh_access_token(velk.base_url(), fv::kClientId, *token->refresh_token, no_wait);
    EXPECT_TRUE(refreshed.has_value());
    // An unknown refresh token is refused with invalid_grant.
    auto dead = df::refresh_access_token(velk.base_url(), fv::kClientId, "rt-unknown", no_wait);
    ASSERT_FALSE(dead.has_value());
    EXPECT_NE(dead.error().find("invalid_grant"), std::string::npos);
}

TEST(FakeVelkScripts, MessageWordPicksTheScript) {
    struct Case {
        const char* message;
        const char* script;
    };
    // Matching ignores case and takes whole words, so "rewrite" falls back to reply. With both
    // shell and write in one message, shell is expected. An empty message also gives reply.
    const Case cases[] = {
        {"hello", "reply"},    {"Please WRITE a note", "write"}, {"run shell, then write", "shell"},
        {"got a 401?", "401"}, {"rewrite it", "reply"},          {"", "reply"}};
    for (const auto& c : cases)
        EXPECT_EQ(fv::script_for_message(c.message), c.script) << c.message;
}

// The "markdown" turn is where a walk looks at every kind of alert beside
// code, in each theme.
TEST(FakeVelkScripts, TheMarkdownTourHoldsAnAlertOfEachKindAndCode) {
    const std::string& tour = fv::tour_reply();
    // Each alert must be a quoted header followed by a quoted line, and a bash code fence must
    // appear beside them.
    for (const char* kind : {"NOTE", "TIP", "IMPORTANT", "WARNING", "CAUTION"})
        EXPECT_NE(tour.find(std::string("> [!") + kind + "]\n> "), std::string::npos) << kind;
    EXPECT_NE(tour.find("```bash\n"), std::string::npos);
}

TEST(FakeVelkScripts, StreamPiecesNeverSplitACharacter) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    // The text is 11 bytes: 1 for a, 2 for é, 3 for €, 4 for the emoji and 1 for z. Every piece
    // size from 1 to 11 is tried. No piece may start with a continuation byte (10xxxxxx), and the
    // pieces joined must give back the text.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        std::string joined;
        for (const auto& piece : fv::stream_pieces(text, size)) {
            ASSERT_FALSE(piece.empty());
            EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80) << size;
            joined += piece;
        }
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
