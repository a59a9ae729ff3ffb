/*
 * Checks picture addresses and classifies network addresses for fetching pictures. parse hands the
 * text to libcurl's URL parser and keeps only http or https URLs that have a host and no
 * credentials, producing a host, a port and a site key; picture_address and picture_site build on
 * it. ipv4_kind and ipv6_kind sort numeric addresses into kinds and are reached either from a
 * socket address (address_kind) or from host text (host_kind). picture_may_connect combines a kind
 * with the facts of one connection step into a yes or no.
 */
#include "ordyn_velk/web_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ordyn_velk/curl_library.hpp"

namespace ordyn_velk::web_address {

namespace {

// Lets unique_ptr release the curl URL handle on every return path of parse.
struct UrlDeleter {
    void operator()(CURLU* u) const { curl::url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    // curl allocates the returned string, which is copied and then freed here. A missing part or
    // any error gives nullopt.
    if (curl::url_get(u, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl::free(value);
    return out;
}

// Lowers ASCII letters only. The unsigned char parameter keeps bytes above 0x7F from being
// negative.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

struct Parsed {
    PictureAddress address;
    // Records whether the URL named a port. The site key cannot show this when the port equals the
    // default.
    bool port_written = false;
};

std::optional<Parsed> parse(std::string_view text) {
    // curl reads up to a NUL byte: one inside the text would hide the rest.
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    // Without the HTTP library no picture could be fetched anyway.
    if (!curl::load()) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl::url());
    if (!u) return std::nullopt;
    // An owned copy supplies the terminating NUL that a string_view does not promise.
    const std::string copy(text);
    if (curl::url_set(u.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto scheme = part(u.get(), CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    const std::string s = lower(*scheme);
    if (s != "http" && s != "https") return std::nullopt;
    // A user name or password would be sent along: never for a picture.
    if (part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD) ||
        part(u.get(), CURLUPART_OPTIONS))
        return std::nullopt;
    auto host = part(u.get(), CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    const int default_port = s == "https" ? 443 : 80;
    Parsed out;
    // The URL is kept as written, not as curl would rebuild it.
    out.address.url = copy;
    out.address.host = lower(std::move(*host));
    out.address.port = default_port;
    if (const auto written = part(u.get(), CURLUPART_PORT)) {
        int port = 0;
        for (char c : *written) {
            // port > 65535 is tested before each multiply, so the int never overflows. The range
            // check after the loop refuses "0" and anything past 65535.
            if (c < '0' || c > '9' || port > 65535) return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return std::nullopt;
        out.address.port = port;
        out.port_written = true;
    }
    out.address.site = out.address.host;
    if (out.address.port != default_port)
        out.address.site += ":" + std::to_string(out.address.port);
    return out;
}

AddressKind ipv4_kind(std::uint32_t a) {
    if (a >> 24 == 0) return AddressKind::Unspecified;
    if (a >> 24 == 127) return AddressKind::Loopback;
    if (a == 0xA9FEA9FEu) return AddressKind::Metadata;
    if (a >> 16 == 0xA9FEu) return AddressKind::LinkLocal;
    if (a >> 24 == 10 || a >> 20 == 0xAC1u || a >> 16 == 0xC0A8u) return AddressKind::Private;
    return AddressKind::Public;
}

AddressKind ipv6_kind(const std::array<std::uint8_t, 16>& b) {
    // True when the first n bytes are all zero.
    const auto zero_until = [&](std::size_t n) {
        return std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n),
                           [](std::uint8_t x) { return x == 0; });
    };
    const std::uint32_t tail = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                               (std::uint32_t{b[14]} << 8) | b[15];
    // An IPv4 address mapped into IPv6 (::ffff:a.b.c.d) reaches that address;
    // the old compatible form (::a.b.c.d) is read the same way.
    if (zero_until(10) && b[10] == 0xff && b[11] == 0xff) return ipv4_kind(tail);
    // Otherwise, after 96 zero bits, :: is unspecified, ::1 is loopback, and anything else is read
    // as an IPv4 address in the compatible form.
    if (zero_until(12)) {
        if (tail == 0) return AddressKind::Unspecified;
        if (tail == 1) return AddressKind::Loopback;
        return ipv4_kind(tail);
    }
    // fe80::/10 is link-local and fc00::/7 is unique local; every other address counts as public.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return AddressKind::LinkLocal;
    if ((b[0] & 0xfe) == 0xfc) return AddressKind::UniqueLocal;
    return AddressKind::Public;
}

// An IPv4 address as inet_aton reads it: one to four parts, each decimal,
// octal (a leading 0) or hexadecimal (0x), the last filling the bytes left.
std::optional<std::uint32_t> ipv4_number(std::string_view text) {
    if (text.ends_with('.')) text.remove_suffix(1);  // a name's root
    std::uint64_t parts[4] = {};
    int n = 0;
    while (true) {
        // More than four parts, or an empty remainder, is refused.
        if (n == 4 || text.empty()) return std::nullopt;
        std::size_t end = text.find('.');
        std::string_view p = text.substr(0, end);
        int base = 10;
        if (p.size() > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p.remove_prefix(2);
            if (p.empty()) return std::nullopt;
        } else if (p.size() > 1 && p[0] == '0') {
            base = 8;
            p.remove_prefix(1);
        }
        if (p.empty()) return std::nullopt;
        std::uint64_t v = 0;
        for (char c : p) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base) return std::nullopt;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            // Each part is capped at 32 bits as it is read, which keeps the 64-bit accumulator
            // from overflowing.
            if (v > 0xFFFFFFFFu) return std::nullopt;
        }
        parts[n++] = v;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::uint32_t out = 0;
    // Every part but the last is a single byte placed from the top. For "0x7f.1", the first part
    // gives 0x7F000000 and the 1 fills the last 24 bits, giving 0x7F000001.
    for (int i = 0; i + 1 < n; ++i) {
        if (parts[i] > 0xFF) return std::nullopt;
        out |= static_cast<std::uint32_t>(parts[i]) << (24 - 8 * i);
    }
    const int last_bits = 32 - 8 * (n - 1);
    // The last part must fit the bits left. With one part, last_bits is 32: there the digit limit
    // already applies, and a 32-bit shift would not be defined.
    if (last_bits < 32 && parts[n - 1] >> last_bits != 0) return std::nullopt;
    return out | static_cast<std::uint32_t>(parts[n - 1]);
}

}  // namespace

std::optional<PictureAddress> picture_address(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed) return std::nullopt;
    // Only the address is returned; port_written matters only to picture_site.
    return std::move(parsed->address);
}

std::optional<std::string> picture_site(std::string_view text) {
    // Only a bare host with an optional port is accepted. A path, query, fragment, user part,
    // backslash or space is refused before parsing.
    if (text.empty() || text.find_first_of("/?#@\\ ") != std::string_view::npos)
        return std::nullopt;
    const auto parsed = parse("https://" + std::string(text) + "/");
    if (!parsed) return std::nullopt;
    // The port as written: 443 here says nothing of the scheme.
    std::string site = parsed->address.host;
    if (parsed->port_written) site += ":" + std::to_string(parsed->address.port);
    // The result must equal the lowered input, so anything curl returns in another form is
    // refused. "Img.Example:443" gives "img.example:443".
    if (site != lower(std::string(text))) return std::nullopt;
    return site;
}

bool remembered(const std::set<std::string>& entries, const PictureAddress& address) {
    return entries.count(address.site) > 0 ||
           entries.count(address.host + ":" + std::to_string(address.port)) > 0;
}

// A null pointer, or a family other than IPv4 and IPv6, counts as public.
AddressKind address_kind(const sockaddr* address) {
    if (!address) return AddressKind::Public;
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        // Copying into a sockaddr_in of the right type reads the fields without casting the
        // pointer. ntohl then gives ipv4_kind the host byte order it expects.
        std::memcpy(&in, address, sizeof in);
        return ipv4_kind(ntohl(in.sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::array<std::uint8_t, 16> b{};
        std::memcpy(b.data(), &in6.sin6_addr, b.size());
        return ipv6_kind(b);
    }
    return AddressKind::Public;
}

std::optional<AddressKind> host_kind(std::string_view host) {
    if (host.starts_with('[') && host.ends_with(']')) {
        host.remove_prefix(1);
        host.remove_suffix(1);
    }
    // With brackets already removed, a colon can only mean IPv6. inet_pton decides, and text it
    // rejects gives nullopt.
    if (host.find(':') != std::string_view::npos) {
        // A zone ("%eth0", "%25eth0") names the link, not the address.
        std::string text(host.substr(0, host.find('%')));
        std::array<std::uint8_t, 16> b{};
        if (inet_pton(AF_INET6, text.c_str(), b.data()) != 1) return std::nullopt;
        return ipv6_kind(b);
    }
    // The name is lowered and one trailing dot dropped before the localhost test, so "LOCALHOST."
    // and "a.localhost" are loopback.
    std::string name = lower(std::string(host));
    if (name.ends_with('.')) name.pop_back();
    if (name == "localhost" || name.ends_with(".localhost")) return AddressKind::Loopback;
    // ipv4_number gets the unlowered host, since it reads hex digits in either case and drops a
    // trailing dot itself. Any other name gives nullopt, because its kind cannot be known from the
    // text.
    if (const auto v4 = ipv4_number(host)) return ipv4_kind(*v4);
    return std::nullopt;
}

bool picture_may_connect(AddressKind kind, const ConnectStep& step) {
    // Metadata is refused in every case.
    if (kind == AddressKind::Metadata) return false;
    // A public address, a step that was not redirected, or one with same_as_own may connect.
    // Otherwise both own_local and clicked must hold.
    if (kind == AddressKind::Public || !step.redirected || step.same_as_own) return true;
    return step.own_local && step.clicked;
}

}  // namespace ordyn_velk::web_address
