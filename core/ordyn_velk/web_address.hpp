#pragma once
// Which web addresses the client fetches pictures from: http or https, with
// a host, and without a user name or password. The address is read by curl's
// own parser, so the host checked is the host the request goes to.

#include <optional>
#include <string>
#include <string_view>

namespace ordyn_velk::web_address {

struct PictureAddress {
    std::string url;   // as written
    std::string host;  // lower case; an IPv6 address in brackets
};

// The address when pictures may be fetched from it; none otherwise (another
// scheme, no host, credentials, or text curl does not take as an address).
std::optional<PictureAddress> picture_address(std::string_view text);

// The host when `text` is a host name or address as picture_address gives
// it (lower case, nothing around it); none otherwise.
std::optional<std::string> picture_host(std::string_view text);

}  // namespace ordyn_velk::web_address
