#pragma once
// A velk server stand-in on 127.0.0.1 that answers every request with an
// empty JSON object (unless a route is scripted) and records what arrived,
// for tests that check what the client sends.
//
//   RecordingVelkServer velk;
//   ApiClient api;
//   api.set_base_url(velk.base_url());
//   endpoints::rename_chat(api, "a/b", "New");
//   velk.last();  // PUT /chats/a%2Fb/title {"title":"New"}

#include <optional>
#include <string>
#include <vector>

#include "fake_http_server.hpp"

namespace ordyn_testing {

class RecordingVelkServer {
  public:
    RecordingVelkServer();

    std::string base_url() const { return server_.base_url(); }
    FakeHttpServer& server() { return server_; }

    // A scripted reply for one route; every other route answers 200 "{}".
    void on(std::string method, std::string path, Reply reply);

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    std::optional<RecordedRequest> last() const;

  private:
    FakeHttpServer server_;
};

}  // namespace ordyn_testing
