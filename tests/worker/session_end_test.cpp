// A 401 from the velk server on any request the worker sends for the user
// ends the session the way a refused chat turn does: no token, no saved
// session, one SessionExpired. Other refusals and failures keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/session_file.hpp"
#include "fixtures.hpp"
#include "model/state_helpers.hpp"
#include "worker_fixture.hpp"

namespace {

using namespace ordyn_gui;
using ordyn_testing::Reply;
using worker::Command;
using worker::WorkerEvent;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

class SessionEnd : public ::testing::Test {
  protected:
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};
};

TEST_F(SessionEnd, A401OnAnyRequestSignsOutAndOtherFailuresKeepTheSession) {
    struct Case {
        const char* name;
        Command command;
        const char* method;
        const char* path;
        int status;
        bool ends;
    };
    const Case cases[] = {
        {"Refresh chats", cmd::LoadChats{}, "GET", "/chats", 401, true},
        {"a Manage list", cmd::LoadGoals{}, "GET", "/goals", 401, true},
        {"a change, then the list it reloads", cmd::DeleteGoal{"g1"}, "DELETE", "/goals/g1", 401,
         true},
        {"the deployments", cmd::RefreshDeployments{}, "GET", "/auth/deployments", 401, true},
        {"forbidden is not the end of the session", cmd::LoadChats{}, "GET", "/chats", 403, false},
        {"a server failure", cmd::LoadGoals{}, "GET", "/goals", 500, false},
        // Signing in to another server reports its refusal as a failed login.
        {"a refused login", cmd::ConnectServer{"http://127.0.0.1:1", "velk-b"}, "POST",
         "/auth/login", 401, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ordyn_testing::WorkerFixture w;
        w.velk.on(c.method, c.path, Reply::text(c.status, "session ended"));
        app::save_session(app::SessionState{.session_token = "sess"});
        Command command = c.command;
        if (auto* connect = ordyn_velk::get_if<cmd::ConnectServer>(&command))
            connect->server_url = w.velk.base_url();
        w.run(std::move(command));

        int expired = 0;
        for (const WorkerEvent& e : w.events())
            expired += e == ev::SessionExpired{} ? 1 : 0;
        EXPECT_EQ(expired, c.ends ? 1 : 0);
        EXPECT_EQ(w.worker.api().auth_header().has_value(), !c.ends);
        EXPECT_EQ(app::load_session().session_token.has_value(), !c.ends);
        const auto logs = w.logs();
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "Session expired — please log in again"),
                  c.ends ? 1 : 0);

        // Whatever came of it, the next request carries no stale refusal.
        w.velk.on(c.method, c.path, Reply::json(200, "{}"));
        w.run(cmd::LoadGoals{});
        for (const WorkerEvent& e : w.events())
            EXPECT_NE(e, WorkerEvent(ev::SessionExpired{}));
    }
}

// Only a refusal of the token held now counts: one that went with a token
// since replaced or cleared, or a request sent without any, does not.
TEST_F(SessionEnd, OnlyARefusalOfTheCurrentTokenCounts) {
    ordyn_testing::WorkerFixture w;
    w.velk.on("GET", "/chats", Reply::text(401, "no"));
    client::ApiClient& api = w.worker.api();

    (void)api.list_chats();
    EXPECT_TRUE(api.take_session_refusal());
    EXPECT_FALSE(api.take_session_refusal()) << "asking forgets it";

    (void)api.list_chats();
    api.set_token("a-new-sign-in");
    EXPECT_FALSE(api.take_session_refusal());

    api.clear_token();
    (void)api.list_chats();
    api.set_token("later");
    EXPECT_FALSE(api.take_session_refusal());
}

}  // namespace
