/*
 * Runs the device authorization grant and the refresh-token grant against the identity provider.
 * Every request goes through post_form, which builds a form-encoded POST to the normalised domain
 * plus a path and applies the connect limit, stall limit and stop token from Options.
 * request_device_code and refresh_access_token each make one request; poll_device_token loops,
 * waiting one step before each token request and reading the provider's error code to decide
 * whether to go on, slow down or give up. The decode functions turn reply bodies into records
 * through the strict JSON reader.
 */
#include "ordyn_velk/device_flow.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/http_request.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/url.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::device_flow {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Only 2xx counts as success; any other status falls through to the error paths.
bool is_success(long status) {
    return status >= 200 && status <= 299;
}

Expected<http::Response, http::Failure> post_form(std::string_view domain, std::string_view path,
                                                  const Pairs& form, const Options& options) {
    http::Request request;
    request.method = "POST";
    request.url = url::normalize_auth0_domain(domain) + std::string(path);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = http::form_encode(form);
    http::Limits limits;
    limits.connect = options.connect_timeout;
    limits.stall = options.stall_limit;
    return http::perform(request, limits, options.stop);
}

// The predicate is always false, so the wait ends only when the time runs out or a stop is
// requested. It returns true when the full time passed. The mutex and condition variable are local
// because nothing else ever notifies them.
bool default_sleep(std::chrono::seconds d, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

IdentityProvider identity_provider_settings() {
    return IdentityProvider{
        logger::env_or("AUTH0_DOMAIN", kDefaultAuth0Domain, kDefaultAuth0Domain),
        logger::env_or("AUTH0_CLIENT_ID", kDefaultAuth0ClientId, kDefaultAuth0ClientId),
    };
}

Expected<DeviceCodeResponse, std::string> decode_device_code_response(std::string_view text) {
    auto value = json_strict::parse(text);
    if (!value) return unexpected(std::move(value).error());
    DeviceCodeResponse out;
    // Read into an optional so that an absent member keeps the struct's default of
    // kMinPollSeconds; a present 0 is copied as it is and raised to 5 only by poll_device_token.
    std::optional<std::uint64_t> interval;
    json_strict::ObjectReader r(*value, "struct DeviceCodeResponse");
    r.required("device_code", out.device_code);
    r.required("user_code", out.user_code);
    r.required("verification_uri", out.verification_uri);
    r.optional("verification_uri_complete", out.verification_uri_complete);
    r.required("expires_in", out.expires_in);
    r.optional("interval", interval);
    if (r.error()) return unexpected(*r.error());
    if (interval) out.interval = *interval;
    return out;
}

Expected<TokenResponse, std::string> decode_token_response(std::string_view text) {
    auto value = json_strict::parse(text);
    if (!value) return unexpected(std::move(value).error());
    TokenResponse out;
    json_strict::ObjectReader r(*value, "struct TokenResponse");
    r.required("access_token", out.access_token);
    r.required("token_type", out.token_type);
    r.optional("expires_in", out.expires_in);
    r.optional("refresh_token", out.refresh_token);
    r.optional("id_token", out.id_token);
    if (r.error()) return unexpected(*r.error());
    return out;
}

Expected<TokenErrorResponse, std::string> decode_token_error_response(std::string_view text) {
    auto value = json_strict::parse(text);
    if (!value) return unexpected(std::move(value).error());
    TokenErrorResponse out;
    json_strict::ObjectReader r(*value, "struct TokenErrorResponse");
    r.required("error", out.error);
    r.optional("error_description", out.error_description);
    if (r.error()) return unexpected(*r.error());
    return out;
}

Expected<DeviceCodeResponse, std::string> request_device_code(std::string_view domain,
                                                              std::string_view client_id,
                                                              const Options& options) {
    auto reply =
        post_form(domain, "/oauth/device/code",
                  {{"client_id", std::string(client_id)}, {"scope", std::string(kScope)}}, options);
    if (!reply) {
        const auto& failure = reply.error();
        // Without a status, no HTTP reply was received. With a non-2xx status the body is not
        // available, hence "unknown error". A 2xx status in a failure means the body could not be
        // read, so it is reported as a parse failure.
        if (!failure.status) return unexpected("device code request failed: " + failure.message);
        if (!is_success(*failure.status)) {
            return unexpected(fmt::format("device code request failed ({}): unknown error",
                                          http::status_text(*failure.status)));
        }
        return unexpected("failed to parse device code response: " + failure.message);
    }
    if (!is_success(reply->status)) {
        return unexpected(fmt::format("device code request failed ({}): {}",
                                      http::status_text(reply->status),
                                      utf8::to_valid_lossy(reply->body)));
    }
    auto decoded = decode_device_code_response(reply->body);
    if (!decoded) return unexpected("failed to parse device code response: " + decoded.error());
    return decoded;
}

Expected<TokenResponse, std::string> poll_device_token(
    std::string_view domain, std::string_view client_id, std::string_view device_code,
    std::uint64_t interval, std::uint64_t expires_in, const Options& options) {
    static const std::string kExpired = "device code expired - please try again";
    // Options.now and Options.sleep replace the clock and the wait, so the loop can be driven
    // without real time passing.
    auto now = options.now ? options.now : [] { return std::chrono::steady_clock::now(); };
    auto sleep = options.sleep ? options.sleep : default_sleep;

    // The deadline counts from this call, not from when the code was issued. Example: with
    // expires_in 600 and a 5 s step, at most about 120 polls fit before it.
    const auto deadline = now() + std::chrono::seconds(expires_in);
    // An interval below 5 is raised: interval 2 gives a 5 s step, interval 8 gives 8 s.
    std::chrono::seconds step(std::max(interval, kMinPollSeconds));
    const Pairs form = {{"grant_type", std::string(kDeviceCodeGrant)},
                        {"client_id", std::string(client_id)},
                        {"device_code", std::string(device_code)}};
    for (;;) {
        // The check comes before the wait, so a request can still go out up to one step after the
        // deadline.
        if (now() >= deadline) return unexpected(kExpired);
        if (!sleep(step, options.stop)) return unexpected(std::string("sign-in cancelled"));

        auto reply = post_form(domain, "/oauth/token", form, options);
        long status = 0;
        std::string text;
        if (reply) {
            status = reply->status;
        } else if (reply.error().status) {
            status = *reply.error().status;
        } else {
            return unexpected("token poll request failed: " + reply.error().message);
        }

        // A status of 2xx in a failure record means the body was unusable; it ends the poll as a
        // parse failure instead of being retried.
        if (is_success(status)) {
            if (!reply)
                return unexpected("failed to parse token response: " + reply.error().message);
            auto token = decode_token_response(reply->body);
            if (!token) return unexpected("failed to parse token response: " + token.error());
            return token;
        }

        // With no body, "{}" has no error member, so it fails to decode and lands in the "unknown"
        // branch with "{}" as its description.
        text = reply ? utf8::to_valid_lossy(reply->body) : std::string("{}");
        TokenErrorResponse err;
        if (auto decoded = decode_token_error_response(text)) {
            err = std::move(*decoded);
        } else {
            err.error = "unknown";
            err.error_description = text;
        }
        // authorization_pending waits another step unchanged; slow_down adds 5 s to this and every
        // later wait, so two slow_downs turn a 5 s step into 15 s.
        if (err.error == "authorization_pending") continue;
        if (err.error == "slow_down") {
            step += std::chrono::seconds(kSlowDownSeconds);
            continue;
        }
        if (err.error == "expired_token") return unexpected(kExpired);
        if (err.error == "access_denied") {
            return unexpected(std::string("access denied - user rejected the authorization"));
        }
        // Any other code, "unknown" included, ends the poll, with the description or an empty
        // text.
        return unexpected(fmt::format("token exchange failed: {} - {}", err.error,
                                      err.error_description.value_or("")));
    }
}

Expected<TokenResponse, std::string> refresh_access_token(std::string_view domain,
                                                          std::string_view client_id,
                                                          std::string_view refresh_token,
                                                          const Options& options) {
    auto reply = post_form(domain, "/oauth/token",
                           {{"grant_type", "refresh_token"},
                            {"client_id", std::string(client_id)},
                            {"refresh_token", std::string(refresh_token)}},
                           options);
    long status = 0;
    std::string text;
    if (reply) {
        status = reply->status;
        text = utf8::to_valid_lossy(reply->body);
    } else if (reply.error().status) {
        status = *reply.error().status;
        // If the status here is 2xx, this placeholder reaches decode_token_response and the call
        // ends as a parse error.
        text = "<no body>";
    } else {
        return unexpected("refresh request failed: " + reply.error().message);
    }
    if (!is_success(status)) {
        return unexpected(fmt::format("refresh failed ({}): {}", http::status_text(status), text));
    }
    auto token = decode_token_response(text);
    if (!token) return unexpected("failed to parse refresh response: " + token.error());
    return token;
}

}  // namespace ordyn_velk::device_flow
