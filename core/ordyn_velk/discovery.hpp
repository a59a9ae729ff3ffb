#pragma once
// Discovery: the identity provider's access token is exchanged at the web
// dashboard for the user's velk servers and databases.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/api/discovery_records.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::discovery {

// Built-in value behind APP_URL: the hosted web dashboard, which also serves
// the discovery endpoint.
inline constexpr std::string_view kDefaultAppUrl = "https://app.ordyn.cloud";

// APP_URL when set and not blank, else the built-in dashboard address.
std::string app_url();

struct Options {
    std::chrono::milliseconds timeout{30'000};  // the whole request
    std::stop_token stop;
};

// POST {app_url without trailing "/"}/api/auth/discover with
// {"access_token": …} in the body (never in a header). Returns the reply as
// one JSON value for any status below 400; failures are one of
// "discover failed: {}", "discover read: {}", "discover HTTP {}: {}",
// "discover JSON: {}".
Expected<nlohmann::json, std::string> discover_session(std::string_view app_url,
                                                       std::string_view access_token,
                                                       const Options& options = {});

// One record per element of a "velk_servers" or "databases" array, in order:
// a member that is absent or not a string reads as the empty text, and an
// element that is not an object gives a record of empty texts. Anything but
// an array gives no records.
std::vector<api::DiscoveredDatabase> parse_discovered_databases(const nlohmann::json& value);

}  // namespace ordyn_velk::discovery
