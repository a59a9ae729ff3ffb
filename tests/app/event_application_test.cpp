/*
 * Tests how the app applies worker events: each test pushes events into the shared state's queue
 * under its lock, calls apply_worker_events, and checks the shared state, the toasts, the commands
 * returned by sent() and the saved session file. Pushes happen in an inner block, so the lock is
 * dropped before the events are applied. error_message_from_text, which turns a worker's failure
 * text into the line shown to the user, is tested separately.
 */
#include <string>
#include <vector>

#include "app/event_application.hpp"
#include "app_fixture.hpp"
#include "client/session_file.hpp"

namespace {

using namespace ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
namespace cmd = ordyn_gui::worker::cmd;
using app_tests::AppTest;
using ordyn_gui::worker::WorkerEvent;

class EventApplication : public AppTest {
  protected:
    // A fresh App for each test, built by the fixture's make_app.
    std::unique_ptr<App> app = make_app();

    // Queues every event first and applies them in one pass, so one call stands for one frame.
    void apply(std::vector<WorkerEvent> events) {
        {
            auto s = expect_lock(app->shared);
            for (auto& e : events)
                push_ui_event(*s, std::move(e));
        }
        apply_worker_events(*app);
    }
    // Wraps a single event as a one-element queue.
    void apply(WorkerEvent event) {
        std::vector<WorkerEvent> one;
        one.push_back(std::move(event));
        apply(std::move(one));
    }
    // Kind and message pairs in display order; durations are left out.
    std::vector<std::pair<ToastKind, std::string>> toasts() const {
        std::vector<std::pair<ToastKind, std::string>> out;
        for (const Toast& t : app->toasts)
            out.emplace_back(t.kind, t.message);
        return out;
    }
};

TEST(ErrorMessageFromText, DrawsTheLineShownToTheUser) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // An "error" string in a JSON body after "HTTP nnn: " wins over "message"; a non-string error
    // falls back to message. Trailing text, invalid JSON or no known field gives a summary by
    // status class. Without the colon the text stands as it is, a network failure gets a fixed
    // sentence, and anything else is trimmed.
    const Case cases[] = {
        {R"(HTTP 401: {"error":"invalid device code"})", "invalid device code"},
        {R"(HTTP 500: {"error": 5, "message": "backend down"})", "backend down"},
        {R"(Deploy failed: HTTP 409: {"message":"quota", "error":"exists"} )", "exists"},
        // A body without the server's words is summed up with its status.
        {R"(HTTP 400: {"error": "x"} trailing)", "The server refused the request (HTTP 400)."},
        {R"(HTTP 400: {not json)", "The server refused the request (HTTP 400)."},
        {R"(HTTP 400: {"detail":"no"})", "The server refused the request (HTTP 400)."},
        {"HTTP 502: bad gateway", "The server could not handle the request (HTTP 502)."},
        {"HTTP 502 bad gateway", "HTTP 502 bad gateway"},
        {"network: connection refused", "Could not connect to the server."},
        {"HTTP ", "HTTP"},  // one trimmed line
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_message_from_text(c.text), c.expected) << c.text;
}

TEST_F(EventApplication, SignInEventsSetOrClearTheLoginError) {
    app->login_error = "old";
    // Both DeviceCodeReady and LoginSucceeded clear the error, and neither adds a toast.
    apply(ev::DeviceCodeReady{});
    EXPECT_FALSE(app->login_error);

    app->login_error = "old";
    apply(ev::LoginSucceeded{});
    EXPECT_FALSE(app->login_error);
    EXPECT_TRUE(app->toasts.empty());

    // A failed login sets the error from the parsed text and shows it once as a six-second error
    // toast.
    apply(ev::LoginFailed{
        R"(HTTP 403: {"error":"access denied - user rejected the authorization"})"});
    EXPECT_EQ(app->login_error, "access denied - user rejected the authorization");
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0], std::make_pair(ToastKind::Error, *app->login_error));
    EXPECT_EQ(app->toasts[0].duration, std::chrono::seconds(6));
}

