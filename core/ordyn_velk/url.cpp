/*
 * Resolves the client's home and work folders from the environment and the platform layer, and
 * normalises configured service addresses. The helpers in the unnamed namespace trim only ASCII
 * white space and trailing slashes, and open_url only forwards to the platform.
 */
#include "ordyn_velk/url.hpp"

#include <cstdlib>

#include "ordyn_velk/console.hpp"

#include "ordyn_velk/platform.hpp"

namespace ordyn_velk::url {
namespace {

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

std::string_view strip_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/')
        s.remove_suffix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

}  // namespace

std::optional<std::filesystem::path> client_home_dir() {
    // The check on *v makes an empty variable fall through to the home directory, as if it were
    // unset.
    if (const char* v = std::getenv("ORDYN_CLIENT_HOME"); v && *v) return std::filesystem::path(v);
    if (auto home = platform::home_dir()) return *home / ".ordyn_client";
    return std::nullopt;
}

std::filesystem::path mermaid_work_dir() {
    return platform::temp_dir() / "ordyn-mermaid";
}

std::string normalize_base_url(std::optional<std::string_view> value,
                               std::string_view default_value) {
    if (value && !trim(*value).empty()) return std::string(strip_trailing_slashes(trim(*value)));
    return std::string(strip_trailing_slashes(default_value));
}

std::string normalize_auth0_domain(std::string_view domain) {
    const std::string_view d = strip_trailing_slashes(trim(domain));
    if (starts_with(d, "https://")) return std::string(d);
    if (starts_with(d, "http://")) {
        const std::string_view rest = d.substr(7);
        if (starts_with(rest, "localhost") || starts_with(rest, "127.0.0.1") ||
            starts_with(rest, "[::1]")) {
            return std::string(d);
        }
        std::string forced = "https://" + std::string(rest);
        console("ordyn_velk::url")
            ->warn("Auth0 domain was configured with http://, forcing HTTPS: {}", forced);
        return forced;
    }
    return "https://" + std::string(d);
}

Receiver<platform::OpenResult> open_url(std::string_view url) {
    return platform::open_url(url);
}

}  // namespace ordyn_velk::url
