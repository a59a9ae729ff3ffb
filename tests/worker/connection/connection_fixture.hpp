#pragma once
// One worker against fake services on loopback: the identity provider, the
// dashboard's discovery endpoint, a local velk server and a local Ordyn
// database for the probes, and the recording velk server. The session file
// lives in a temporary home, links "opened in the browser" are recorded, and
// the device-code poll runs on a fake clock that never sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/session_file.hpp"
#include "fake_http_server.hpp"
#include "fake_identity_provider.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/platform.hpp"
#include "worker/arms_connection.hpp"
#include "worker_fixture.hpp"

namespace connection_test {

using namespace ordyn_gui;
namespace cmd = worker::cmd;
namespace ev = worker::ev;
using Json = nlohmann::json;
using ordyn_testing::Reply;

// The events of one kind, in push order.
template <class E>
std::vector<E> events_of(const std::vector<worker::WorkerEvent>& events) {
    std::vector<E> out;
    for (const auto& e : events) {
        if (const E* x = get_if<E>(&e)) out.push_back(*x);
    }
    return out;
}

// The kind names, in push order.
inline std::vector<std::string> event_names(const std::vector<worker::WorkerEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.emplace_back(worker::event_name(e));
    return out;
}

// "METHOD /path" of every request, in arrival order.
inline std::vector<std::string> routes(const std::vector<ordyn_testing::RecordedRequest>& reqs) {
    std::vector<std::string> out;
    for (const auto& r : reqs)
        out.push_back(r.method + " " + r.path);
    return out;
}

class ConnectionTest : public ::testing::Test {
  protected:
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};

    ordyn_testing::FakeIdentityProvider idp;
    ordyn_testing::FakeHttpServer dashboard;
    ordyn_testing::FakeHttpServer local_velk;  // 404 everywhere unless told
    ordyn_testing::FakeHttpServer local_db;    // 404 everywhere unless told
    ordyn_testing::ScopedEnv env_domain{"AUTH0_DOMAIN", idp.domain()};
    ordyn_testing::ScopedEnv env_client{"AUTH0_CLIENT_ID", "test-client"};
    ordyn_testing::ScopedEnv env_app{"APP_URL", dashboard.base_url()};
    ordyn_testing::ScopedEnv env_velk{"VELK_API_URL", std::nullopt};
    ordyn_testing::ScopedEnv env_db{"DBAAS_API_URL", local_db.base_url()};

    ordyn_testing::WorkerFixture w;

    // The poll's fake clock and every wait it asked for.
    std::mutex mutex;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::chrono::seconds> waits;
    std::vector<std::optional<app::DeviceCodePrompt>> prompts_while_waiting;
    std::vector<std::string> opened;

    void SetUp() override {
        worker::SigninEnvironment env;
        env.now = [this] {
            std::lock_guard lock(mutex);
            return clock;
        };
        env.sleep = [this](std::chrono::seconds d, std::stop_token stop) {
            auto prompt = w.state()->device_code;
            std::lock_guard lock(mutex);
            waits.push_back(d);
            prompts_while_waiting.push_back(std::move(prompt));
            clock += d;
            return !stop.stop_requested();
        };
        env.local_velk_base = local_velk.base_url();
        worker::set_signin_environment(std::move(env));
        ordyn_velk::platform::set_launcher_for_tests([this](const std::vector<std::string>& argv) {
            std::lock_guard lock(mutex);
            if (argv.size() >= 2) opened.push_back(argv.back());
            return true;
        });
    }

    void TearDown() override {
        worker::set_signin_environment({});
        ordyn_velk::platform::set_launcher_for_tests({});
    }

    void discovery_replies(int status, std::string body) {
        dashboard.on("POST", "/api/auth/discover", Reply::json(status, std::move(body)));
    }

    std::vector<ordyn_testing::RecordedRequest> discovery_requests() const {
        return dashboard.requests();
    }

    std::vector<std::string> opened_links() {
        std::lock_guard lock(mutex);
        return opened;
    }

    // Every log text joined, to look for what must never be there.
    std::string all_logs() {
        std::string out;
        for (const auto& l : w.logs())
            out += l + "\n";
        return out;
    }
};

}  // namespace connection_test