TEST_F(EventApplication, ListsAreReplacedWhole) {
    {
        auto s = expect_lock(app->shared);
        s->models = {"stale"};
        s->agents = {AgentEntry{.id = "old"}};
    }
    const DiscoveredDatabase server{
        .subdomain = "velk-1", .status = "running", .full_path = "https://v1"};
    const DiscoveredDatabase db{.subdomain = "db-1"};
    const DeploymentRecord dep{.id = "d1", .subdomain = "dep-1"};
    // Every list event replaces its list rather than appending to it.
    apply({
        ev::ServersDiscovered{{server}, {db}},
        ev::DeploymentsLoaded{{dep}},
        ev::AgentsLoaded{{AgentEntry{.id = "a1", .name = "Helper"}}},
        ev::ModelsLoaded{{"gpt-x", "gpt-y"}},
        ev::CollectionNamesLoaded{{"docs"}},
        ev::ProvidersLoaded{{"OpenAI", "perplexity", "GEMINI", "anthropic ", "Anthropic"}},
    });
    auto s = expect_lock(app->shared);
    EXPECT_EQ(s->velk_servers, std::vector{server});
    EXPECT_EQ(s->databases, std::vector{db});
    EXPECT_EQ(s->deployments, std::vector{dep});
    ASSERT_EQ(s->agents.size(), 1u);
    EXPECT_EQ(s->agents[0].name, "Helper");
    EXPECT_EQ(s->models, (std::vector<std::string>{"gpt-x", "gpt-y"}));
    EXPECT_EQ(s->collection_names, std::vector<std::string>{"docs"});
    // Of five providers only three survive, in input order: "perplexity" and the space-padded
    // "anthropic " are dropped.
    EXPECT_EQ(s->providers, (std::vector<std::string>{"OpenAI", "GEMINI", "Anthropic"}));
    // Every queued event is consumed.
    EXPECT_TRUE(s->events.empty());
}

TEST_F(EventApplication, ChatsLoadedOnTheChatScreenReopensTheLatestChatOnce) {
    {
        auto s = expect_lock(app->shared);
        s->screen = screen::Chat{};
        s->agent_id = "a1";
    }
    // The first entry for agent a1 whose message count is an integer above zero and which has an
    // id (chat_id or id) is reopened, so "by-id" is chosen over "later"; "fractional" is skipped
    // for its 2.0.
    const Json chats = Json::parse(R"([
        {"chat_id": "empty", "agent_id": "a1", "message_count": 0},
        {"chat_id": "other-agent", "agent_id": "a2", "message_count": 9},
        {"chat_id": "no-agent", "message_count": 9},
        {"chat_id": "fractional", "agent_id": "a1", "message_count": 2.0},
        {"id": "by-id", "agent_id": "a1", "message_count": 3},
        {"chat_id": "later", "agent_id": "a1", "message_count": 5}
    ])");
    apply(ev::ChatsLoaded{chats.get<std::vector<Json>>()});
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(get<cmd::SwitchChat>(out[0]).chat_id, "by-id");
    EXPECT_EQ(expect_lock(app->shared)->chats.size(), 6u);

    // The same list a second time sends nothing: the reopening happens once.
    apply(ev::ChatsLoaded{chats.get<std::vector<Json>>()});
    EXPECT_TRUE(sent().empty());
}

