/*
 * Wraps FakeHttpServer, giving it a fallback that answers 200 with "{}", and exposes the requests
 * it recorded.
 */
#include "recording_velk_server.hpp"

#include <utility>

namespace ordyn_testing {

RecordingVelkServer::RecordingVelkServer() {
    server_.otherwise([](const RecordedRequest&) { return Reply::json(200, "{}"); });
}

void RecordingVelkServer::on(std::string method, std::string path, Reply reply) {
    server_.on(std::move(method), std::move(path), std::move(reply));
}

std::optional<RecordedRequest> RecordingVelkServer::last() const {
    auto all = server_.requests();
    // Returns nullopt until a request has arrived.
    if (all.empty()) return std::nullopt;
    return std::move(all.back());
}

}  // namespace ordyn_testing
