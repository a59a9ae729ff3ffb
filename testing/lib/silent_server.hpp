#pragma once
// A peer that accepts connections on 127.0.0.1 and then never sends a byte:
// what a hung service looks like to a client. Connections stay open until the
// server is destroyed.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ordyn_testing {

class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_.load(); }

  private:
    void run();

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::vector<int> connections_;
    std::thread thread_;
};

}  // namespace ordyn_testing
