#pragma once
// A worker run arm by arm against the recording velk server, in a home of
// its own (a 401 deletes the session file), with the turn's intervals cut
// to milliseconds so that nothing waits for real seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "worker/chat_turn.hpp"
#include "worker_fixture.hpp"

namespace chat_tests {

using Json = nlohmann::json;
using namespace std::chrono_literals;

inline constexpr auto kDeadline = std::chrono::seconds(10);

// Polls `ready` until it holds or the deadline passes.
template <class F>
bool eventually(F ready, std::chrono::milliseconds deadline = kDeadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ChatTest : public ::testing::Test {
  protected:
    ChatTest() { ordyn_gui::worker::set_chat_turn_timing(timing); }
    ~ChatTest() override { ordyn_gui::worker::set_chat_turn_timing({}); }

    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    ordyn_gui::worker::ChatTurnTiming timing{
        std::chrono::milliseconds(60), std::chrono::milliseconds(2), std::chrono::milliseconds(2)};
    ordyn_testing::WorkerFixture w;

    // Runs the arm on a thread of its own, as the worker would, while the
    // test plays the server and the interface.
    std::future<void> start(ordyn_gui::worker::Command command) {
        return std::async(std::launch::async, [this, command = std::move(command)]() mutable {
            w.run(std::move(command));
        });
    }
    static bool finished(std::future<void>& arm) {
        return arm.wait_for(kDeadline) == std::future_status::ready;
    }

    // The names of the events pushed so far (taken out of the state).
    std::vector<std::string> event_names() {
        std::vector<std::string> out;
        for (const auto& e : w.events())
            out.emplace_back(ordyn_gui::worker::event_name(e));
        return out;
    }

    // Requests to one path, in arrival order.
    std::vector<ordyn_testing::RecordedRequest> requests_to(const std::string& path) {
        std::vector<ordyn_testing::RecordedRequest> out;
        for (auto& r : w.velk.requests()) {
            if (r.path == path) out.push_back(std::move(r));
        }
        return out;
    }
    std::vector<Json> bodies_to(const std::string& path) {
        std::vector<Json> out;
        for (const auto& r : requests_to(path))
            out.push_back(Json::parse(r.body));
        return out;
    }
};

}  // namespace chat_tests
