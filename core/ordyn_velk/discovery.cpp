/*
 * Exchanges an identity-provider access token at the dashboard for the user's session data, and
 * turns its server and database arrays into records. discover_session makes one JSON POST bounded
 * by a total time limit and a stop token. parse_discovered_databases reads the returned arrays
 * leniently.
 */
#include "ordyn_velk/discovery.hpp"

#include <fmt/format.h>

#include "ordyn_velk/http_request.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::discovery {

std::string app_url() {
    return logger::env_or("APP_URL", kDefaultAppUrl, kDefaultAppUrl);
}

Expected<nlohmann::json, std::string> discover_session(std::string_view app_url,
                                                       std::string_view access_token,
                                                       const Options& options) {
    while (!app_url.empty() && app_url.back() == '/')
        app_url.remove_suffix(1);
    http::Request request;
    request.method = "POST";
    request.url = std::string(app_url) + "/api/auth/discover";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"access_token", access_token}}.dump();
    http::Limits limits;
    limits.total = options.timeout;

    auto reply = http::perform(request, limits, options.stop);
    if (!reply) {
        // A status in the failure record means the server answered but its body could not be read.
        if (reply.error().status) return unexpected("discover read: " + reply.error().message);
        return unexpected("discover failed: " + reply.error().message);
    }
    const std::string text = utf8::to_valid_lossy(reply->body);
    // Any status below 400 goes on to the JSON parse.
    if (reply->status >= 400)
        return unexpected(fmt::format("discover HTTP {}: {}", reply->status, text));
    auto value = json_strict::parse_outside(text);
    if (!value) return unexpected("discover JSON: " + value.error());
    return std::move(*value);
}

std::vector<api::DiscoveredDatabase> parse_discovered_databases(const nlohmann::json& value) {
    std::vector<api::DiscoveredDatabase> out;
    if (!value.is_array()) return out;
    // Each element gives exactly one record, so a record's index matches its element's index.
    out.reserve(value.size());
    for (const auto& element : value) {
        auto text = [&](const char* key) -> std::string {
            if (!element.is_object()) return {};
            auto it = element.find(key);
            return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        out.push_back(api::DiscoveredDatabase{text("subdomain"), text("status"), text("full_path"),
                                              text("instance_type"), text("zone"), text("env_type"),
                                              text("external_ip"), text("domain"),
                                              text("created_at")});
    }
    return out;
}

}  // namespace ordyn_velk::discovery
