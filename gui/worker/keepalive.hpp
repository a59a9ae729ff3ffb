#pragma once
// Tool keepalives: while a tool call waits for the user's decision, the
// server is told every period that the call is still wanted, so that it
// keeps the turn open. One task per call; it ends when its decision has
// been carried out, when a newer confirmation for the same call arrives,
// when the turn ends, or at its own first failed POST.

#include <chrono>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "client/api_client.hpp"

namespace ordyn_gui::worker {

// The task body: one POST {"call_id", "chat_id", "tool_name", "keepalive":
// true} to /chat/tool-result per period, the first one period after the
// start; ticks that fell due during a slow POST follow at once. Returns at
// the first failed POST (silently) or as soon as `stop` fires.
void tool_keepalive(const client::ApiClient& api, const std::string& call_id,
                    const std::string& chat_id, const std::string& tool_name,
                    std::chrono::milliseconds period, std::stop_token stop);

// The keepalives of one turn, by call id. Every task is joined before the
// set is gone, so none outlives its turn; a POST already under way when its
// task is stopped finishes (it cannot be recalled), and no further one is
// sent.
class KeepaliveSet {
  public:
    KeepaliveSet(client::ApiClient api, std::chrono::milliseconds period);
    ~KeepaliveSet();
    KeepaliveSet(const KeepaliveSet&) = delete;
    KeepaliveSet& operator=(const KeepaliveSet&) = delete;

    // Starts the call's keepalive; one already running for it is stopped.
    void start(const std::string& call_id, const std::string& chat_id,
               const std::string& tool_name);
    // Stops the call's keepalive, when there is one.
    void stop(const std::string& call_id);
    // Asks every keepalive to stop without waiting; none sends again.
    void request_stop_all();
    // Stops every keepalive and waits until each task has ended.
    void stop_all();

    std::size_t running() const { return tasks_.size(); }

  private:
    void retire(std::jthread task);

    client::ApiClient api_;
    std::chrono::milliseconds period_;
    std::map<std::string, std::jthread> tasks_;
    // Stopped tasks that may still be finishing a POST; joined by stop_all.
    std::vector<std::jthread> retired_;
};

}  // namespace ordyn_gui::worker
