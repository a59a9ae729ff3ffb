#pragma once
// A stand-in for the OAuth identity provider on 127.0.0.1: the device-code
// endpoint and the token endpoint, whose answers are queued by the test and
// served in order (the last one repeats).
//
//   FakeIdentityProvider idp;
//   idp.pending();
//   idp.slow_down();
//   idp.token("at-1", "rt-1");
//   poll_device_token(idp.domain(), "client", "dev-code", 5, 600, options);
//
// Both grants (device code and refresh) post to /oauth/token, so a refresh
// test queues its answer the same way.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_http_server.hpp"

namespace ordyn_testing {

class FakeIdentityProvider {
  public:
    FakeIdentityProvider();

    // "http://127.0.0.1:{port}": loopback keeps plain http.
    std::string domain() const { return server_.base_url(); }
    FakeHttpServer& server() { return server_; }

    // The device-code reply; by default a complete one (see kDeviceCodeJson).
    void device_code(Reply reply);

    // Token endpoint answers, in the order queued.
    void queue(Reply reply);
    void pending() { error("authorization_pending", "The user has not yet authorized."); }
    void slow_down() { error("slow_down", std::nullopt); }
    void error(std::string code, std::optional<std::string> description, int status = 400);
    void token(std::string access_token, std::optional<std::string> refresh_token = std::nullopt);

    std::vector<RecordedRequest> device_code_requests() const;
    std::vector<RecordedRequest> token_requests() const;

    static constexpr const char* kDeviceCodeJson =
        R"({"device_code":"dev-code-1","user_code":"ABCD-EFGH",)"
        R"("verification_uri":"https://idp.example/activate",)"
        R"("verification_uri_complete":"https://idp.example/activate?user_code=ABCD-EFGH",)"
        R"("expires_in":900,"interval":5})";

  private:
    Reply next_token_reply();

    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::deque<Reply> token_replies_;
    std::optional<Reply> last_token_reply_;
};

}  // namespace ordyn_testing
