/*
 * These tests call worker::report and its companion helpers directly on a worker whose loop never
 * runs, then read back the shared state's logs, events and panel_loading flag. The failure test
 * sends one HTTP 500 through each OnFailure shape and checks what each shape logs, emits, and does
 * to loading. The success test chains load, report, report_success and a failed reload on one
 * fixture, then checks the combined event and log order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/state_helpers.hpp"
#include "worker/arm_report.hpp"
#include "worker/worker.hpp"

namespace {

using namespace ordyn_gui;
using client::ClientError;
using client::Json;
using client::Result;
using worker::OnFailure;
using worker::WorkerEvent;
namespace ev = worker::ev;

// A worker that never runs its loop: the helpers only need its state.
struct Fixture {
    app::SharedHandle shared = app::make_shared_state();
    std::pair<worker::CommandSender, worker::CommandReceiver> channel = worker::command_channel();
    // Members initialise in declaration order, so shared and the channel exist before worker takes
    // the receiver end and the state.
    worker::Worker worker{std::move(channel.second), shared, {}};

    std::vector<std::string> logs() {
        std::vector<std::string> out;
        for (const auto& e : app::expect_lock(shared)->logs)
            out.push_back(e.message);
        return out;
    }
    std::vector<WorkerEvent> events() {
        // std::exchange empties the event queue as it reads it, so a later call returns only
        // events emitted since.
        return std::exchange(app::expect_lock(shared)->events, {});
    }
    bool loading() { return app::expect_lock(shared)->panel_loading; }
};

TEST(ArmReport, AFailureIsToldAsItsArmAsks) {
    struct Case {
        const char* name;
        OnFailure how;
        std::vector<std::string> logs;
        std::vector<WorkerEvent> events;
        bool loading_after;
    };
    // As these rows use them, OnFailure's fields are a flag, a log label, a toast label and an
    // optional entry form. An empty log label means no log entry, and list_failure is the only
    // shape here that clears loading.
    const std::vector<Case> cases = {
        {"silent", OnFailure{}, {}, {}, true},
        {"log only", worker::log_failure("Memory"), {"Memory: HTTP 500: boom"}, {}, true},
        {"list load", worker::list_failure("Tools"), {"Tools: HTTP 500: boom"}, {}, false},
        {"log and toast with labels of their own",
         {false, "Create key", "Create key failed"},
         {"Create key: HTTP 500: boom"},
         // Logged here: the interface does not log it again.
         {ev::Failure{"Create key failed: HTTP 500: boom", true}},
         true},
        {"a create form's entry refused",
         {false, "Create trigger", "Create trigger", ev::EntryForm::Trigger},
         {"Create trigger: HTTP 500: boom"},
         // The form says what was refused and the server's answer apart.
         {ev::Failure{"Create trigger: HTTP 500: boom", true, ev::EntryForm::Trigger,
                      "Create trigger", "HTTP 500: boom"}},
         true},
        {"toast alone",
         {false, "", "Compact failed"},
         {},
         {ev::Failure{"Compact failed: HTTP 500: boom"}},
         true},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Set beforehand, so loading_after shows whether the failure path cleared it.
        app::expect_lock(f.shared)->panel_loading = true;
        bool shown = false;
        // The shown callback must not run on failure: report returns false, and only the row's
        // OnFailure decides the logs and events.
        const bool worked = worker::report(
            f.worker, Result<Json>(ordyn_velk::unexpected(ClientError::http(500, "boom"))), c.how,
            [&](app::SharedState&, Json) { shown = true; });
        EXPECT_FALSE(worked) << c.name;
        EXPECT_FALSE(shown) << c.name;
        EXPECT_EQ(f.logs(), c.logs) << c.name;
        EXPECT_EQ(f.events(), c.events) << c.name;
        EXPECT_EQ(f.loading(), c.loading_after) << c.name;
    }
}

TEST(ArmReport, ASuccessShowsWhatTheArmGivesAndNothingOfTheFailure) {
    Fixture f;
    app::expect_lock(f.shared)->panel_loading = true;
    const OnFailure how{true, "Memory", "Memory"};
    // On success, load emits MemoryLoaded carrying the reply's JSON, and nothing from the
    // OnFailure is applied, so loading stays set.
    EXPECT_TRUE(worker::load<ev::MemoryLoaded>(f.worker, Result<Json>(Json{{"k", 1}}), how));
    EXPECT_TRUE(
        worker::report(f.worker, Result<Json>(Json::object()), how, worker::notice("Saved")));
    EXPECT_TRUE(
        worker::report(f.worker, Result<Json>(Json::object()), how, worker::info_log("Saved it")));
    // report_success logs its text and emits the given events, which yields the Queued log entry
    // and the two trailing notices.
    worker::report_success(f.worker, "Queued", {ev::Notice{"one"}, ev::Notice{"two"}});
    // A reload's failure is dropped whole.
    worker::reload<ev::MemoryLoaded>(
        f.worker, Result<Json>(ordyn_velk::unexpected(ClientError::network("down"))));

    // Events arrive in call order. info_log adds a log entry rather than an event, and the failed
    // reload adds nothing to either list.
    const std::vector<WorkerEvent> expected = {ev::MemoryLoaded{Json{{"k", 1}}},
                                               ev::Notice{"Saved"}, ev::Notice{"one"},
                                               ev::Notice{"two"}};
    EXPECT_EQ(f.events(), expected);
    EXPECT_EQ(f.logs(), (std::vector<std::string>{"Saved it", "Queued"}));
    EXPECT_TRUE(f.loading());
}

}  // namespace
