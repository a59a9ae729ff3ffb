#include "ordyn_velk/discovery.hpp"

#include <fmt/format.h>

#include "ordyn_velk/http_request.hpp"
#include "ordyn_velk/logger.hpp"

namespace ordyn_velk::discovery {

std::string app_url() { return logger::env_or("APP_URL", kDefaultAppUrl, kDefaultAppUrl); }

Expected<nlohmann::json, std::string> discover_session(std::string_view app_url,
                                                       std::string_view access_token,
                                                       const Options& options) {
    while (!app_url.empty() && app_url.back() == '/') app_url.remove_suffix(1);
    http::Request request;
    request.method = "POST";
    request.url = std::string(app_url) + "/api/auth/discover";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"access_token", access_token}}.dump();
    http::Limits limits;
    limits.total = options.timeout;

    auto reply = http::perform(request, limits, options.stop);
    if (!reply) {
        if (reply.error().status) return unexpected("discover read: " + reply.error().message);
        return unexpected("discover failed: " + reply.error().message);
    }
    const std::string text = http::to_valid_utf8(reply->body);
    if (reply->status >= 400) return unexpected(fmt::format("discover HTTP {}: {}", reply->status, text));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        std::string_view what = e.what();
        if (auto close = what.find("] "); !what.empty() && what.front() == '[' &&
                                          close != std::string_view::npos) {
            what.remove_prefix(close + 2);
        }
        return unexpected("discover JSON: " + std::string(what));
    }
}

}  // namespace ordyn_velk::discovery
