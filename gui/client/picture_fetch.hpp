#pragma once
// The download of a picture a reply names by its web address, on the user's
// word. It goes through the client's HTTP layer with its TLS and proxy
// settings, but carries nothing of the user's: no cookies, no credentials, no
// header of the client's own. Redirects are followed by hand, at most
// `max_redirects`, each target held to the same address rule as the first;
// the whole download has a time limit, and the body a size cap.
//
// Every connection is checked on the address it is about to connect to,
// after the name was resolved: a redirect may not lead to the user's own
// machine or networks (loopback, link-local, private, unique-local or
// unspecified addresses) unless the picture's own address was there too and
// the user clicked it; a cloud machine's metadata address is never reached.
// Through a proxy only the proxy's address is known here, so the host as
// written is checked instead, in every numeric form.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::client {

struct PictureFetchLimits {
    std::chrono::milliseconds time_limit{30'000};  // the whole download, redirects included
    std::size_t max_body = std::size_t{10} << 20;
    int max_redirects = 5;
    // Makes the socket of a connection the address check let through
    // (family, type, protocol, as socket() takes them); a plain socket when
    // unset. Tests give one that reaches nothing beyond this machine.
    std::function<int(int, int, int)> open_socket;
};

struct FetchedPicture {
    std::string url;           // where the body came from, after redirects
    std::string content_type;  // lower case, without parameters
    std::string body;
};

// "larger than 10 MiB" for the limits' cap.
std::string too_large_reason(std::size_t max_body);

// GET `url`; the error is the reason in one line, as the user reads it
// ("could not connect", "larger than 10 MiB", "too many redirects").
// `clicked`: the user clicked this picture, rather than it loading because
// its site was remembered.
ordyn_velk::Expected<FetchedPicture, std::string> fetch_picture(std::string_view url,
                                                                const PictureFetchLimits& limits,
                                                                std::stop_token stop = {},
                                                                bool clicked = false);

}  // namespace ordyn_gui::client
