/*
 * Keeps pending tool calls alive with one thread per call id, each running tool_keepalive until
 * its stop token fires or a POST fails. KeepaliveSet owns these jthreads: start replaces a call's
 * task, and stop or retire requests a stop and parks the thread in retired_ without waiting.
 * stop_all, which the destructor also runs, requests every stop and then joins every live and
 * parked thread. So no task outlives the set, while a single stop never blocks on a POST that is
 * under way.
 */
#include "worker/keepalive.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "client/endpoints/chats_agents_config.hpp"
#include "ordyn_velk/console.hpp"

namespace ordyn_gui::worker {

void tool_keepalive(const client::ApiClient& api, const std::string& call_id,
                    const std::string& chat_id, const std::string& tool_name,
                    std::chrono::milliseconds period, std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    // The mutex and the condition variable exist only to give an interruptible sleep. Nothing
    // notifies the variable, and the predicate is always false, so the wait ends only at the
    // deadline or when `stop` fires.
    std::mutex mutex;
    std::condition_variable_any never_notified;
    // A fixed rate: the first tick is now and is taken at once; every later
    // one is a whole period after the one before, however long a POST took.
    Clock::time_point tick = Clock::now();
    while (true) {
        // The deadline advances by whole periods from the start, so with 20 s the POSTs fall at
        // 20, 40, 60 s. If a POST takes 25 s, the next deadline has already passed and the next
        // POST goes out at once.
        tick += period;
        {
            std::unique_lock lock(mutex);
            never_notified.wait_until(lock, stop, tick, [] { return false; });
        }
        // Checking after the wait means a stop during the sleep returns without sending.
        if (stop.stop_requested()) return;
        // A failed POST ends the task silently; the call's entry stays in tasks_ until it is
        // stopped.
        if (!client::endpoints::send_tool_keepalive(api, call_id, chat_id, tool_name)) return;
    }
}

KeepaliveSet::KeepaliveSet(client::ApiClient api, std::chrono::milliseconds period)
    : api_(std::move(api)), period_(period) {}

KeepaliveSet::~KeepaliveSet() {
    stop_all();
}

void KeepaliveSet::start(const std::string& call_id, const std::string& chat_id,
                         const std::string& tool_name) {
    // A task already running for this call is stopped first, so at most one keepalive runs per
    // call id.
    stop(call_id);
    // The thread captures its own copies of the client, ids and period, so it uses none of the
    // caller's references or the set's members.
    tasks_.emplace(call_id, std::jthread([api = api_, call_id, chat_id, tool_name,
                                          period = period_](std::stop_token token) {
                       try {
                           tool_keepalive(api, call_id, chat_id, tool_name, period, token);
                       } catch (const std::exception& e) {
                           // Nothing may leave the thread; the decision still
                           // goes through without the keepalive.
                           ordyn_velk::console("ordyn_gui::worker")
                               ->error("keepalive for {}: {}", tool_name, e.what());
                       }
                   }));
}

void KeepaliveSet::stop(const std::string& call_id) {
    const auto it = tasks_.find(call_id);
    if (it == tasks_.end()) return;
    // The thread is moved out before the erase, then parked without being joined. This keeps stop
    // from waiting on a POST in flight.
    std::jthread task = std::move(it->second);
    tasks_.erase(it);
    retire(std::move(task));
}

void KeepaliveSet::retire(std::jthread task) {
    task.request_stop();
    retired_.push_back(std::move(task));
}

// Only stop requests are sent; the threads stay in tasks_ and are joined by stop_all.
void KeepaliveSet::request_stop_all() {
    for (auto& [id, task] : tasks_)
        task.request_stop();
}

void KeepaliveSet::stop_all() {
    request_stop_all();
    // The live tasks join the parked ones, so a single pass below joins every thread, whether it
    // is live or retired.
    for (auto& [id, task] : tasks_)
        retired_.push_back(std::move(task));
    tasks_.clear();
    for (std::jthread& task : retired_) {
        // Each thread in retired_ is joined only if it is still joinable.
        if (task.joinable()) task.join();
    }
    retired_.clear();
}

}  // namespace ordyn_gui::worker
