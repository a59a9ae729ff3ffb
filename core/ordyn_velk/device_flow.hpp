#pragma once
// Sign-in at the identity provider: the OAuth 2.0 device authorization grant
// (RFC 8628) and the refresh-token grant. Each operation returns its record
// or one error text; the caller decides what the user sees.
//
// Every request has a connect time-out and a stall limit, so a provider that
// stops answering cannot block the request worker; the poll's waits and its
// clock are injectable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::device_flow {

// Built-in values behind AUTH0_DOMAIN and AUTH0_CLIENT_ID.
inline constexpr std::string_view kDefaultAuth0Domain = "ordyn.us.auth0.com";
inline constexpr std::string_view kDefaultAuth0ClientId = "q3Vd8KfR2xLmN7pT0sWc5YhB9jZ4uAeG";

inline constexpr std::string_view kScope = "openid profile email offline_access";
inline constexpr std::string_view kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";
inline constexpr std::uint64_t kMinPollSeconds = 5;
inline constexpr std::uint64_t kSlowDownSeconds = 5;

struct IdentityProvider {
    std::string domain;     // AUTH0_DOMAIN, as configured (normalised per request)
    std::string client_id;  // AUTH0_CLIENT_ID
};

// Read again at every sign-in and refresh: the variable when set and not
// blank, else the built-in value.
IdentityProvider identity_provider_settings();

struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    // Optional in RFC 8628; the browser then gets verification_uri.
    std::optional<std::string> verification_uri_complete;
    std::uint64_t expires_in = 0;
    // Optional in RFC 8628; absent means 5 s.
    std::uint64_t interval = kMinPollSeconds;

    // The page opened in the browser.
    const std::string& browser_url() const {
        return verification_uri_complete ? *verification_uri_complete : verification_uri;
    }
};

struct TokenResponse {
    std::string access_token;
    std::string token_type;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::string> refresh_token;
    std::optional<std::string> id_token;
};

struct TokenErrorResponse {
    std::string error;
    std::optional<std::string> error_description;
};

// Lenient readers: any member order, unknown members ignored; a repeated or
// missing required member, or one of the wrong type, is an error naming it.
Expected<DeviceCodeResponse, std::string> decode_device_code_response(std::string_view text);
Expected<TokenResponse, std::string> decode_token_response(std::string_view text);
Expected<TokenErrorResponse, std::string> decode_token_error_response(std::string_view text);

struct Options {
    std::chrono::milliseconds connect_timeout{30'000};
    // A request fails when no byte moves for this long.
    std::chrono::milliseconds stall_limit{30'000};
    // The poll's clock and its wait between requests. The wait returns false
    // when the stop token fired; the poll then gives up.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<bool(std::chrono::seconds, std::stop_token)> sleep;
    std::stop_token stop;
};

// POST {idp}/oauth/device/code.
Expected<DeviceCodeResponse, std::string> request_device_code(std::string_view domain,
                                                              std::string_view client_id,
                                                              const Options& options = {});

// Polls {idp}/oauth/token until the user approved, refused, or the code
// expired. The first request goes out one step after the call; the step is
// max(interval, 5) s and grows by 5 s on every "slow_down".
Expected<TokenResponse, std::string> poll_device_token(
    std::string_view domain, std::string_view client_id, std::string_view device_code,
    std::uint64_t interval, std::uint64_t expires_in, const Options& options = {});

// POST {idp}/oauth/token with the refresh-token grant. A dead refresh token
// shows as "invalid_grant" inside the error text.
Expected<TokenResponse, std::string> refresh_access_token(std::string_view domain,
                                                          std::string_view client_id,
                                                          std::string_view refresh_token,
                                                          const Options& options = {});

}  // namespace ordyn_velk::device_flow
