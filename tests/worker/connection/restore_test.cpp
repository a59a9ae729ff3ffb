/*
 * Tests three worker commands against the fixture's recording velk server. The first connects a
 * deployment and loads the agent screen's lists, the second switches agent and opens its chat, and
 * the third restores a saved session. Each test queues replies, runs one command, then checks the
 * request routes in order, the events pushed, the state and the log lines. The restore tests also
 * use the session file in the fixture's temporary home. They show when a failed restore keeps that
 * file and when a refusal removes it. They also show how the reconnect failure kept in state feeds
 * a later retry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "connection_fixture.hpp"

namespace connection_test {
namespace {

using ::testing::ElementsAre;

using WorkerConnectDeployment = ConnectionTest;
using WorkerSwitchAgent = ConnectionTest;
using WorkerRestore = ConnectionTest;

// Two agents whose names differ only in letter case. This shows which one counts as active when
// the state names "Helper".
constexpr const char* kAgents =
    R"({"agents":[{"id":"a1","name":"Helper","llm_provider":"openai","llm_model":"gpt"},)"
    R"({"id":"a2","name":"helper","llm_provider":"openai","llm_model":"gpt"}]})";

// The lists a connected deployment serves.
void serve_lists(ordyn_testing::RecordingVelkServer& velk, const char* providers) {
    velk.on("GET", "/agents", Reply::json(200, kAgents));
    velk.on("GET", "/providers", Reply::json(200, providers));
    velk.on("GET", "/collections", Reply::json(200, R"({"available":["docs","faq"]})"));
}

// One provider, so a connect ends on the agent screen.
constexpr const char* kOneProvider = R"({"providers":[{"name":"openai"}]})";
// No providers, which leads to the provider-key screen on a connect but not on a restore.
constexpr const char* kNoProvider = R"({"providers":[]})";

TEST_F(WorkerConnectDeployment, ConnectsSyncsAndLoadsTheAgentScreenLists) {
    // The id "dep/1" is percent-encoded in the connect path, so its slash does not add a path
    // segment.
    w.velk.on("POST", "/auth/deployments/dep%2F1/connect",
              Reply::json(200, R"({"ordyn_url":"https://db-one.example"})"));
    serve_lists(w.velk, kOneProvider);
    // With the state naming "Helper", only the agent with that exact name is marked active.
    w.state()->agent_name = "Helper";
    w.state()->screen = app::screen::Deployments{};

    w.run(cmd::ConnectDeployment{"dep/1", "db-one"});

    // After the connect comes the config sync, and only then the three lists, each in its own
    // request.
    EXPECT_THAT(routes(w.velk.requests()),
                ElementsAre("POST /auth/deployments/dep%2F1/connect", "POST /config/sync",
                            "GET /agents", "GET /providers", "GET /collections"));
    const auto events = w.events();
    EXPECT_THAT(event_names(events), ElementsAre("DeploymentConnected", "AgentsLoaded",
                                                 "ProvidersLoaded", "CollectionNamesLoaded"));
    const auto agents = events_of<ev::AgentsLoaded>(events).at(0).agents;
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_TRUE(agents[0].active);
    EXPECT_FALSE(agents[1].active);  // names compare byte for byte
    EXPECT_THAT(events_of<ev::ProvidersLoaded>(events).at(0).providers, ElementsAre("openai"));
    EXPECT_THAT(events_of<ev::CollectionNamesLoaded>(events).at(0).names,
                ElementsAre("docs", "faq"));
    auto s = w.state();
    EXPECT_TRUE(std::holds_alternative<app::screen::Agents>(s->screen));
    EXPECT_EQ(s->deployment_subdomain, "db-one");
    EXPECT_FALSE(s->connecting);
    EXPECT_FALSE(s->agents_loading);
    std::vector<std::string> logs;
    for (const auto& l : s->logs)
        logs.push_back(l.message);
    EXPECT_THAT(logs, ElementsAre("Connecting to db-one\u2026",
                                  "Connected to db-one (https://db-one.example)"));
}

TEST_F(WorkerConnectDeployment, WithoutProvidersItAsksForAKey) {
    // The reply carries no "ordyn_url", so the connected log line shows empty brackets.
    w.velk.on("POST", "/auth/deployments/dep-1/connect", Reply::json(200, "{}"));
    serve_lists(w.velk, kNoProvider);

    w.run(cmd::ConnectDeployment{"dep-1", "db-one"});

    // An empty provider list moves a fresh connect to the provider-key screen instead of the
    // agents.
    EXPECT_TRUE(std::holds_alternative<app::screen::ProviderKeys>(w.state()->screen));
    // A reply without "ordyn_url" leaves the brackets empty.
    EXPECT_THAT(w.logs(), ElementsAre("Connecting to db-one\u2026", "Connected to db-one ()",
                                      "No LLM provider keys configured - add one to continue."));
    // No agent is selected: none is active.
    const auto agents = events_of<ev::AgentsLoaded>(w.events()).at(0).agents;
    for (const auto& a : agents)
        EXPECT_FALSE(a.active);
}

TEST_F(WorkerConnectDeployment, TheLocalDatabaseNeedsNoConnectRequest) {
    serve_lists(w.velk, kOneProvider);

    // The id "local" skips the connect request; the sync and the lists still go.
    w.run(cmd::ConnectDeployment{"local", "localhost"});

    EXPECT_THAT(routes(w.velk.requests()), ElementsAre("POST /config/sync", "GET /agents",
                                                       "GET /providers", "GET /collections"));
    EXPECT_THAT(w.logs(), ElementsAre("Connecting to localhost\u2026", "Connected to localhost"));
    EXPECT_TRUE(std::holds_alternative<app::screen::Agents>(w.state()->screen));
}

TEST_F(WorkerConnectDeployment, AFailedConnectIsReportedAndTheListsStillLoad) {
    // Both the connect and the agent list fail, while the providers answer.
    w.velk.on("POST", "/auth/deployments/dep-1/connect", Reply::text(500, "boom"));
    w.velk.on("GET", "/agents", Reply::text(500, "no agents"));
    w.velk.on("GET", "/providers", Reply::json(200, kNoProvider));
    w.state()->screen = app::screen::Deployments{};

    w.run(cmd::ConnectDeployment{"dep-1", "db-one"});

    // No config sync follows the failed connect, but all three lists are still requested.
    EXPECT_THAT(routes(w.velk.requests()),
                ElementsAre("POST /auth/deployments/dep-1/connect", "GET /agents", "GET /providers",
                            "GET /collections"));
    const auto events = w.events();
    // The agents failed (a warning), providers and collections arrived.
    EXPECT_THAT(event_names(events),
                ElementsAre("Failure", "ProvidersLoaded", "CollectionNamesLoaded"));
    // The Failure event carries the bare error; the "Connect failed: " prefix appears only in the
    // log.
    EXPECT_EQ(events_of<ev::Failure>(events).at(0).text, "HTTP 500: boom");
    EXPECT_THAT(w.logs(),
                ElementsAre("Connecting to db-one\u2026", "Connect failed: HTTP 500: boom",
                            "Agents: HTTP 500: no agents"));
    auto s = w.state();
    // Still on the deployments: no provider-key screen either.
    EXPECT_TRUE(std::holds_alternative<app::screen::Deployments>(s->screen));
    // The deployment subdomain stays unset because the connect failed.
    EXPECT_FALSE(s->deployment_subdomain);
    EXPECT_FALSE(s->connecting);
    EXPECT_FALSE(s->agents_loading);
}

// Three stored messages, one of them with null content. The tests expect two in state, so that one
// is dropped.
constexpr const char* kStoredMessages =
    R"({"messages":[{"role":"user","content":"hi","created_at":"x"},)"
    R"({"role":"assistant","content":null},{"role":"assistant","content":"hello"}]})";

TEST_F(WorkerSwitchAgent, ActivatesWhatTheServerSaysAndOpensItsChat) {
    // The chat id is cut at 8 bytes, never inside a character.
    const std::string chat = "chat-\xC3\xA9\xC3\xA9-long";
    Json activation{
        {"agent_name", "Helper"}, {"agent_id", "a1"}, {"chat_id", chat}, {"model", "openai/gpt"}};
    // The agent is asked for as "asked for", encoded as %20 in the path. The reply names "Helper",
    // and the state takes that name.
    w.velk.on("POST", "/agents/asked%20for/activate", Reply::json(200, activation.dump()));
    // Every byte of the chat id outside plain ASCII is percent-encoded in the messages path.
    w.velk.on("GET", "/chats/chat-%C3%A9%C3%A9-long/messages", Reply::json(200, kStoredMessages));
    w.velk.on("GET", "/chats", Reply::json(200, R"({"chats":[{"chat_id":"c1"}]})"));
    w.velk.on("GET", "/permissions", Reply::json(200, R"({"default":"ask"})"));
    w.state()->screen = app::screen::Agents{};

    w.run(cmd::SwitchAgent{"asked for"});

    EXPECT_THAT(routes(w.velk.requests()), ElementsAre("POST /agents/asked%20for/activate",
                                                       "GET /chats/chat-%C3%A9%C3%A9-long/messages",
                                                       "GET /chats", "GET /permissions"));
    const auto events = w.events();
    EXPECT_THAT(event_names(events),
                ElementsAre("AgentActivated", "ChatsLoaded", "PermissionsLoaded"));
    // The permissions reply body arrives in the event unchanged.
    EXPECT_EQ(events_of<ev::PermissionsLoaded>(events).at(0).value, (Json{{"default", "ask"}}));
    auto s = w.state();
    EXPECT_EQ(s->agent_name, "Helper");
    EXPECT_EQ(s->agent_id, "a1");
    EXPECT_EQ(s->chat_id, chat);
    EXPECT_EQ(s->model, "openai/gpt");
    ASSERT_EQ(s->messages.size(), 2u);
    EXPECT_EQ(s->messages[1].content, "hello");
    EXPECT_TRUE(std::holds_alternative<app::screen::Chat>(s->screen));
    EXPECT_FALSE(s->connecting);
    // "chat-" is five bytes and one two-byte sequence makes seven. The next sequence would end at
    // byte nine, past eight, so it is cut. "2 msgs" counts the messages kept.
    EXPECT_EQ(s->logs.back().message, "Agent: Helper | Chat: chat-\xC3\xA9 (2 msgs) | openai/gpt");
}

TEST_F(WorkerSwitchAgent, AnEmptyActivationReplyGivesFallbacksAndAnEmptyChat) {
    // An empty chat id gives this path with an empty segment. The 404 leaves the message list
    // empty.
    w.velk.on("GET", "/chats//messages", Reply::text(404, "no chat"));

    w.run(cmd::SwitchAgent{"a1"});

    auto s = w.state();
    // The name falls back to "agent", the id and chat id to empty strings, and the model stays
    // unset. The log shows the unset model as an empty last field.
    EXPECT_EQ(s->agent_name, "agent");
    EXPECT_EQ(s->agent_id, "");
    EXPECT_EQ(s->chat_id, "");  // present, and empty
    EXPECT_FALSE(s->model);
    EXPECT_TRUE(s->messages.empty());
    EXPECT_EQ(s->logs.back().message, "Agent: agent | Chat:  (0 msgs) | ");
}

TEST_F(WorkerSwitchAgent, AFailedActivationOnlyLogs) {
    w.velk.on("POST", "/agents/a1/activate", Reply::text(404, "no such agent"));
    w.state()->screen = app::screen::Agents{};

    w.run(cmd::SwitchAgent{"a1"});

    EXPECT_THAT(w.logs(), ElementsAre("Switch agent failed: HTTP 404: no such agent"));
    EXPECT_TRUE(w.events().empty());
    // Only the activate request was sent: nothing follows a failed activation.
    EXPECT_EQ(w.velk.requests().size(), 1u);
    auto s = w.state();
    EXPECT_FALSE(s->connecting);
    EXPECT_FALSE(s->agent_name);
    EXPECT_TRUE(std::holds_alternative<app::screen::Agents>(s->screen));
}

// A complete saved session at the given address, with a deployment, agent and chat, so a restore
// replays every step.
app::SessionState saved_session(const std::string& url) {
    app::SessionState s;
    s.velk_server_url = url;
    s.velk_server_subdomain = "velk-a";
    s.session_token = "sess-9";
    s.deployment_id = "dep-1";
    s.deployment_subdomain = "db-one";
    s.agent_id = "a1";
    s.agent_name = "Saved name";
    s.chat_id = "chat-saved";
    s.user_name = "Ann";
    s.auth0_refresh_token = "rt-9";
    return s;
}

TEST_F(WorkerRestore, ReplaysTheSavedSessionUpToTheChat) {
    // Cleared so that the Bearer value on each request can only come from the saved session.
    w.worker.api().clear_token();
    w.velk.on("GET", "/health", Reply::json(200, R"({"ok":true})"));
    w.velk.on("POST", "/agents/a1/activate",
              Reply::json(200, R"({"agent_id":"a1","chat_id":"c-2","model":"m"})"));
    w.velk.on("GET", "/chats/c-2/messages", Reply::json(200, kStoredMessages));
    serve_lists(w.velk, kNoProvider);
    const auto saved = saved_session(w.velk.base_url());

    w.run(cmd::RestoreSession{saved});

    const auto reqs = w.velk.requests();
    // The order is health, deployment connect, sync, agent activation, that chat's messages, the
    // chat list and permissions, then the three lists.
    EXPECT_THAT(
        routes(reqs),
        ElementsAre("GET /health", "POST /auth/deployments/dep-1/connect", "POST /config/sync",
                    "POST /agents/a1/activate", "GET /chats/c-2/messages", "GET /chats",
                    "GET /permissions", "GET /agents", "GET /providers", "GET /collections"));
    for (const auto& r : reqs)
        EXPECT_EQ(r.header("Authorization"), "Bearer sess-9") << r.path;

    const auto events = w.events();
    EXPECT_THAT(event_names(events),
                ElementsAre("AgentActivated", "ChatsLoaded", "PermissionsLoaded", "AgentsLoaded",
                            "ProvidersLoaded", "CollectionNamesLoaded"));
    // The saved agent name stands in for the one the reply left out.
    const auto agents = events_of<ev::AgentsLoaded>(events).at(0).agents;
    // agents[0] is named "Helper", but the state now holds "Saved name", so it is not active.
    EXPECT_FALSE(agents[0].active);
    auto s = w.state();
    // No provider keys: still the chat on a restore.
    EXPECT_TRUE(std::holds_alternative<app::screen::Chat>(s->screen));
    EXPECT_EQ(s->agent_name, "Saved name");
    EXPECT_EQ(s->chat_id, "c-2");
    EXPECT_EQ(s->velk_server_subdomain, "velk-a");
    EXPECT_EQ(s->deployment_subdomain, "db-one");
    EXPECT_EQ(s->auth0_refresh_token, "rt-9");
    EXPECT_EQ(s->user_name, "Ann");
    // The restore records the saved server as the one discovered entry, marked "saved-session".
    EXPECT_THAT(s->velk_servers,
                ElementsAre(ordyn_velk::api::DiscoveredDatabase{
                    "velk-a", "running", w.velk.base_url(), "saved-session", "", "", "", "", ""}));
    EXPECT_FALSE(s->connecting);
    EXPECT_FALSE(s->agents_loading);
    std::vector<std::string> logs;
    for (const auto& l : s->logs)
        logs.push_back(l.message);
    EXPECT_THAT(logs, ElementsAre("Reconnecting from saved session\u2026",
                                  "Reconnected! Agent: Saved name | Chat: c-2 (2 msgs) | m"));
}

TEST_F(WorkerRestore, ALocalDeploymentOnlySyncsAndMissingNamesFallBack) {
    w.velk.on("GET", "/health", Reply::json(200, "{}"));
    auto saved = saved_session(w.velk.base_url());
    // A local deployment sends no connect request, so the sync comes right after health.
    saved.deployment_id = "local";
    saved.agent_name.reset();
    saved.chat_id.reset();
    saved.velk_server_subdomain.reset();
    // A server list from earlier, to check whether the restore keeps it.
    w.state()->velk_servers = {ordyn_velk::api::DiscoveredDatabase{"earlier"}};

    w.run(cmd::RestoreSession{saved});

    const auto r = routes(w.velk.requests());
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[1], "POST /config/sync");
    EXPECT_EQ(r[2], "POST /agents/a1/activate");
    auto s = w.state();
    // With the saved name and chat reset, the activation's empty reply gives the "agent" fallback
    // and an empty chat id.
    EXPECT_EQ(s->agent_name, "agent");
    EXPECT_EQ(s->agent_id, "a1");
    EXPECT_EQ(s->chat_id, "");
    EXPECT_FALSE(s->velk_server_subdomain);
    // Without a saved subdomain, the earlier server list is kept rather than replaced.
    ASSERT_EQ(s->velk_servers.size(), 1u);
    EXPECT_EQ(s->velk_servers[0].subdomain, "earlier");
}

TEST_F(WorkerRestore, OnlyARefusalEndsTheSavedSession) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        Reply reply;
        bool server_down;  // nothing listens at the saved address
        bool refused;
        // Refused: the whole log line. Otherwise: how the reason the
        // sign-in screen shows begins.
        std::string said;
        // Counts every request up to and including the refused one: health is 1; connect is 2;
        // sync and activation bring it to 4.
        std::size_t requests;  // refused cases only
    };
    // A 401 at any step, or a 403 on the activation, ends the session. A 503, an unreachable
    // server, a 500 or 404 on the connect, a 502 or an unreadable activation reply keep it.
    const Case cases[] = {
        {"health refused", "GET", "/health", Reply::text(401, "refused"), false, true,
         "Saved session expired. Please log in again.", 1},
        {"deployment refused", "POST", "/auth/deployments/dep-1/connect",
         Reply::text(401, "refused"), false, true,
         "Deployment reconnect failed: HTTP 401: refused. Please log in again.", 2},
        {"agent refused", "POST", "/agents/a1/activate", Reply::text(401, "refused"), false, true,
         "Agent reconnect failed: HTTP 401: refused. Please log in again.", 4},
        {"agent forbidden", "POST", "/agents/a1/activate", Reply::text(403, "refused"), false, true,
         "Agent reconnect failed: HTTP 403: refused. Please log in again.", 4},
        {"health unavailable", "GET", "/health", Reply::text(503, "busy"), false, false,
         "Server health check failed: HTTP 503: busy", 0},
        {"server unreachable", "GET", "/health", Reply::json(200, "{}"), true, false,
         "Server health check failed: network: ", 0},
        {"deployment server error", "POST", "/auth/deployments/dep-1/connect",
         Reply::text(500, "boom"), false, false, "Deployment reconnect failed: HTTP 500: boom", 0},
        {"deployment gone", "POST", "/auth/deployments/dep-1/connect", Reply::text(404, "gone"),
         false, false, "Deployment reconnect failed: HTTP 404: gone", 0},
        {"agent bad gateway", "POST", "/agents/a1/activate", Reply::text(502, "gateway"), false,
         false, "Agent reconnect failed: HTTP 502: gateway", 0},
        {"agent reply unreadable", "POST", "/agents/a1/activate", Reply::text(200, "not json"),
         false, false, "Agent reconnect failed: json: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every step succeeds by default, then the row's reply replaces one of them.
        w.velk.on("GET", "/health", Reply::json(200, "{}"));
        w.velk.on("POST", "/auth/deployments/dep-1/connect", Reply::json(200, "{}"));
        w.velk.on("POST", "/agents/a1/activate", Reply::json(200, "{}"));
        w.velk.on(c.method, c.path, c.reply);
        const auto before = w.velk.requests().size();
        // Nothing listens on port 1 of the loopback address, which gives the unreachable case.
        const auto saved = saved_session(c.server_down ? "http://127.0.0.1:1" : w.velk.base_url());
        app::save_session(saved);
        // The file's bytes, so a kept session can be shown unchanged byte for byte.
        const std::string file = ordyn_testing::read_file(*app::session_path());
        {
            auto s = w.state();
            s->screen = app::screen::Login{};
            s->logs.clear();
            // Whatever an earlier attempt left is replaced.
            s->reconnect_failure = app::ReconnectFailure{"earlier", saved, false};
            s->session_expired = !c.refused;
        }

        // The second argument asks the restore to skip reopening the chat, and a kept failure
        // records it for the retry.
        w.run(cmd::RestoreSession{saved, true});

        // Every failure leaves the API without an authorization header.
        EXPECT_FALSE(w.worker.api().auth_header());
        EXPECT_TRUE(w.events().empty());
        auto s = w.state();
        EXPECT_TRUE(std::holds_alternative<app::screen::Login>(s->screen));
        EXPECT_FALSE(s->connecting);
        EXPECT_FALSE(s->agent_name);
        EXPECT_EQ(s->session_expired, c.refused);
        // The "Reconnecting" line plus one warning.
        ASSERT_EQ(s->logs.size(), 2u);
        EXPECT_EQ(s->logs[1].level, app::AppLogLevel::Warn);
        if (c.refused) {
            EXPECT_EQ(w.velk.requests().size() - before, c.requests);
            EXPECT_FALSE(std::filesystem::exists(*app::session_path()));
            EXPECT_FALSE(s->reconnect_failure);
            EXPECT_EQ(s->logs[1].message, c.said);
        } else {
            // A failure that is not a refusal leaves the file exactly as it was.
            EXPECT_EQ(ordyn_testing::read_file(*app::session_path()), file);
            ASSERT_TRUE(s->reconnect_failure);
            // A starts-with check on the reason, since network and JSON texts vary after their
            // prefix.
            EXPECT_EQ(s->reconnect_failure->reason.rfind(c.said, 0), 0u)
                << s->reconnect_failure->reason;
            EXPECT_EQ(s->reconnect_failure->session, saved);
            EXPECT_TRUE(s->reconnect_failure->skip_chat);  // the retry asks for the same
            EXPECT_NE(s->logs[1].message.find("The saved session is kept."), std::string::npos);
        }
    }
}

TEST_F(WorkerRestore, ARetryAfterTheServerCameBackSucceedsAndKeepsTheFile) {
    // Health answers 503 first, which keeps the session and stores a reconnect failure.
    w.velk.on("GET", "/health", Reply::text(503, "starting"));
    w.velk.on("POST", "/agents/a1/activate",
              Reply::json(200, R"({"agent_id":"a1","chat_id":"c-2","model":"m"})"));
    serve_lists(w.velk, kOneProvider);
    const auto saved = saved_session(w.velk.base_url());
    app::save_session(saved);

    w.run(cmd::RestoreSession{saved});
    std::optional<app::ReconnectFailure> failure = w.state()->reconnect_failure;
    ASSERT_TRUE(failure);
    EXPECT_TRUE(std::filesystem::exists(*app::session_path()));

    // What the sign-in screen's "Try again" sends.
    w.velk.on("GET", "/health", Reply::json(200, "{}"));
    // The retry sends back the stored session and its skip flag.
    w.run(cmd::RestoreSession{failure->session, failure->skip_chat});

    auto s = w.state();
    EXPECT_TRUE(std::holds_alternative<app::screen::Chat>(s->screen));
    EXPECT_EQ(s->chat_id, "c-2");
    // Success clears the stored failure and the expired flag.
    EXPECT_FALSE(s->reconnect_failure);
    EXPECT_FALSE(s->session_expired);
    EXPECT_EQ(w.worker.api().auth_header(), "Bearer sess-9");
    // The refresh token is still in the file after the retry.
    EXPECT_EQ(app::load_session().auth0_refresh_token, "rt-9");
}

TEST_F(WorkerRestore, AfterACrashTheChatIsLeftClosed) {
    w.velk.on("GET", "/health", Reply::json(200, "{}"));
    w.velk.on("POST", "/agents/a1/activate",
              Reply::json(200, R"({"agent_name":"Helper","agent_id":"a1","chat_id":"c-bad"})"));
    serve_lists(w.velk, kOneProvider);
    // The chat list names the chat that the activation returns, with messages.
    w.velk.on("GET", "/chats",
              Reply::json(200, R"({"chats":[{"chat_id":"c-bad","message_count":3}]})"));

    // Restored with the chat skipped, as after a crash.
    w.run(cmd::RestoreSession{saved_session(w.velk.base_url()), true});

    // The chat's messages are never fetched.
    for (const auto& route : routes(w.velk.requests()))
        EXPECT_EQ(route.find("/messages"), std::string::npos) << route;
    const auto events = w.events();
    ASSERT_FALSE(events_of<ev::AgentActivated>(events).empty());
    EXPECT_TRUE(events_of<ev::AgentActivated>(events).at(0).restored);
    auto s = w.state();
    EXPECT_TRUE(std::holds_alternative<app::screen::Chat>(s->screen));
    EXPECT_EQ(s->agent_name, "Helper");
    // The chat id stays unset although the activation named one.
    EXPECT_FALSE(s->chat_id);
    EXPECT_TRUE(s->messages.empty());
    // The chat list must not open it on its own either.
    EXPECT_TRUE(s->chat_auto_resumed);
    // The log must carry a warning saying the chat was not reopened.
    bool said = false;
    for (const auto& l : s->logs)
        said |= l.level == app::AppLogLevel::Warn &&
                l.message.find("not reopened") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace connection_test
