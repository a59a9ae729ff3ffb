#pragma once
// Which web addresses the client fetches pictures from: http or https, with
// a host, and without a user name or password. The address is read by curl's
// own parser, so the host checked is the host the request goes to.
//
// Which machines a picture download may connect to: the kind of an address
// (the user's own machine and networks, or the internet), read from the
// address actually connected to, or from a host written as an address in any
// of the numeric forms resolvers accept.

#include <optional>
#include <set>
#include <string>
#include <string_view>

struct sockaddr;

namespace ordyn_velk::web_address {

struct PictureAddress {
    std::string url;   // as written
    std::string host;  // lower case; an IPv6 address in brackets
    int port = 0;      // as written, else the scheme's default
    // What the user remembers to load from: the host, with ":port" when
    // the port is not the scheme's default.
    std::string site;
};

// The address when pictures may be fetched from it; none otherwise (another
// scheme, no host, credentials, or text curl does not take as an address).
std::optional<PictureAddress> picture_address(std::string_view text);

// The site when `text` is a remembered entry: a host name or address as
// picture_address gives it, with ":port" or without (lower case, nothing
// around it); none otherwise.
std::optional<std::string> picture_site(std::string_view text);

// Whether one of the remembered entries covers the address: "host:port"
// covers that host on that port only. An entry without a port (as entries
// were written before ports were kept) covers that host on its scheme's
// default port only, never every port of the machine.
bool remembered(const std::set<std::string>& entries, const PictureAddress& address);

enum class AddressKind {
    Public,
    Loopback,     // 127.0.0.0/8, ::1
    LinkLocal,    // 169.254.0.0/16, fe80::/10
    Private,      // 10/8, 172.16/12, 192.168/16
    UniqueLocal,  // fc00::/7
    Unspecified,  // 0.0.0.0/8, ::
    Metadata,     // 169.254.169.254: a cloud machine's own secrets
};

// The kind of an IPv4 or IPv6 socket address (an IPv4 address mapped into
// IPv6 counts as that IPv4 address); Public for any other family.
AddressKind address_kind(const sockaddr* address);

// The kind of a host written as an address: IPv4 in any form a resolver
// accepts (dotted with fewer parts, decimal, octal, hexadecimal: "127.1",
// "2130706433", "0x7f.1", "017700000001"), IPv6 in brackets or not (with a
// zone or an IPv4 tail), and "localhost" with its subdomains. None for any
// other name, which only its resolved address tells.
std::optional<AddressKind> host_kind(std::string_view host);

// Whether a picture download may connect to an address of `kind`. A cloud
// machine's metadata address never. The picture's own address may be any
// other: the user clicked it, or remembered its site. A redirect may lead
// to the user's own machine or networks only back to the picture's own
// address and port (`same_as_own`: nothing the address itself could not
// ask), or when the picture's own address was there too (`own_local`) and
// the user clicked it.
struct ConnectStep {
    bool redirected = false;
    bool own_local = false;
    bool clicked = false;
    bool same_as_own = false;
};
bool picture_may_connect(AddressKind kind, const ConnectStep& step);

}  // namespace ordyn_velk::web_address