TEST_F(EventApplication, ChatsLoadedReopeningRules) {
    const Json one = Json::parse(R"([{"chat_id": "c1", "agent_id": "a1", "message_count": 4}])");
    struct Case {
        const char* name;
        Screen screen;
        bool transcript;
        std::optional<std::string> open_chat;
        std::optional<std::string> agent;
        Json chats;
        std::optional<std::string> reopened;
        bool uses_up_the_reopening;
    };
    // Only the chat screen reopens; an empty transcript and no open chat are required, and no
    // selected agent accepts any agent. A failed try on the chat screen still uses up the
    // reopening, while another screen leaves it available.
    const Case cases[] = {
        {"fresh chat screen", screen::Chat{}, false, std::nullopt, "a1", one, "c1", true},
        {"no agent selected takes any agent", screen::Chat{}, false, std::nullopt, std::nullopt,
         one, "c1", true},
        {"transcript not empty", screen::Chat{}, true, std::nullopt, "a1", one, std::nullopt, true},
        {"already open", screen::Chat{}, false, "c1", "a1", one, std::nullopt, true},
        {"empty list", screen::Chat{}, false, std::nullopt, "a1", Json::array(), std::nullopt,
         true},
        {"other screen", screen::Agents{}, false, std::nullopt, "a1", one, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = expect_lock(app->shared);
            s->screen = c.screen;
            s->messages.clear();
            if (c.transcript)
                s->messages.push_back(ChatMessage{.content = "hi", .role = MessageRole::User});
            s->chat_id = c.open_chat;
            s->agent_id = c.agent;
            // Reset for each case, so every case gets its own reopening.
            s->chat_auto_resumed = false;
        }
        apply(ev::ChatsLoaded{c.chats.get<std::vector<Json>>()});
        const auto out = sent();
        if (c.reopened) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(get<cmd::SwitchChat>(out[0]).chat_id, *c.reopened);
        } else {
            EXPECT_TRUE(out.empty());
        }
        EXPECT_EQ(expect_lock(app->shared)->chat_auto_resumed, c.uses_up_the_reopening);
    }
}

TEST_F(EventApplication, NoticesFailuresAndAnExpiredSession) {
    {
        auto s = expect_lock(app->shared);
        s->screen = screen::AccountStatus{"Pending", "Your account awaits approval", std::nullopt};
        s->streaming = true;
    }
    const std::string failure = R"(Failed to create agent 'x': HTTP 422: {"message":"name taken"})";
    // A Notice gives a success toast and an info log; a Failure gives an error toast with the
    // parsed message and logs the full text; SessionExpired gives a warning toast only.
    apply({ev::Notice{"Created agent: Helper"}, ev::Failure{failure}, ev::SessionExpired{}});

    const std::vector<std::pair<ToastKind, std::string>> expected{
        {ToastKind::Success, "Created agent: Helper"},
        {ToastKind::Error, "name taken"},
        {ToastKind::Warning, "Session expired \u2014 please log in again"},
    };
    EXPECT_EQ(toasts(), expected);
    auto s = expect_lock(app->shared);
    // Two entries, not three: the expired session adds nothing to the log.
    ASSERT_EQ(s->logs.size(), 2u);
    EXPECT_EQ(s->logs[0].message, "Created agent: Helper");
    EXPECT_EQ(s->logs[0].level, AppLogLevel::Info);
    EXPECT_EQ(s->logs[1].message, failure);
    EXPECT_EQ(s->logs[1].level, AppLogLevel::Error);
    // The expired session returns to the sign-in screen and stops streaming.
    EXPECT_TRUE(std::holds_alternative<screen::Login>(s->screen));
    EXPECT_FALSE(s->streaming);
    EXPECT_TRUE(s->session_expired);  // the sign-in screen says why
}

// A failure the worker has logged already is shown, not logged a second
// time; one it has not logged is logged once.
TEST_F(EventApplication, AFailureReachesTheLogOnce) {
    // The true flag marks a failure the worker has already logged.
    apply({ev::Failure{"Deploy failed: HTTP 500: boom", true},
           ev::Failure{"Export failed: disk full"}});
    EXPECT_EQ(toasts().size(), 2u);
    auto s = expect_lock(app->shared);
    ASSERT_EQ(s->logs.size(), 1u);
    EXPECT_EQ(s->logs[0].message, "Export failed: disk full");
}

