#pragma once
// One blocking HTTP exchange on its own connection, for the few requests the
// core library makes outside the velk server client: the identity provider,
// discovery, the local probes and the release check. Each call builds and
// drops its own transfer, so nothing is shared between callers.
//
// Besides the usual total and connect time-outs a request can carry a stall
// limit: when no byte moves in either direction for that long the request
// fails, so a peer that accepts the connection and then goes silent cannot
// hold the caller for ever.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::http {

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // sent as given; POST/PUT without one send nothing
};

struct Limits {
    std::optional<std::chrono::milliseconds> total;    // connect, send and the whole body
    std::optional<std::chrono::milliseconds> connect;  // until the connection stands
    std::optional<std::chrono::milliseconds> stall;    // longest time without any byte moving
    bool follow_redirects = true;                      // up to 10, http and https only
};

struct Response {
    long status = 0;
    std::string body;  // raw bytes as received (after content decoding)
};

struct Failure {
    std::string message;
    // The status when the response head had arrived before the failure, so a
    // caller can tell a refused request from a body that broke off.
    std::optional<long> status;
};

Expected<Response, Failure> perform(const Request& request, const Limits& limits,
                                    std::stop_token stop = {});

// "400 Bad Request"; a code without a standard phrase gives
// "599 <unknown status code>".
std::string status_text(long status);

// application/x-www-form-urlencoded: pairs joined by "&", letters, digits and
// "*-._" kept, a space as "+", every other byte as "%XX".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

// "30 s" for whole seconds, else "250 ms".
std::string describe_duration(std::chrono::milliseconds d);

}  // namespace ordyn_velk::http
