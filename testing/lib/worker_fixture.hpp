#pragma once
// One worker, driven arm by arm on the test's own thread, against a
// recording velk server on loopback:
//
//   WorkerFixture w;
//   w.velk.on("GET", "/chats", Reply::json(R"([...])"));
//   w.run(cmd::LoadChats{});
//   w.velk.last();          // what was sent
//   w.logs(); w.events();   // what the arm reported
//
// Commands sent through `tx` while an arm runs are what the arm would find
// in its channel (a streamed turn reads it).

#include <string>
#include <utility>
#include <vector>

#include "model/state_helpers.hpp"
#include "recording_velk_server.hpp"
#include "worker/arms.hpp"
#include "worker/worker.hpp"

namespace ordyn_testing {

class WorkerFixture {
  public:
    WorkerFixture() : WorkerFixture(ordyn_gui::worker::command_channel()) {}

    RecordingVelkServer velk;
    ordyn_gui::app::SharedHandle shared = ordyn_gui::app::make_shared_state();
    ordyn_gui::worker::CommandSender tx;
    std::stop_source stop;
    ordyn_gui::worker::Worker worker;

    // Runs the arm of one command to its end, then the commands it held
    // aside, as the worker's loop would.
    void run(ordyn_gui::worker::Command command) {
        ordyn_gui::worker::run_known_arm(worker, command);
        while (worker.held_count() > 0) {
            auto next = worker.next_command();
            if (!next) break;
            ordyn_gui::worker::run_known_arm(worker, *next);
        }
    }

    ordyn_gui::app::StateGuard state() { return ordyn_gui::app::expect_lock(shared); }

    // The log texts so far, oldest first.
    std::vector<std::string> logs() {
        std::vector<std::string> out;
        for (const auto& e : state()->logs)
            out.push_back(e.message);
        return out;
    }
    // The events pushed so far (taken out of the state).
    std::vector<ordyn_gui::worker::WorkerEvent> events() {
        auto s = state();
        return std::exchange(s->events, {});
    }

  private:
    explicit WorkerFixture(
        std::pair<ordyn_gui::worker::CommandSender, ordyn_gui::worker::CommandReceiver> ch)
        : tx(std::move(ch.first)), worker(std::move(ch.second), shared, stop.get_token()) {
        worker.api().set_base_url(velk.base_url());
        worker.api().set_token("test-token");
    }
};

}  // namespace ordyn_testing
