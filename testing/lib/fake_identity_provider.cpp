/*
 * Serves a scripted OAuth device-code endpoint and token endpoint on a FakeHttpServer. The
 * device-code route answers with one fixed reply, while each token request takes the next reply
 * from a queue that the test fills through queue(), error() and token(). Once the queue is empty,
 * the last reply taken repeats. Recorded requests are read back per endpoint by filtering the
 * server's log on the raw path.
 */
#include "fake_identity_provider.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace ordyn_testing {

FakeIdentityProvider::FakeIdentityProvider() {
    device_code(Reply::json(200, kDeviceCodeJson));
    // The handler runs on the server's threads, so it reaches the queue only through
    // next_token_reply, which takes mutex_.
    server_.on("POST", "/oauth/token",
               [this](const RecordedRequest&) { return next_token_reply(); });
}

void FakeIdentityProvider::device_code(Reply reply) {
    server_.on("POST", "/oauth/device/code", std::move(reply));
}

void FakeIdentityProvider::queue(Reply reply) {
    std::lock_guard lock(mutex_);
    token_replies_.push_back(std::move(reply));
}

void FakeIdentityProvider::error(std::string code, std::optional<std::string> description,
                                 int status) {
    nlohmann::json body{{"error", std::move(code)}};
    if (description) body["error_description"] = *description;
    queue(Reply::json(status, body.dump()));
}

void FakeIdentityProvider::token(std::string access_token,
                                 std::optional<std::string> refresh_token) {
    nlohmann::json body{
        {"access_token", std::move(access_token)}, {"token_type", "Bearer"}, {"expires_in", 86400}};
    if (refresh_token) body["refresh_token"] = *refresh_token;
    queue(Reply::json(200, body.dump()));
}

Reply FakeIdentityProvider::next_token_reply() {
    std::lock_guard lock(mutex_);
    if (!token_replies_.empty()) {
        last_token_reply_ = std::move(token_replies_.front());
        token_replies_.pop_front();
    }
    // Keeping the last reply lets a single token() answer every later poll; with nothing ever
    // queued the endpoint answers 500.
    if (last_token_reply_) return *last_token_reply_;
    return Reply::json(500, R"({"error":"server_error","error_description":"nothing queued"})");
}

namespace {
std::vector<RecordedRequest> on_path(const FakeHttpServer& server, const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests()) {
        // Only the raw path is compared, so a query string does not affect the match.
        if (r.path == path) out.push_back(std::move(r));
    }
    return out;
}
}  // namespace

std::vector<RecordedRequest> FakeIdentityProvider::device_code_requests() const {
    return on_path(server_, "/oauth/device/code");
}

std::vector<RecordedRequest> FakeIdentityProvider::token_requests() const {
    return on_path(server_, "/oauth/token");
}

}  // namespace ordyn_testing
