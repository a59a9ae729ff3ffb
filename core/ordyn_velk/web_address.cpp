#include "ordyn_velk/web_address.hpp"

#include <algorithm>
#include <memory>

#include "ordyn_velk/curl_library.hpp"

namespace ordyn_velk::web_address {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl::url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* value = nullptr;
    if (curl::url_get(u, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl::free(value);
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

}  // namespace

std::optional<PictureAddress> picture_address(std::string_view text) {
    // curl reads up to a NUL byte: one inside the text would hide the rest.
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    // Without the HTTP library no picture could be fetched anyway.
    if (!curl::load()) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl::url());
    if (!u) return std::nullopt;
    const std::string copy(text);
    if (curl::url_set(u.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto scheme = part(u.get(), CURLUPART_SCHEME);
    if (!scheme || (lower(*scheme) != "http" && lower(*scheme) != "https")) return std::nullopt;
    // A user name or password would be sent along: never for a picture.
    if (part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD) ||
        part(u.get(), CURLUPART_OPTIONS))
        return std::nullopt;
    auto host = part(u.get(), CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    return PictureAddress{copy, lower(std::move(*host))};
}

std::optional<std::string> picture_host(std::string_view text) {
    if (text.empty() || text.find_first_of("/?#@:\\ ") != std::string_view::npos) {
        // An IPv6 address in brackets holds colons and nothing else of these.
        if (!(text.starts_with('[') && text.ends_with(']') &&
              text.find_first_of("/?#@\\ ") == std::string_view::npos))
            return std::nullopt;
    }
    const auto address = picture_address("https://" + std::string(text) + "/");
    if (!address || address->host != lower(std::string(text))) return std::nullopt;
    return address->host;
}

}  // namespace ordyn_velk::web_address
