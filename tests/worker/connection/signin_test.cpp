/*
 * Exercises the worker's sign-in, logout and token-refresh commands against the connection
 * fixture's fakes: an identity provider, a dashboard that answers discovery, and a local velk
 * server. Each test scripts replies first, runs one command through w.run, then checks the
 * recorded requests, waits, prompts, opened links, events, log lines and the shared state.
 * Table-driven tests reset state and drain events at the top of each case so that the checks see
 * only that run. State handles from w.state() are held in short inner blocks before the next
 * command runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "connection_fixture.hpp"
#include "model/state_helpers.hpp"

namespace connection_test {
namespace {

// The arms write log entries; none of them may reach the developer's real
// log file.
const bool kLogOff = (::setenv("LOG_FILE", "off", 1), true);

using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// One remote server and one database. The database has no zone, which must come out as an empty
// string. The sign-in tests expect the probed local server in front of it, giving two servers.
constexpr const char* kDiscovery =
    R"({"velk_servers":[{"subdomain":"velk-a","status":"running","full_path":"https://velk-a.example",)"
    R"("instance_type":"small","zone":"eu","env_type":"production","external_ip":"1.2.3.4",)"
    R"("domain":"velk-a.example","created_at":"2026-01-01"}],)"
    R"("databases":[{"subdomain":"db-one","status":"running"}]})";

using WorkerSignin = ConnectionTest;

// The local server is listed first. It gets that place only because its /health probe succeeds.
TEST_F(WorkerSignin, SignsInPollsAndDiscoversWithTheLocalServerFirst) {
    // One pending reply and then tokens, so the poll runs exactly twice before it succeeds.
    idp.pending();
    idp.token("at-1", "rt-1");
    discovery_replies(200, kDiscovery);
    // Without this health answer the local dev record would not be added to the discovered list.
    local_velk.on("GET", "/health", Reply::json(200, R"({"ok":true})"));

    // The trailing slash on the dashboard URL must not change the discovery path checked below.
    w.run(cmd::StartLogin{dashboard.base_url() + "/"});

    // The device code and both polls went to the identity provider as forms.
    ASSERT_EQ(idp.device_code_requests().size(), 1u);
    // The offline_access scope is what asks the provider for a refresh token along with the access
    // token.
    EXPECT_EQ(idp.device_code_requests()[0].body,
              "client_id=test-client&scope=openid+profile+email+offline_access");
    const auto polls = idp.token_requests();
    ASSERT_EQ(polls.size(), 2u);
    // The device-code grant type is sent as a form-encoded URN together with the client and device
    // code.
    EXPECT_EQ(polls[0].body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=test-"
              "client&device_code=dev-code-1");
    // Each poll waited its interval first, with the code on show meanwhile.
    EXPECT_THAT(waits, ElementsAre(seconds(5), seconds(5)));
    // The fixture records the prompt in state at each wait, so the two entries match the two
    // waits.
    ASSERT_EQ(prompts_while_waiting.size(), 2u);
    EXPECT_EQ(prompts_while_waiting[0],
              (app::DeviceCodePrompt{"ABCD-EFGH", "https://idp.example/activate"}));
    // The opened link is the verification address with the user code added as a query parameter.
    EXPECT_THAT(opened_links(), ElementsAre("https://idp.example/activate?user_code=ABCD-EFGH"));

    // Discovery got the access token in its body.
    ASSERT_EQ(discovery_requests().size(), 1u);
    EXPECT_EQ(discovery_requests()[0].path, "/api/auth/discover");
    // Discovery carries the token in a JSON body, not in a header.
    EXPECT_EQ(Json::parse(discovery_requests()[0].body), (Json{{"access_token", "at-1"}}));

    const auto events = w.events();
    EXPECT_THAT(event_names(events),
                ElementsAre("DeviceCodeReady", "LoginSucceeded", "ServersDiscovered"));
    const auto found = events_of<ev::ServersDiscovered>(events).at(0);
    ASSERT_EQ(found.servers.size(), 2u);
    // The synthetic local record uses the fake local server's URL, the loopback IP and an empty
    // created_at.
    EXPECT_EQ(found.servers[0], (ordyn_velk::api::DiscoveredDatabase{
                                    "localhost (dev)", "running", local_velk.base_url(), "local",
                                    "local", "development", "127.0.0.1", "localhost", ""}));
    EXPECT_EQ(found.servers[1].full_path, "https://velk-a.example");
    EXPECT_EQ(found.servers[1].created_at, "2026-01-01");
    ASSERT_EQ(found.databases.size(), 1u);
    EXPECT_EQ(found.databases[0].subdomain, "db-one");
    EXPECT_EQ(found.databases[0].zone, "");

    {
        auto s = w.state();
        EXPECT_TRUE(std::holds_alternative<app::screen::VelkServers>(s->screen));
        // The device code is cleared once sign-in ends, so the code card leaves the screen.
        EXPECT_FALSE(s->device_code);
        EXPECT_EQ(s->access_token, "at-1");
        EXPECT_EQ(s->auth0_refresh_token, "rt-1");
    }
    EXPECT_THAT(w.logs(),
                ElementsAre("Starting login\u2026", "Authenticated. Discovering deployments\u2026",
                            "Found 2 velk server(s), 1 database(s)"));
    // Neither token may appear in any log output, only in state.
    EXPECT_THAT(all_logs(), Not(HasSubstr("at-1")));
    EXPECT_THAT(all_logs(), Not(HasSubstr("rt-1")));
}

// Trace: the first poll after 5 s gets slow_down, which raises the interval to 10 s. The second
// poll after 10 s is pending, and the third after 10 s returns the token.
TEST_F(WorkerSignin, SlowDownLengthensTheWaitAndAnAbsentRefreshTokenReplacesTheOldOne) {
    // Sign-in drops a refresh token from an earlier session when the new reply has none. A refresh
    // does the opposite (see AReplyWithoutARefreshTokenKeepsTheOldOne).
    w.state()->auth0_refresh_token = "old-refresh";
    idp.slow_down();
    idp.pending();
    idp.token("at-2");
    discovery_replies(200, R"({"velk_servers":[],"databases":[]})");

    w.run(cmd::StartLogin{dashboard.base_url()});

    EXPECT_THAT(waits, ElementsAre(seconds(5), seconds(10), seconds(10)));
    auto s = w.state();
    EXPECT_EQ(s->access_token, "at-2");
    EXPECT_FALSE(s->auth0_refresh_token);
}

// Each provider error code maps to its own user-facing message, and any other code keeps both the
// code and its description.
TEST_F(WorkerSignin, TokenPollFailuresReachTheSignInScreen) {
    struct Case {
        const char* name;
        void (*script)(ordyn_testing::FakeIdentityProvider&);
        const char* error;
    };
    const Case cases[] = {
        {"denied", [](auto& p) { p.error("access_denied", "User refused"); },
         "agent error: access denied - user rejected the authorization"},
        {"expired", [](auto& p) { p.error("expired_token", std::nullopt); },
         "agent error: device code expired - please try again"},
        {"other", [](auto& p) { p.error("invalid_client", "Unknown client"); },
         "agent error: token exchange failed: invalid_client - Unknown client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh provider for each case, reached through AUTH0_DOMAIN, so the scripted error does
        // not mix with the fixture's provider.
        ordyn_testing::FakeIdentityProvider provider;
        ordyn_testing::ScopedEnv domain("AUTH0_DOMAIN", provider.domain());
        c.script(provider);
        // Called only to drain events left from earlier cases, so the check below sees just this
        // run.
        w.events();
        w.state()->logs.clear();

        w.run(cmd::StartLogin{dashboard.base_url()});

        const auto events = w.events();
        EXPECT_THAT(event_names(events), ElementsAre("DeviceCodeReady", "LoginFailed"));
        EXPECT_EQ(events_of<ev::LoginFailed>(events).at(0).error, c.error);
        EXPECT_THAT(w.logs(),
                    ElementsAre("Starting login\u2026", std::string("Auth failed: ") + c.error));
        auto s = w.state();
        EXPECT_FALSE(s->device_code);
        EXPECT_FALSE(s->access_token);
        EXPECT_TRUE(std::holds_alternative<app::screen::Login>(s->screen));
    }
    // No failed token poll may go on to discovery.
    EXPECT_TRUE(discovery_requests().empty());
}

// The code lives 12 s and polls every 5 s. Three waits reach 15 s, past its lifetime, so the third
// pending reply ends in an expiry failure instead of another wait.
TEST_F(WorkerSignin, TheCodeRunsOutOnTheClockWhileThePollWaits) {
    idp.device_code(Reply::json(
        200, R"({"device_code":"d","user_code":"U","verification_uri":"https://v",)"
             R"("verification_uri_complete":"https://v?c=U","expires_in":12,"interval":5})"));
    idp.pending();

    w.run(cmd::StartLogin{dashboard.base_url()});

    EXPECT_THAT(waits, ElementsAre(seconds(5), seconds(5), seconds(5)));
    // Every wait is followed by a poll, including the one that finds the code expired.
    EXPECT_EQ(idp.token_requests().size(), 3u);
    EXPECT_EQ(events_of<ev::LoginFailed>(w.events()).at(0).error,
              "agent error: device code expired - please try again");
}

// Stopping the worker before the run makes the first wait return at once. No token request is
// sent, yet a LoginFailed is still reported.
TEST_F(WorkerSignin, AStoppedWorkerEndsThePollAtOnce) {
    idp.pending();
    w.stop.request_stop();

    w.run(cmd::StartLogin{dashboard.base_url()});

    EXPECT_TRUE(idp.token_requests().empty());
    EXPECT_EQ(events_of<ev::LoginFailed>(w.events()).size(), 1u);
    EXPECT_FALSE(w.state()->device_code);
}

// The poll waits inside the arm, with the worker taking no other command:
// the interface's Cancel reaches it through the sign-in's own stop source.
TEST_F(WorkerSignin, ACancelFromTheInterfaceEndsThePollWithoutAFailure) {
    // Here the environment is replaced outright. The clock never advances, so expiry cannot end
    // the poll, and sleep reports whether to keep going.
    idp.pending();
    int wait_count = 0;
    worker::SigninEnvironment env;
    env.now = [] { return std::chrono::steady_clock::time_point{}; };
    env.sleep = [&](std::chrono::seconds, std::stop_token stop) {
        // Trace: wait one returns true and a pending poll follows. Wait two triggers the cancel
        // and returns false, so the second poll never happens.
        if (++wait_count == 2) {
            // What the sign-in screen's Cancel does, from another thread.
            auto s = w.state();
            EXPECT_TRUE(s->signin_cancel);
            if (s->signin_cancel) s->signin_cancel->request_stop();
            s->device_code.reset();
        }
        // Returning false tells the sign-in that its wait was cut short by a stop.
        return !stop.stop_requested();
    };
    // The local probe must still point at the fake local server when the whole environment is
    // replaced.
    env.local_velk_base = local_velk.base_url();
    worker::set_signin_environment(std::move(env));

    w.run(cmd::StartLogin{dashboard.base_url()});

    // A cancel emits no LoginFailed. It clears the cancel source and the device code, returns to
    // Login and logs a plain note.
    EXPECT_EQ(wait_count, 2);
    EXPECT_EQ(idp.token_requests().size(), 1u);
    EXPECT_THAT(event_names(w.events()), ElementsAre("DeviceCodeReady"));
    auto s = w.state();
    EXPECT_FALSE(s->device_code);
    EXPECT_FALSE(s->signin_cancel);
    EXPECT_FALSE(s->access_token);
    EXPECT_TRUE(std::holds_alternative<app::screen::Login>(s->screen));
    EXPECT_EQ(s->logs.back().message, "Sign-in cancelled.");
}

// Without a browser the code and the address stay on show with the reason.
TEST_F(WorkerSignin, ABrowserThatCannotBeOpenedIsToldOnTheCode) {
    // A launcher that reports failure makes the default opener fail straight away, before the
    // first wait.
    ordyn_velk::platform::set_launcher_for_tests(
        [](const std::vector<std::string>&) { return false; });
    idp.pending();
    idp.token("at-1", "rt-1");
    discovery_replies(200, kDiscovery);

    w.run(cmd::StartLogin{dashboard.base_url()});

    ASSERT_FALSE(prompts_while_waiting.empty());
    const auto& prompt = prompts_while_waiting[0];
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->verification_uri, "https://idp.example/activate");
    ASSERT_TRUE(prompt->open_failure);
    // The failure reason is stored on the prompt itself so the card can show it next to the code.
    EXPECT_THAT(*prompt->open_failure, HasSubstr("could not start"));
    EXPECT_THAT(w.logs(), ::testing::Contains(HasSubstr("Could not open the browser")));
    // The sign-in still completes once the user has entered the code.
    EXPECT_EQ(w.state()->access_token, "at-1");
}

// An opener may take seconds to give up (xdg-open trying one browser after
// another): its failure reaches the card whenever it comes while the code
// is on show, polls later.
TEST_F(WorkerSignin, ALateOpenerFailureStillReachesTheCode) {
    // The opener hands back a receiver, so its result can come in at any time while the polls go
    // on.
    auto [opener_tx, opener_rx] = ordyn_velk::channel<ordyn_velk::platform::OpenResult>();
    // Held in an optional so the open_browser hook can move the receiver out once.
    std::optional<ordyn_velk::Receiver<ordyn_velk::platform::OpenResult>> opening(
        std::move(opener_rx));
    idp.pending();
    // Two pending replies and then a token give three waits, and so three recorded prompts.
    idp.pending();
    idp.token("at-1");
    discovery_replies(200, kDiscovery);
    int wait_count = 0;
    worker::SigninEnvironment env;
    env.now = [] { return std::chrono::steady_clock::time_point{}; };
    env.sleep = [&](std::chrono::seconds, std::stop_token stop) {
        auto prompt = w.state()->device_code;
        prompts_while_waiting.push_back(prompt);
        // On the second wait the failure is sent. This loop then spins for up to five real seconds
        // until the failure shows in state, so it must be applied by something other than this
        // sleeping call.
        if (++wait_count == 2) {
            // Two polls in: the opener gives up now.
            (void)opener_tx.send(ordyn_velk::unexpected(std::string("xdg-open exited with 4")));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    auto s = w.state();
                    if (s->device_code && s->device_code->open_failure) break;
                }
                std::this_thread::yield();
            }
        }
        // Returning false on a stop ends the poll, the same as in the cancel test.
        return !stop.stop_requested();
    };
    env.local_velk_base = local_velk.base_url();
    env.open_browser = [&](std::string_view) { return std::move(*opening); };
    worker::set_signin_environment(std::move(env));

    w.run(cmd::StartLogin{dashboard.base_url()});

    // The first prompt has no failure and the third carries the exact reason. That shows it
    // arrived between polls and stayed on the card.
    ASSERT_EQ(prompts_while_waiting.size(), 3u);
    ASSERT_TRUE(prompts_while_waiting[0]);
    EXPECT_FALSE(prompts_while_waiting[0]->open_failure);
    ASSERT_TRUE(prompts_while_waiting[2]);
    EXPECT_EQ(prompts_while_waiting[2]->open_failure, "xdg-open exited with 4");
    EXPECT_THAT(w.logs(),
                ::testing::Contains("Could not open the browser: xdg-open exited with 4"));
    EXPECT_EQ(w.state()->access_token, "at-1");
}

TEST_F(WorkerSignin, AFailedDeviceCodeRequestEndsBeforeAnyPoll) {
    // A failed device-code request ends the sign-in before any code is shown.
    idp.device_code(Reply::text(500, "identity provider down"));

    w.run(cmd::StartLogin{dashboard.base_url()});

    // The message carries the status with its reason phrase and then the raw reply body.
    const std::string error =
        "agent error: device code request failed (500 Internal Server Error): identity provider "
        "down";
    const auto events = w.events();
    // No DeviceCodeReady, no token poll and no opened link.
    EXPECT_THAT(event_names(events), ElementsAre("LoginFailed"));
    EXPECT_EQ(events_of<ev::LoginFailed>(events).at(0).error, error);
    EXPECT_THAT(w.logs(), ElementsAre("Starting login\u2026", "Device code failed: " + error));
    EXPECT_TRUE(idp.token_requests().empty());
    EXPECT_TRUE(opened_links().empty());
}

TEST_F(WorkerSignin, ADirectServerSkipsDiscoveryAndTheProbe) {
    // The padding spaces are kept as given. They appear unchanged in the record's URL and in the
    // log line, with its doubled spaces.
    ordyn_testing::ScopedEnv direct("VELK_API_URL", " http://velk.test:3100/ ");
    // No pending reply is scripted, so the first poll already returns the token.
    idp.token("at-1");

    w.run(cmd::StartLogin{dashboard.base_url()});

    // The direct record is named "direct", with empty IP, domain and created_at fields.
    const ordyn_velk::api::DiscoveredDatabase record{
        "direct", "running", " http://velk.test:3100/ ", "local", "local", "development", "",
        "",       ""};
    const auto events = w.events();
    EXPECT_THAT(event_names(events),
                ElementsAre("DeviceCodeReady", "LoginSucceeded", "ServersDiscovered"));
    const auto found = events_of<ev::ServersDiscovered>(events).at(0);
    EXPECT_THAT(found.servers, ElementsAre(record));
    EXPECT_TRUE(found.databases.empty());
    EXPECT_THAT(w.state()->velk_servers, ElementsAre(record));
    EXPECT_TRUE(std::holds_alternative<app::screen::VelkServers>(w.state()->screen));
    EXPECT_EQ(w.logs().back(), "Connecting to  http://velk.test:3100/  (VELK_API_URL)...");
    EXPECT_TRUE(discovery_requests().empty());
    // A direct server skips both the dashboard discovery and the local health probe.
    EXPECT_TRUE(local_velk.requests().empty());
}

// An empty VELK_API_URL counts as unset, so normal discovery runs.
TEST_F(WorkerSignin, AnEmptyDirectServerVariableStillDiscovers) {
    ordyn_testing::ScopedEnv direct("VELK_API_URL", "");
    idp.token("at-1");
    discovery_replies(200, R"({"velk_servers":[],"databases":[]})");
    // Even an empty JSON health body counts as a live local server, which makes it the only server
    // found.
    local_velk.on("GET", "/health", Reply::json(200, "{}"));

    w.run(cmd::StartLogin{dashboard.base_url()});

    EXPECT_EQ(discovery_requests().size(), 1u);
    EXPECT_EQ(w.logs().back(), "Found 1 velk server(s), 0 database(s)");
    EXPECT_EQ(events_of<ev::ServersDiscovered>(w.events()).at(0).servers.at(0).subdomain,
              "localhost (dev)");
}

// Badly shaped discovery replies still succeed. A wrong or missing member gives an empty list, and
// a non-object element gives one default record.
TEST_F(WorkerSignin, OddDiscoveryRepliesGiveEmptyRecordsNotFailures) {
    struct Case {
        const char* name;
        const char* body;
        std::size_t servers;
        std::size_t databases;
    };
    const Case cases[] = {
        {"not an object", "[1,2]", 0, 0},
        {"no members", R"({"other":true})", 0, 0},
        {"members not arrays", R"({"velk_servers":{},"databases":"x"})", 0, 0},
        {"a number element", R"({"velk_servers":[7],"databases":[]})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        idp.token("at-1");
        discovery_replies(200, c.body);
        // The screen is reset each case, so the VelkServers check below proves this run switched
        // to it.
        w.state()->screen = app::screen::Login{};

        w.run(cmd::StartLogin{dashboard.base_url()});

        const auto events = w.events();
        EXPECT_THAT(event_names(events),
                    ElementsAre("DeviceCodeReady", "LoginSucceeded", "ServersDiscovered"));
        const auto found = events_of<ev::ServersDiscovered>(events).at(0);
        EXPECT_EQ(found.servers.size(), c.servers);
        EXPECT_EQ(found.databases.size(), c.databases);
        for (const auto& s : found.servers)
            EXPECT_EQ(s, ordyn_velk::api::DiscoveredDatabase{});
        EXPECT_TRUE(std::holds_alternative<app::screen::VelkServers>(w.state()->screen));
    }
}

// A refused discovery body that names a role or unaccepted terms selects an account-status screen.
// Anything else becomes a plain failure that quotes the whole body.
TEST_F(WorkerSignin, RefusedDiscoveryShowsTheAccountStatusOrFailsPlainly) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        // The third field is the account's name: the reply's email when given, otherwise the user
        // name set in state.
        std::optional<app::screen::AccountStatus> account;  // none: a plain failure
        bool opens_dashboard;
    };
    const Case cases[] = {
        {"pending wins over terms", 403,
         R"({"error":"Waiting for approval","user_role":"pending","terms_accepted":false})",
         app::screen::AccountStatus{"Account Pending Approval", "Waiting for approval", "Ann"},
         false},
        {"no account", 403, R"({"error":"No account","user_role":"no_account","email":"a@b.c"})",
         app::screen::AccountStatus{"Create Your Ordyn Account", "No account", "a@b.c"}, false},
        {"blocked", 403, R"({"error":"Blocked by admin","user_role":"blocked"})",
         app::screen::AccountStatus{"Account Blocked", "Blocked by admin", "Ann"}, false},
        {"terms", 403, R"({"error":"Accept the terms","terms_accepted":false})",
         app::screen::AccountStatus{"Terms of Service Required", "Accept the terms", "Ann"}, true},
        {"only a message", 403, R"({"message":"nope"})", std::nullopt, false},
        {"no json", 500, "gateway exploded", std::nullopt, false},
        {"trailing text after the json", 403, R"({"error":"x","user_role":"pending"} and more)",
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        idp.token("at-1");
        discovery_replies(c.status, c.body);
        {
            auto s = w.state();
            s->screen = app::screen::VelkServers{};
            s->user_name = "Ann";
            s->logs.clear();
            s->events.clear();
        }
        // Each run opens the verification link once, and the terms case also opens the dashboard.
        const auto links_before = opened_links().size();

        w.run(cmd::StartLogin{dashboard.base_url()});

        const std::string whole =
            "agent error: discover HTTP " + std::to_string(c.status) + ": " + c.body;
        const auto events = w.events();
        auto s = w.state();
        if (c.account) {
            EXPECT_EQ(s->screen, app::Screen(*c.account));
            // An account-status outcome emits no LoginFailed and logs the server's message as a
            // warning.
            EXPECT_THAT(event_names(events), ElementsAre("DeviceCodeReady"));
            EXPECT_EQ(s->logs.back().message, c.account->message);
            EXPECT_EQ(s->logs.back().level, app::AppLogLevel::Warn);
        } else {
            EXPECT_TRUE(std::holds_alternative<app::screen::Login>(s->screen));
            EXPECT_THAT(event_names(events), ElementsAre("DeviceCodeReady", "LoginFailed"));
            EXPECT_EQ(events_of<ev::LoginFailed>(events).at(0).error, whole);
            EXPECT_EQ(s->logs.back().message, whole);
            EXPECT_EQ(s->logs.back().level, app::AppLogLevel::Error);
        }
        const auto links = opened_links();
        ASSERT_EQ(links.size(), links_before + 1 + (c.opens_dashboard ? 1 : 0));
        if (c.opens_dashboard) EXPECT_EQ(links.back(), dashboard.base_url());
    }
}

TEST_F(WorkerSignin, LogoutForgetsTheClientTokenTheStateAndTheSessionFile) {
    app::SessionState saved;
    saved.velk_server_url = "https://velk-a.example";
    saved.session_token = "sess-1";
    saved.agent_id = "agent-1";
    // A saved session file must exist first, so its removal by the logout can be observed.
    app::save_session(saved);
    ASSERT_TRUE(std::filesystem::exists(*app::session_path()));
    {
        auto s = w.state();
        s->screen = app::screen::Chat{};
        s->agent_name = "Helper";
        s->access_token = "at-1";
        s->auth0_refresh_token = "rt-1";
        s->update_available = app::UpdateNotice{"1.0.0", "1.1.0"};
        s->streaming = true;
        app::push_log_str(*s, app::AppLogLevel::Info, "before");
        app::push_ui_event(*s, ev::Notice{"pending"});
    }
    // The interface read the selections before the logout.
    const auto generation = app::session_generation();

    w.run(cmd::Logout{});

    // The API client stops sending an authorization header once logged out.
    EXPECT_FALSE(w.worker.api().auth_header());
    EXPECT_FALSE(std::filesystem::exists(*app::session_path()));
    {
        auto s = w.state();
        // All earlier logs, events, tokens, update notice, agent and streaming flag are dropped,
        // leaving only the logout line.
        ASSERT_EQ(s->logs.size(), 1u);
        EXPECT_EQ(s->logs[0].message, "Logged out.");
        EXPECT_TRUE(s->events.empty());
        EXPECT_FALSE(s->update_available);
        EXPECT_FALSE(s->access_token);
        EXPECT_FALSE(s->auth0_refresh_token);
        EXPECT_FALSE(s->agent_name);
        EXPECT_FALSE(s->streaming);
        EXPECT_TRUE(std::holds_alternative<app::screen::Login>(s->screen));
    }
    // A write prepared from the old selections cannot bring the session back.
    app::SessionState selection;
    selection.agent_name = "Helper";
    // A write made with the pre-logout generation is refused, so the session file stays deleted.
    app::refresh_session_file(selection, generation);
    EXPECT_FALSE(std::filesystem::exists(*app::session_path()));
}

}  // namespace
}  // namespace connection_test

namespace connection_test {
namespace {

using ::testing::ElementsAre;
using WorkerTokenRefresh = ConnectionTest;

// The minimal discovery reply with a single remote server and no databases.
constexpr const char* kOneServer =
    R"({"velk_servers":[{"subdomain":"velk-a","full_path":"https://velk-a.example"}],"databases":[]})";

// With neither token the refresh only warns and sends no request.
TEST_F(WorkerTokenRefresh, WithoutAnyTokenItOnlyWarns) {
    w.run(cmd::RefreshLogin{});

    EXPECT_THAT(w.logs(),
                ElementsAre("Cannot rediscover - no access token and no refresh token. Log in "
                            "again."));
    EXPECT_EQ(w.state()->logs.back().level, app::AppLogLevel::Warn);
    EXPECT_TRUE(idp.token_requests().empty());
    EXPECT_TRUE(discovery_requests().empty());
}

// An existing access token is used as-is: no token request, and the current screen is kept.
TEST_F(WorkerTokenRefresh, AnAccessTokenGoesStraightToDiscovery) {
    w.state()->access_token = "at-live";
    w.state()->screen = app::screen::Deployments{};
    discovery_replies(200, kOneServer);

    w.run(cmd::RefreshLogin{});

    EXPECT_TRUE(idp.token_requests().empty());
    ASSERT_EQ(discovery_requests().size(), 1u);
    EXPECT_EQ(Json::parse(discovery_requests()[0].body), (Json{{"access_token", "at-live"}}));
    const auto events = w.events();
    EXPECT_THAT(event_names(events), ElementsAre("ServersDiscovered"));
    EXPECT_EQ(events_of<ev::ServersDiscovered>(events).at(0).servers.at(0).subdomain, "velk-a");
    // Refresh logs use the "Refreshed:" prefix instead of the sign-in's "Found" line.
    EXPECT_THAT(w.logs(), ElementsAre("Refreshed: 1 velk server(s), 0 database(s)"));
    EXPECT_TRUE(std::holds_alternative<app::screen::Deployments>(w.state()->screen));
    // The local server is not probed on a refresh.
    EXPECT_TRUE(local_velk.requests().empty());
}

// A refresh token is traded through the refresh_token grant. The new one replaces it in state and
// in the session file.
TEST_F(WorkerTokenRefresh, ARefreshTokenRenewsTheAccessTokenAndIsSaved) {
    app::SessionState saved;
    saved.velk_server_url = "https://velk-a.example";
    saved.session_token = "sess-1";
    saved.auth0_refresh_token = "rt-old";
    app::save_session(saved);
    w.state()->auth0_refresh_token = "rt-old";
    idp.token("at-new", "rt-new");
    discovery_replies(200, kOneServer);

    w.run(cmd::RefreshLogin{});

    ASSERT_EQ(idp.token_requests().size(), 1u);
    EXPECT_EQ(idp.token_requests()[0].body,
              "grant_type=refresh_token&client_id=test-client&refresh_token=rt-old");
    ASSERT_EQ(discovery_requests().size(), 1u);
    EXPECT_EQ(Json::parse(discovery_requests()[0].body), (Json{{"access_token", "at-new"}}));
    {
        auto s = w.state();
        EXPECT_EQ(s->access_token, "at-new");
        EXPECT_EQ(s->auth0_refresh_token, "rt-new");
    }
    // Only the refresh token changes in the saved session, and every other field stays as saved.
    app::SessionState expected = saved;
    expected.auth0_refresh_token = "rt-new";
    EXPECT_EQ(app::load_session(), expected);
    EXPECT_THAT(all_logs(), ::testing::Not(::testing::HasSubstr("rt-new")));
    EXPECT_THAT(all_logs(), ::testing::Not(::testing::HasSubstr("at-new")));
}

// Unlike sign-in, a refresh reply without a refresh token keeps the previous one in state and on
// disk.
TEST_F(WorkerTokenRefresh, AReplyWithoutARefreshTokenKeepsTheOldOne) {
    w.state()->auth0_refresh_token = "rt-old";
    idp.token("at-new");
    discovery_replies(200, kOneServer);

    w.run(cmd::RefreshLogin{});

    EXPECT_EQ(w.state()->auth0_refresh_token, "rt-old");
    EXPECT_EQ(app::load_session().auth0_refresh_token, "rt-old");
}

// Trace: invalid_grant clears the refresh token and only warns. A 500 keeps the refresh token, and
// a later discovery failure also keeps the newly issued access token.
TEST_F(WorkerTokenRefresh, FailuresLeaveTheRightTokens) {
    struct Case {
        const char* name;
        Reply token_reply;
        Reply discovery_reply;
        std::optional<std::string> refresh_after;
        std::optional<std::string> access_after;
        app::AppLogLevel level;
        std::string log;
    };
    const Case cases[] = {
        {"invalid grant", Reply::json(400, R"({"error":"invalid_grant"})"), Reply::json(200, "{}"),
         std::nullopt, std::nullopt, app::AppLogLevel::Warn,
         "Refresh token is no longer valid - please log in again."},
        {"server error", Reply::text(500, "down"), Reply::json(200, "{}"), "rt-old", std::nullopt,
         app::AppLogLevel::Error,
         "Token refresh failed: agent error: refresh failed (500 Internal Server Error): down"},
        {"discovery fails", Reply::json(200, R"({"access_token":"at-new","token_type":"Bearer"})"),
         Reply::text(502, "bad gateway"), "rt-old", "at-new", app::AppLogLevel::Error,
         "Discover refresh failed: agent error: discover HTTP 502: bad gateway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = w.state();
            // Both tokens are reset each case so that the refresh grant path is taken.
            s->access_token.reset();
            s->auth0_refresh_token = "rt-old";
            s->logs.clear();
        }
        // One queued token reply per case, and the discovery route is overridden for that case.
        idp.queue(c.token_reply);
        dashboard.on("POST", "/api/auth/discover", c.discovery_reply);

        w.run(cmd::RefreshLogin{});

        auto s = w.state();
        EXPECT_EQ(s->auth0_refresh_token, c.refresh_after);
        EXPECT_EQ(s->access_token, c.access_after);
        ASSERT_FALSE(s->logs.empty());
        EXPECT_EQ(s->logs.back().message, c.log);
        EXPECT_EQ(s->logs.back().level, c.level);
        // No refresh failure produces a UI event. Each one is reported only in the log.
        EXPECT_TRUE(s->events.empty());
    }
}

}  // namespace
}  // namespace connection_test
