/*
 * Drives the worker's server-connect and deployment-list commands against the fixture's fake
 * services. It checks the requests sent, the events pushed, the state and logs left behind, and
 * the saved session file. Each test queues replies on the recording velk server or the local
 * database, runs one command through the fixture, then compares what arrived, in order. Refusals
 * and failures run as tables inside one test, re-queuing the login reply each round and resetting
 * the screen before each run. The last test calls the deployment-record parser directly on a JSON
 * array.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connection_fixture.hpp"

namespace connection_test {
namespace {

using ordyn_velk::api::DeploymentRecord;
using ::testing::ElementsAre;

using WorkerConnect = ConnectionTest;
using WorkerDeploymentList = ConnectionTest;

// Two deployments: a running one with every detail and a deleted one. The tests expect only the
// first to be listed, so the deleted status is filtered out.
constexpr const char* kDeployments =
    R"({"deployments":[{"id":"dep-1","subdomain":"db-one","status":"running","node_count":3,)"
    R"("module_type":"ordyn-server","full_path":"https://db-one.example"},)"
    R"({"id":"dep-2","subdomain":"gone","status":"deleted"}]})";

TEST_F(WorkerConnect, AnAcceptedAccountIsSavedAndListsTheDeployments) {
    // A session saved beforehand. The connect must keep its agent id and refresh token and only
    // add the server fields, as the expected value below shows.
    app::SessionState saved;
    saved.agent_id = "agent-kept";
    saved.auth0_refresh_token = "rt-kept";
    app::save_session(saved);
    // The sign-in access token that the login request sends as its whole body.
    w.state()->access_token = "at-1";
    w.velk.on("POST", "/auth/login",
              Reply::json(200, R"({"token":"sess-1","name":"Ann","email":"ann@example.com"})"));
    w.velk.on("GET", "/auth/deployments", Reply::json(200, kDeployments));
    // The local database answers its health probe, so a local entry heads the deployment list.
    local_db.on("GET", "/api/health", Reply::json(200, "{}"));

    // The address carries a trailing slash. The API base drops it, while the saved session keeps
    // it as given.
    w.run(cmd::ConnectServer{w.velk.base_url() + "/", "velk-a"});

    const auto reqs = w.velk.requests();
    EXPECT_THAT(routes(reqs), ElementsAre("POST /auth/login", "GET /auth/deployments"));
    EXPECT_EQ(Json::parse(reqs[0].body), (Json{{"access_token", "at-1"}}));
    // The second request already carries the new session token.
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer sess-1");
    // The API was moved to the server just connected, without the slash.
    EXPECT_EQ(w.worker.api().base_url(), w.velk.base_url());

    app::SessionState expected = saved;
    expected.velk_server_url = w.velk.base_url() + "/";
    expected.velk_server_subdomain = "velk-a";
    expected.session_token = "sess-1";
    // The saved file is the earlier session plus the server address, subdomain and session token,
    // and nothing else changed.
    EXPECT_EQ(app::load_session(), expected);

    const auto events = w.events();
    EXPECT_THAT(event_names(events), ElementsAre("ServerConnected", "DeploymentsLoaded"));
    const auto list = events_of<ev::DeploymentsLoaded>(events).at(0).deployments;
    ASSERT_EQ(list.size(), 2u);
    // The healthy local database comes first, with the probe address as its full path. The deleted
    // deployment is dropped, which leaves two entries.
    EXPECT_EQ(list[0].id, "local");
    EXPECT_EQ(list[0].full_path, local_db.base_url());
    EXPECT_EQ(list[1].id, "dep-1");
    EXPECT_EQ(list[1].node_count, 3u);
    {
        auto s = w.state();
        EXPECT_TRUE(std::holds_alternative<app::screen::Deployments>(s->screen));
        EXPECT_EQ(s->user_name, "Ann");
        EXPECT_EQ(s->velk_server_subdomain, "velk-a");
        EXPECT_FALSE(s->connecting);
        EXPECT_FALSE(s->deployments_loading);
    }
    EXPECT_THAT(w.logs(), ElementsAre("Connecting to velk-a\u2026",
                                      "Welcome, Ann! (ann@example.com)", "Connected to velk-a"));
    // The session token must appear in no log line.
    EXPECT_THAT(all_logs(), ::testing::Not(::testing::HasSubstr("sess-1")));
}

TEST_F(WorkerConnect, WithoutNameOrEmailTheUserIsUserAndNotWelcomed) {
    w.velk.on("POST", "/auth/login", Reply::json(200, R"({"token":"sess-1","email":""})"));

    // The state holds no access token in this test.
    w.run(cmd::ConnectServer{w.velk.base_url(), "velk-a"});

    // No sign-in token yet: the request still goes, with an empty one.
    EXPECT_EQ(Json::parse(w.velk.requests().at(0).body), (Json{{"access_token", ""}}));
    // With no name and an empty email the user name falls back to "User", and the welcome line is
    // not logged.
    EXPECT_EQ(w.state()->user_name, "User");
    EXPECT_THAT(w.logs(), ElementsAre("Connecting to velk-a\u2026", "Connected to velk-a"));
}

TEST_F(WorkerConnect, ARefusedAccountGoesToTheAccountStatusScreen) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        app::screen::AccountStatus screen;
        bool opens_app_url;
    };
    // Each row pairs a login reply with the account status screen it should give. A 403 with a
    // role refuses, and so does a false terms flag, even on a 200 with a token. A 200 without a
    // token refuses as well. The browser opens the reply's app_url only in the terms and no-token
    // rows that carry one; the pending row has an app_url but opens nothing.
    const Case cases[] = {
        {"pending with a token",
         403,
         R"({"token":"t","user_role":"pending","email":"a@b.c","app_url":"https://app.example/x"})",
         {"Account Pending Approval",
          "Account pending approval. An admin will review your account shortly.", "a@b.c"},
         false},
        {"blocked",
         403,
         R"({"user_role":"blocked","error":"Abuse"})",
         {"Account Blocked", "Account blocked: Abuse", std::nullopt},
         false},
        {"terms",
         403,
         R"({"terms_accepted":false,"app_url":"https://app.example/terms"})",
         {"Terms of Service Required",
          "Terms of Service required. Accept the terms in your browser, then try again.",
          std::nullopt},
         true},
        {"terms without a page",
         200,
         R"({"terms_accepted":false,"token":"t"})",
         {"Terms of Service Required",
          "Terms of Service required. Accept the terms in your browser, then try again.",
          std::nullopt},
         false},
        {"no token",
         200,
         R"({"error":"No seat left","app_url":"https://app.example/seats"})",
         {"Account Issue", "No seat left", std::nullopt},
         true},
        {"no token, no explanation",
         200,
         R"({})",
         {"Account Issue", "Login failed", std::nullopt},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.velk.on("POST", "/auth/login", Reply::json(c.status, c.body));
        // Reset each round, because the previous round left an account status screen.
        w.state()->screen = app::screen::VelkServers{};
        // Links are counted before the run so each round checks only the link it opened.
        const auto links_before = opened_links().size();

        w.run(cmd::ConnectServer{w.velk.base_url(), "velk-a"});

        auto s = w.state();
        EXPECT_EQ(s->screen, app::Screen(c.screen));
        EXPECT_FALSE(s->connecting);
        // The refusal message is the last log line, at error level.
        EXPECT_EQ(s->logs.back().message, c.screen.message);
        EXPECT_EQ(s->logs.back().level, app::AppLogLevel::Error);
        EXPECT_TRUE(s->events.empty());
        EXPECT_EQ(opened_links().size(), links_before + (c.opens_app_url ? 1 : 0));
    }
    // After every refusal the API still carries the fixture's token, not a "t" token taken from a
    // refused reply.
    EXPECT_EQ(w.worker.api().auth_header(), "Bearer test-token");
    // No session file was written by any refused login.
    EXPECT_FALSE(app::session_path() && std::filesystem::exists(*app::session_path()));
}

TEST_F(WorkerConnect, FailuresAreReportedAndChangeNothingElse) {
    struct Case {
        const char* name;
        Reply reply;
        std::string message_start;
    };
    // 502 and 503 both read as the backend being unreachable. Other statuses, and a 200 whose body
    // is not JSON, give "Login failed: HTTP n:" followed by the body or a parse error whose rest
    // is not checked.
    const Case cases[] = {
        {"unauthorized", Reply::json(401, R"({"error":"bad token"})"),
         R"(Login failed: HTTP 401: {"error":"bad token"})"},
        {"403 without json", Reply::text(403, "Forbidden"),
         "Login failed: HTTP 403: login response parse error: "},
        {"200 without json", Reply::text(200, "hello"),
         "Login failed: HTTP 200: login response parse error: "},
        {"bad gateway", Reply::text(502, "Bad Gateway"),
         "Ordyn backend is unreachable. The service may be starting up or temporarily down."},
        {"starting up", Reply::text(503, "Service temporarily unavailable"),
         "Ordyn backend is unreachable. The service may be starting up or temporarily down."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.velk.on("POST", "/auth/login", c.reply);
        w.state()->screen = app::screen::VelkServers{};

        w.run(cmd::ConnectServer{w.velk.base_url(), "velk-a"});

        const auto events = w.events();
        ASSERT_THAT(event_names(events), ElementsAre("Failure"));
        const std::string text = events_of<ev::Failure>(events).at(0).text;
        // rfind at position 0 returning 0 is a starts-with check.
        EXPECT_EQ(text.rfind(c.message_start, 0), 0u) << text;
        auto s = w.state();
        // The interface logs it once, where it shows it.
        for (const auto& entry : s->logs)
            EXPECT_NE(entry.message, text);
        EXPECT_TRUE(std::holds_alternative<app::screen::VelkServers>(s->screen));
        EXPECT_FALSE(s->connecting);
        // No user name is set after a failed login.
        EXPECT_FALSE(s->user_name);
    }
    EXPECT_EQ(w.worker.api().auth_header(), "Bearer test-token");
    // Nothing was saved: the loaded session equals a default one.
    EXPECT_EQ(app::load_session(), app::SessionState{});
}

TEST_F(WorkerConnect, AServerThatCannotBeReachedIsReportedAsUnreachableAndTheWorkerGoesOn) {
    // The server is created and destroyed inside the block, so its address no longer listens when
    // the connect runs.
    std::string closed;
    {
        ordyn_testing::FakeHttpServer gone;
        closed = gone.base_url();
    }
    w.run(cmd::ConnectServer{closed, "velk-a"});

    EXPECT_EQ(events_of<ev::Failure>(w.events()).at(0).text,
              "Ordyn backend is unreachable. The service may be starting up or temporarily down.");

    // The next command runs normally.
    w.worker.api().set_base_url(w.velk.base_url());
    w.velk.on("GET", "/auth/deployments", Reply::json(200, kDeployments));
    w.run(cmd::RefreshDeployments{});
    // Only dep-1 is listed. The local database is not told to answer its health probe, so no local
    // entry is added.
    EXPECT_EQ(events_of<ev::DeploymentsLoaded>(w.events()).at(0).deployments.size(), 1u);
}

TEST_F(WorkerDeploymentList, RefreshListsTheUsableOnesWithoutAnyLog) {
    w.velk.on("GET", "/auth/deployments", Reply::json(200, kDeployments));

    w.run(cmd::RefreshDeployments{});

    const auto list = events_of<ev::DeploymentsLoaded>(w.events()).at(0).deployments;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].subdomain, "db-one");
    EXPECT_FALSE(w.state()->deployments_loading);
    EXPECT_TRUE(w.logs().empty());
    // The local health probe is still sent once; its 404 adds nothing to the list.
    ASSERT_EQ(local_db.requests().size(), 1u);
    EXPECT_EQ(local_db.requests()[0].path, "/api/health");
}

TEST_F(WorkerDeploymentList, FailedOrOddRepliesGiveAnEmptyList) {
    // A failing status, an array instead of an object, "deployments" as an object, and a body that
    // is not JSON. All four must give an empty list with no log.
    const Reply replies[] = {Reply::text(500, "boom"), Reply::json(200, "[]"),
                             Reply::json(200, R"({"deployments":{}})"), Reply::text(200, "x")};
    for (const Reply& r : replies) {
        // The trace names the reply body of the failing round.
        SCOPED_TRACE(r.body);
        w.velk.on("GET", "/auth/deployments", r);
        w.run(cmd::RefreshDeployments{});
        const auto events = w.events();
        ASSERT_THAT(event_names(events), ElementsAre("DeploymentsLoaded"));
        EXPECT_TRUE(events_of<ev::DeploymentsLoaded>(events).at(0).deployments.empty());
        EXPECT_TRUE(w.logs().empty());
    }
}

TEST_F(WorkerDeploymentList, TheLocalDatabaseAddressLosesItsTrailingSlash) {
    local_db.on("GET", "/api/health", Reply::json(200, "{}"));
    // Overrides the fixture's database address for this test only, adding a trailing slash.
    ordyn_testing::ScopedEnv db("DBAAS_API_URL", local_db.base_url() + "/");

    w.run(cmd::RefreshDeployments{});

    const auto list = events_of<ev::DeploymentsLoaded>(w.events()).at(0).deployments;
    // The full local record, field by field. Its full path is the address without the slash.
    DeploymentRecord local;
    local.id = "local";
    local.subdomain = "localhost";
    local.status = "running";
    local.instance_type = "local";
    local.zone = "local";
    local.env_type = "development";
    local.external_ip = "127.0.0.1";
    local.domain = "localhost";
    local.full_path = local_db.base_url();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], local);
    EXPECT_EQ(local_db.requests().at(0).path, "/api/health");
}

TEST(WorkerDeploymentRecords, KeepsTheUsableElementsInOrder) {
    const Json array = Json::parse(R"([
        {"id":"a","status":"running"},
        {"id":"b","status":"Failed","module_type":"ordyn-server"},
        {"id":"c","status":"failed"},
        {"id":"d","status":"error"},
        {"id":"e","status":"running","module_type":"other"},
        {"id":"f","status":7,"module_type":7,"node_count":-1,"zone":3},
        "not an object",
        {"id":"h","node_count":2.5,"updated_at":"u"},
        {"id":"i","node_count":0}
    ])");

    // Only the array elements are parsed here; no request is made.
    const auto records = worker::parse_deployment_records(array);

    std::vector<std::string> ids;
    for (const auto& r : records)
        ids.push_back(r.id);
    // a is kept. b is kept, since "Failed" with a capital does not match the dropped status. c and
    // d are dropped for the statuses failed and error, and e for a module type other than
    // ordyn-server. f is kept with its wrongly typed fields blanked. The bare string becomes a
    // default record with an empty id. h is kept without its fractional node count, and i is kept
    // with zero.
    EXPECT_THAT(ids, ElementsAre("a", "b", "f", "", "h", "i"));
    EXPECT_EQ(records[1].status, "Failed");
    EXPECT_EQ(records[2].status, "");
    EXPECT_EQ(records[2].zone, "");
    EXPECT_FALSE(records[2].node_count);
    EXPECT_EQ(records[3], DeploymentRecord{});
    EXPECT_FALSE(records[4].node_count);
    EXPECT_EQ(records[4].updated_at, "u");
    EXPECT_EQ(records[5].node_count, 0u);
    // A JSON object rather than an array gives no records.
    EXPECT_TRUE(worker::parse_deployment_records(Json::object()).empty());
}

}  // namespace
}  // namespace connection_test
