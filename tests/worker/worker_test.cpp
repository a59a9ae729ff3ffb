/*
 * Tests the worker loop. run_worker runs on a thread of its own, takes commands from a channel,
 * and hands each one to an arm runner, one after another in send order. An exception from an arm
 * is logged and the loop goes on. The loop ends when the last sender is gone or a stop is
 * requested. Commands that a long arm reads and holds run after it. Most tests pass their own arm
 * lambda, which writes logs and notices into the shared state so the order can be read afterwards.
 * Compile-time checks confirm that every command kind has an arm.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "model/state_helpers.hpp"
#include "worker/arms.hpp"
#include "worker/worker.hpp"

namespace {

using namespace ordyn_gui;
using app::AppLogEntry;
using app::AppLogLevel;
using worker::Command;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// Bounds the wait for the worker to end, so a hung loop fails the test rather than blocking it.
constexpr auto kDeadline = std::chrono::seconds(10);

// The worker on a thread of its own; `finished` turns ready when run_worker
// returns.
struct RunningWorker {
    std::stop_source stop;
    std::future<void> finished;

    // The thread is detached, and the promise moved into it is the only sign that run_worker has
    // returned. The shared handle is copied so the test can read the state after the thread ends.
    RunningWorker(worker::CommandReceiver rx, app::SharedHandle shared,
                  worker::ArmRunner arms = worker::run_known_arm) {
        std::promise<void> done;
        finished = done.get_future();
        std::thread([rx = std::move(rx), shared, arms, token = stop.get_token(),
                     done = std::move(done)]() mutable {
            worker::run_worker(std::move(rx), shared, token, arms);
            done.set_value();
        }).detach();
    }
    // Returns false if run_worker has not returned within kDeadline.
    bool ended() { return finished.wait_for(kDeadline) == std::future_status::ready; }
};

std::vector<std::string> messages(const app::LogList& logs) {
    std::vector<std::string> out;
    for (const auto& e : logs)
        out.push_back(e.message);
    return out;
}

// Keeps only the Notice texts and skips every other event kind.
std::vector<std::string> notices(const std::vector<worker::WorkerEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (auto* n = get_if<ev::Notice>(&e)) out.push_back(n->text);
    }
    return out;
}

// Both pushes happen under one lock, so a log line and its notice always go in together.
void log_and_notice(worker::Worker& w, const std::string& text) {
    auto s = app::expect_lock(w.shared());
    app::push_log(*s, AppLogLevel::Info, text);
    app::push_ui_event(*s, ev::Notice{text});
}

TEST(Worker, CarriesOutCommandsOneAtATimeInSendOrder) {
    auto shared = app::make_shared_state();
    auto [tx, rx] = worker::command_channel();
    auto arms = [](worker::Worker& w, Command& c) {
        if (holds_alternative<cmd::LoadChats>(c)) {
            log_and_notice(w, "first: request");
            log_and_notice(w, "first: result");
        } else if (holds_alternative<cmd::LoadMemory>(c)) {
            log_and_notice(w, "second");
        }
    };
    RunningWorker running(std::move(rx), shared, arms);
    ASSERT_TRUE(tx.send(cmd::LoadChats{}));
    ASSERT_TRUE(tx.send(cmd::LoadMemory{}));
    { auto gone = std::move(tx); }  // the window closes
    ASSERT_TRUE(running.ended());

    auto s = app::expect_lock(shared);
    // LoadMemory's line comes after both of LoadChats' lines, which shows that one arm finishes
    // before the next begins.
    const std::vector<std::string> expected{"first: request", "first: result", "second"};
    EXPECT_EQ(messages(s->logs), expected);
    EXPECT_EQ(notices(s->events), expected);
}

TEST(Worker, AnArmThatThrowsIsLoggedAndTheNextCommandRuns) {
    auto shared = app::make_shared_state();
    auto [tx, rx] = worker::command_channel();
    auto arms = [](worker::Worker& w, Command& c) {
        if (holds_alternative<cmd::LoadModels>(c)) {
            // Throws with the state's lock held: the lock must come free.
            auto s = app::expect_lock(w.shared());
            s->connecting = true;
            throw std::runtime_error("bad reply");
        }
        if (holds_alternative<cmd::LoadConfig>(c)) throw 42;
        if (holds_alternative<cmd::LoadChats>(c)) log_and_notice(w, "still working");
    };
    RunningWorker running(std::move(rx), shared, arms);
    tx.send(cmd::LoadModels{"openai"});
    tx.send(cmd::LoadConfig{});
    tx.send(cmd::LoadChats{});
    { auto gone = std::move(tx); }
    ASSERT_TRUE(running.ended());

    auto s = app::expect_lock(shared);
    ASSERT_EQ(s->logs.size(), 3u);
    // A failure is logged at Error as the command name, " failed: " and what(). A non-std
    // exception becomes "unknown exception", and failures add no notice.
    EXPECT_EQ(s->logs[0].message, "LoadModels failed: bad reply");
    EXPECT_EQ(s->logs[0].level, AppLogLevel::Error);
    EXPECT_EQ(s->logs[1].message, "LoadConfig failed: unknown exception");
    EXPECT_EQ(s->logs[2].message, "still working");
    EXPECT_EQ(notices(s->events), std::vector<std::string>{"still working"});
}

// Every command kind has an arm of its own: a kind added without one is a
// compile error here and where the worker dispatches, never a silent no-op.
template <class... Ts>
constexpr bool every_kind_has_an_arm(const ordyn_velk::OneOf<Ts...>*) {
    // Folds HasArm over every alternative of Command.
    return (worker::HasArm<Ts> && ...);
}
// The null pointer only carries the Command type, so that Ts can be deduced.
static_assert(every_kind_has_an_arm(static_cast<const Command*>(nullptr)));
// A type that is not a command kind has no arm, which shows the check above is not always true.
static_assert(!worker::HasArm<int>);

TEST(Worker, EndsWhenTheLastSenderGoesEvenWithoutAnyCommand) {
    auto shared = app::make_shared_state();
    auto [tx, rx] = worker::command_channel();
    RunningWorker running(std::move(rx), shared);
    { auto gone = std::move(tx); }
    EXPECT_TRUE(running.ended());
}

TEST(Worker, ASendAfterTheWorkerEndedIsDroppedSilently) {
    auto shared = app::make_shared_state();
    auto [tx, rx] = worker::command_channel();
    RunningWorker running(std::move(rx), shared);
    // Stops through the stop source while tx is still alive, so it is the stop, not the channel
    // closing, that ends the loop.
    running.stop.request_stop();
    ASSERT_TRUE(running.ended());

    // Once the receiver is gone, send returns false and nothing reaches the state.
    EXPECT_FALSE(tx.send(cmd::LoadChats{}));
    auto s = app::expect_lock(shared);
    EXPECT_TRUE(s->logs.empty());
    EXPECT_TRUE(s->events.empty());
}

TEST(Worker, CommandsHeldDuringALongArmRunAfterItInArrivalOrder) {
    auto shared = app::make_shared_state();
    auto [tx, rx] = worker::command_channel();
    std::vector<std::string> ran;
    // 99 stays if no arm ever ran, so the final check can't pass by accident.
    std::size_t held_at_end = 99;
    auto arms = [&](worker::Worker& w, Command& c) {
        ran.emplace_back(worker::command_name(c));
        if (holds_alternative<cmd::SendMessage>(c)) {
            // A long arm reading the channel itself keeps two commands aside.
            for (int i = 0; i < 2; ++i) {
                // The recv call blocks but honours the stop token. Held commands run after the
                // current arm and before LoadModels, which was still unread in the channel.
                if (auto next = w.commands().recv(w.stop_token())) w.hold(std::move(*next));
            }
        }
        // This is recorded after every arm. The last arm, LoadModels, sees 0, which shows the held
        // commands were all drained.
        held_at_end = w.held_count();
    };
    RunningWorker running(std::move(rx), shared, arms);
    tx.send(cmd::SendMessage{"hi", std::nullopt});
    tx.send(cmd::LoadChats{});
    tx.send(cmd::LoadMemory{});
    tx.send(cmd::LoadModels{"gemini"});
    { auto gone = std::move(tx); }
    ASSERT_TRUE(running.ended());

    EXPECT_EQ(ran,
              (std::vector<std::string>{"SendMessage", "LoadChats", "LoadMemory", "LoadModels"}));
    EXPECT_EQ(held_at_end, 0u);
}

TEST(Commands, NamesFollowTheKinds) {
    EXPECT_EQ(worker::command_name(cmd::StartLogin{}), "StartLogin");
    EXPECT_EQ(worker::command_name(cmd::RunGoal{}), "RunGoal");
    EXPECT_EQ(worker::command_name(cmd::SetCollectionPermission{}), "SetCollectionPermission");
    EXPECT_EQ(worker::event_name(ev::DeviceCodeReady{}), "DeviceCodeReady");
    EXPECT_EQ(worker::event_name(ev::Failure{}), "Failure");
    EXPECT_EQ(worker::command_name(cmd::GrantCollections{}), "GrantCollections");
    EXPECT_EQ(worker::event_name(ev::FormAccepted{}), "FormAccepted");
    // GrantCollections is the last command kind and FormAccepted the last event kind, so their
    // indices equal the kind counts minus one.
    EXPECT_EQ(Command(cmd::GrantCollections{}).index(), worker::kCommandKinds - 1);
    EXPECT_EQ(worker::WorkerEvent(ev::FormAccepted{}).index(), worker::kWorkerEventKinds - 1);
}

}  // namespace