TEST_F(EventApplication, SelectionEventsRefreshTheSessionFile) {
    save_session({.velk_server_url = "https://old.example",
                  .velk_server_subdomain = "old",
                  .session_token = "tok",
                  .agent_id = "a-old",
                  .agent_name = "Old",
                  .auth0_refresh_token = "rt-old"});
    {
        auto s = expect_lock(app->shared);
        s->velk_server_subdomain = "srv";
        s->velk_servers = {{.subdomain = "other", .full_path = "https://other"},
                           {.subdomain = "srv", .full_path = "https://srv.example"},
                           {.subdomain = "srv", .full_path = "https://second"}};
        s->deployment_subdomain = "dep";
        s->deployments = {{.id = "d1", .subdomain = "dep"}};
        s->user_name = "me@example.com";
    }
    struct Case {
        WorkerEvent event;
        const char* chat_id;
        std::optional<std::string> toast;
    };
    // Each of the four selection events writes the session file from the current state.
    const Case cases[] = {
        {ev::ServerConnected{}, "c1", "Connected to velk server"},
        {ev::DeploymentConnected{}, "c2", "Connected to deployment"},
        {ev::AgentActivated{}, "c3", std::nullopt},  // no agent name: no toast
        {ev::ChatSwitched{}, "c4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chat_id);
        app->toasts.clear();
        expect_lock(app->shared)->chat_id = c.chat_id;
        apply(c.event);
        if (c.toast) {
            EXPECT_EQ(toasts(), (std::vector{std::make_pair(ToastKind::Success, *c.toast)}));
        } else {
            EXPECT_TRUE(app->toasts.empty());
        }
        const SessionState saved = load_session();
        EXPECT_EQ(saved.chat_id, c.chat_id);
        EXPECT_EQ(saved.velk_server_url, "https://srv.example");
        EXPECT_EQ(saved.velk_server_subdomain, "srv");
        EXPECT_EQ(saved.deployment_id, "d1");
        EXPECT_EQ(saved.deployment_subdomain, "dep");
        EXPECT_EQ(saved.user_name, "me@example.com");
        EXPECT_EQ(saved.session_token, "tok");           // never touched here
        EXPECT_EQ(saved.agent_id, "a-old");              // no agent selected: kept
        EXPECT_EQ(saved.auth0_refresh_token, "rt-old");  // none held: kept
    }

    // A server no longer in the list keeps the saved address.
    {
        auto s = expect_lock(app->shared);
        s->velk_server_subdomain = "gone";
        s->agent_id = "a2";
        s->agent_name = "Helper";
    }
    // With an agent name set, AgentActivated shows a "Switched to" toast.
    apply(ev::AgentActivated{});
    EXPECT_EQ(toasts().back(),
              std::make_pair(ToastKind::Success, std::string("Switched to Helper")));
    const SessionState saved = load_session();
    // The subdomain "gone" matches no server, so the URL already saved is kept while the new
    // subdomain is written.
    EXPECT_EQ(saved.velk_server_url, "https://srv.example");
    EXPECT_EQ(saved.velk_server_subdomain, "gone");
    EXPECT_EQ(saved.agent_id, "a2");
    EXPECT_EQ(saved.agent_name, "Helper");
}

TEST_F(EventApplication, AFrameAppliesTheWholeQueueInOrder) {
    {
        auto s = expect_lock(app->shared);
        s->heartbeat = HeartbeatStatus{1, 2, {}};
    }
    // Five events in one frame, applied in queue order.
    apply({ev::ModelsLoaded{{"first"}}, ev::StreamHeartbeat{9, 9},
           ev::StreamRetrying{1, 3, "busy", 5}, ev::TurnUndone{}, ev::ModelsLoaded{{"second"}}});
    auto s = expect_lock(app->shared);
    // Only the last ModelsLoaded remains.
    EXPECT_EQ(s->models, std::vector<std::string>{"second"});
    EXPECT_EQ(s->heartbeat, (HeartbeatStatus{1, 2, {}}));  // the worker's own report stays
    // Whatever StreamRetrying records, retry_status is empty once the later TurnUndone has been
    // applied.
    EXPECT_FALSE(s->retry_status);
    EXPECT_TRUE(s->events.empty());
    EXPECT_TRUE(app->toasts.empty());
}

}  // namespace
