#include "worker/worker.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/console.hpp"
#include "worker/arms.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;

void end_expired_session(client::ApiClient& api, const app::SharedHandle& shared) {
    // Token and file go before the lock: the session file is never
    // touched under it.
    api.clear_token();
    app::delete_session();
    auto state = app::expect_lock(shared);
    app::push_log_str(*state, AppLogLevel::Warn, "Session expired — please log in again");
    app::push_ui_event(*state, ev::SessionExpired{});
}

namespace {

// The transcript as an arm found it: when the arm replaced it by a long one
// or let a long one go, the memory is handed back once the arm is over.
// The interface hands back what it frees too, but the load's parsing is
// freed here, after it has already seen the new messages.
class TranscriptWatch {
  public:
    explicit TranscriptWatch(const Worker& worker)
        : worker_(worker), before_(app::expect_lock(worker.shared())->messages.snapshot()) {}

    void release_if_large() {
        auto after = app::expect_lock(worker_.shared())->messages.snapshot();
        if (after == before_ || !after || !before_) return;
        const std::size_t kept = after->common_prefix(*before_);
        const std::size_t changed = std::max(before_->size(), after->size()) - kept;
        before_.reset();
        after.reset();
        if (changed >= app::kReleaseAfterMessages && worker_.release_memory)
            worker_.release_memory();
    }

  private:
    const Worker& worker_;
    std::shared_ptr<const app::MessageList::Snapshot> before_;
};

}  // namespace

void run_known_arm(Worker& worker, Command& command) {
    TranscriptWatch watch(worker);
    visit(
        [&worker](auto& c) {
            run_arm(worker, c);
            // A 401 on any request of the arm means the server ended the
            // session: whatever the arm made of it, the user signs in again.
            // Signing in to a server judges its own refusal.
            const bool refused = worker.api().take_session_refusal();
            if constexpr (!std::is_same_v<std::decay_t<decltype(c)>, cmd::ConnectServer>) {
                if (refused) end_expired_session(worker.api(), worker.shared());
            }
        },
        command);
    watch.release_if_large();
}

Worker::Worker(CommandReceiver commands, app::SharedHandle shared, std::stop_token stop,
               ArmRunner arms)
    : commands_(std::move(commands)),
      shared_(std::move(shared)),
      stop_(std::move(stop)),
      arms_(std::move(arms)) {}

std::optional<Command> Worker::next_command() {
    if (!held_.empty()) {
        Command c = std::move(held_.front());
        held_.pop_front();
        return c;
    }
    return commands_.recv(stop_);
}

void Worker::hold(Command command) {
    held_.push_back(std::move(command));
}

void Worker::run() {
    while (auto command = next_command()) {
        run_one(*command);
        // What is left of the command is released here, before the next.
    }
}

void Worker::run_one(Command& command) {
    std::string failure;
    try {
        arms_(*this, command);
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    // A bug in one arm must not leave the program without its worker: the
    // lock the arm may have held is released by now, so report and go on.
    const std::string_view kind = command_name(command);
    ordyn_velk::console("ordyn_gui::worker")->error("{} failed: {}", kind, failure);
    auto state = app::expect_lock(shared_);
    app::push_log(*state, AppLogLevel::Error, fmt::format("{} failed: {}", kind, failure));
}

void run_worker(CommandReceiver commands, app::SharedHandle shared, std::stop_token stop,
                ArmRunner arms) {
    Worker worker(std::move(commands), std::move(shared), std::move(stop), std::move(arms));
    worker.run();
}

}  // namespace ordyn_gui::worker
