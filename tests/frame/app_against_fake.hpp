#pragma once
// A whole App on the headless harness whose commands a real worker runs
// against the fake velk server, on the test's thread: what the app sent
// reaches the fake, and what the fake answered reaches the window on the
// next frames.
//
//   fail("PUT", "/memory/*", 500, R"({"error":"disk full"})");
//   ui.click("Set##mem_form");
//   run_sent();                        // the worker's arms, then two frames
//   requests("PUT")                    // what the fake received

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/api_client.hpp"
#include "fake_velk/fake_velk.hpp"
#include "frame_fixture.hpp"
#include "worker/arms.hpp"
#include "worker/worker.hpp"

namespace frame_tests {

class AppAgainstFake : public FrameTestBase {
  protected:
    ordyn_testing::fake_velk::FakeVelk velk{
        {.approve_after = std::chrono::milliseconds(0), .pace = std::chrono::milliseconds(0)}};
    std::stop_source worker_stop;
    std::pair<ordyn_gui::worker::CommandSender, ordyn_gui::worker::CommandReceiver> worker_channel =
        ordyn_gui::worker::command_channel();
    ordyn_gui::worker::Worker worker{std::move(worker_channel.second), app->shared,
                                     worker_stop.get_token()};
    ordyn_gui::client::ApiClient control;  // the test's own client of the fake

    AppAgainstFake() {
        const std::string token =
            nlohmann::json::parse(velk.session_json())["session_token"].get<std::string>();
        worker.api().set_base_url(velk.base_url());
        worker.api().set_token(token);
        control.set_base_url(velk.base_url());
        control.set_token(token);
    }

    // The next matching request the fake answers with this failure.
    void fail(const std::string& method, const std::string& path, int status,
              const std::string& body) {
        ASSERT_TRUE(control
                        .post_json("/__fake/fail", {{"method", method},
                                                    {"path", path},
                                                    {"status", status},
                                                    {"body", body},
                                                    {"times", 1}})
                        .has_value());
    }

    // Runs every command the app has sent through the worker's arms, then
    // draws the frames that apply what they reported.
    std::vector<Command> run_sent() {
        std::vector<Command> ran = sent();
        for (Command& command : ran)
            ordyn_gui::worker::run_known_arm(worker, command);
        ui.frames(3);
        return ran;
    }

    // The requests the app sent to the fake (control requests aside), as
    // "METHOD /path" with their JSON bodies.
    struct Sent {
        std::string route;
        nlohmann::json body;
    };
    std::vector<Sent> requests() const {
        std::vector<Sent> out;
        const nlohmann::json all = velk.requests_json();
        for (const nlohmann::json& r : all["requests"]) {
            Sent s;
            s.route = r.value("method", "") + " " + r.value("path", "");
            if (r.contains("body")) s.body = r["body"];
            out.push_back(std::move(s));
        }
        return out;
    }
    bool sent_route(std::string_view route) const {
        for (const Sent& s : requests())
            if (s.route == route) return true;
        return false;
    }
};

}  // namespace frame_tests
