#pragma once
// The one error type of every velk server request. Its display texts reach
// the user unchanged ("network: ...", "HTTP 404: ...", "json: ..."), so they
// are part of the interface.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace ordyn_gui::client {

struct ClientError {
    // No response: no connection, time-out, TLS failure, a request that
    // cannot be built, or a body that cannot be read.
    struct Network {
        std::string message;
        bool operator==(const Network&) const = default;
    };
    // A response with status 400 or higher; the whole body as text.
    struct Http {
        std::uint16_t status = 0;
        std::string body;
        bool operator==(const Http&) const = default;
    };
    // A body that is not the JSON (or record) expected.
    struct Json {
        std::string message;
        bool operator==(const Json&) const = default;
    };

    std::variant<Network, Http, Json> value;

    static ClientError network(std::string message) { return {Network{std::move(message)}}; }
    static ClientError http(std::uint16_t status, std::string body) {
        return {Http{status, std::move(body)}};
    }
    static ClientError json(std::string message) { return {Json{std::move(message)}}; }

    bool is_network() const { return std::holds_alternative<Network>(value); }
    bool is_http() const { return std::holds_alternative<Http>(value); }
    bool is_json() const { return std::holds_alternative<Json>(value); }
    const Http* http_error() const { return std::get_if<Http>(&value); }
    // The HTTP status when this is an HTTP error.
    std::optional<std::uint16_t> status() const {
        if (const Http* h = http_error()) return h->status;
        return std::nullopt;
    }

    // "network: {}", "HTTP {}: {}" or "json: {}".
    std::string to_string() const;

    bool operator==(const ClientError&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ClientError& e) {
    return os << e.to_string();
}

}  // namespace ordyn_gui::client
