/*
 * Downloads a picture, following redirects by hand and checking every destination address.
 * fetch_picture loops over hops. Each hop is one_hop, a curl transfer that does not follow
 * redirects, and its socket opener open_socket reads the shared Guard to refuse a connection
 * before any packet is sent. The Guard carries state between hops: the first hop records the
 * address it connected to and whether that address was non-public, and later hops are compared
 * against it. When the environment routes the address through a proxy, the host as written is
 * checked instead. Failures end up as short reasons built by refusal and transfer_reason.
 */
#include "client/picture_fetch.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "client/http_transport.hpp"
#include "ordyn_velk/curl_library.hpp"
#include "ordyn_velk/web_address.hpp"

namespace ordyn_gui::client {

using ordyn_velk::unexpected;
namespace curl = ordyn_velk::curl;
namespace wa = ordyn_velk::web_address;
using Clock = std::chrono::steady_clock;

namespace {

// What one hop may connect to, and what the check saw.
struct Guard {
    // fetch_picture sets clicked once and redirected each hop, and sets own_local after the first
    // hop; open_socket copies the step and fills in same_as_own for each connection.
    wa::ConnectStep step;
    // Set after the first hop from curl's primary IP and port; later connections are compared
    // against it as text.
    std::string own;              // the first hop's address and port, as place() gives them
    bool check_connected = true;  // false through a proxy
    // The address kind a connection was refused for on this hop, reset before each hop, so an
    // error can be told apart from a network failure.
    std::optional<wa::AddressKind> refused;
    // Points at the limits' opener; when that function is empty, a plain socket() is made.
    const std::function<int(int, int, int)>* open = nullptr;
};

// "address port" of a socket address, as curl reports the one it used.
std::string place(const sockaddr* address) {
    // Zero-filled, so an address of another family gives empty text and the result " 0".
    char text[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        // Copied into a typed struct rather than reading through a cast pointer.
        std::memcpy(&in, address, sizeof in);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    return std::string(text) + " " + std::to_string(port);
}

// curl's socket opener: the resolved address is looked at before any packet
// is sent to it.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* guard = static_cast<Guard*>(user);
    if (guard->check_connected) {
        const wa::AddressKind kind = wa::address_kind(&address->addr);
        wa::ConnectStep step = guard->step;
        step.same_as_own = step.redirected && place(&address->addr) == guard->own;
        if (!wa::picture_may_connect(kind, step)) {
            guard->refused = kind;
            // The bad socket value makes curl fail this attempt; refused tells fetch_picture the
            // check caused it.
            return CURL_SOCKET_BAD;
        }
    }
    const int fd = guard->open && *guard->open
                       ? (*guard->open)(address->family, address->socktype, address->protocol)
                       : ::socket(address->family, address->socktype, address->protocol);
    // Never inherited by a command the tools start.
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Whether curl sends this address to a proxy from the environment. With
// exceptions listed it may connect directly, so the connected address is
// checked then (a proxy on this machine then refuses local redirects).
bool through_proxy(std::string_view url) {
    const bool https = url.size() >= 6 && (url[4] == 's' || url[4] == 'S');
    const bool named =
        https ? env_set("https_proxy") || env_set("HTTPS_PROXY") : env_set("http_proxy");
    if (!named && !env_set("all_proxy") && !env_set("ALL_PROXY")) return false;
    // Any no_proxy value may exempt this host, so it then counts as direct and the connected
    // address is checked.
    return !env_set("no_proxy") && !env_set("NO_PROXY");
}

// A refusal on the first hop is worded without "redirected"; on a redirect, a metadata address
// gets the general wording and every other kind the local-or-private one.
std::string refusal(wa::AddressKind kind, bool redirected) {
    if (!redirected) return "address not allowed";
    if (kind == wa::AddressKind::Metadata) return "redirected to an address that is not allowed";
    return "redirected to a local or private address";
}

struct Hop {
    bool finished = false;  // the transfer ran to its end (or failed on its own)
    bool stopped = false;
    // Set by take_body when a piece would push the body past the cap.
    bool too_large = false;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string content_type;
    std::string location;  // resolved, when the answer redirects
    std::string body;
    std::string primary_ip;  // the address connected to, and its port
    long primary_port = 0;
};

struct Sink {
    std::string* body;
    std::size_t cap;
    bool* too_large;
};

std::size_t take_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * n;
    // Checked before appending, so the body never passes the cap: with a cap of 10 and 8 bytes
    // held, a 3-byte piece is refused.
    if (sink->body->size() + bytes > sink->cap) {
        *sink->too_large = true;
        return 0;  // ends the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

// "Image/PNG; charset=x" gives "image/png"; a null header gives an empty string.
std::string media_type(const char* header) {
    std::string out = header ? header : "";
    out = out.substr(0, out.find(';'));
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](unsigned char c) { return std::isspace(c) != 0; }),
              out.end());
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// One request, no redirect followed; ends early when `stop` fires.
Hop one_hop(const std::string& url, std::chrono::milliseconds remaining, std::size_t max_body,
            std::stop_token stop, Guard& guard) {
    Hop hop;
    CURL* easy = curl::easy_init();
    CURLM* multi = curl::multi_init();
    // A failed allocation is reported as a finished hop with an out-of-memory code, so
    // fetch_picture returns it as a transfer error.
    if (!easy || !multi) {
        if (easy) curl::easy_cleanup(easy);
        if (multi) curl::multi_cleanup(multi);
        hop.finished = true;
        hop.code = CURLE_OUT_OF_MEMORY;
        return hop;
    }
    curl::easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Applied before the redirect option below, so that option overrides the shared redirect
    // setting.
    apply_common_options(easy);
    // Each redirect is looked at before it is followed.
    curl::easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl::easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // No cookie engine and no netrc: nothing the user has goes along.
    curl::easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // At least 1 ms, because curl treats 0 as no timeout at all.
    curl::easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                      std::max<long>(1, static_cast<long>(remaining.count())));
    // A declared length above the cap ends the transfer before the body.
    curl::easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    // sink and guard must outlive the transfer; they do, since the whole transfer runs inside this
    // call.
    Sink sink{&hop.body, max_body, &hop.too_large};
    curl::easy_setopt(easy, CURLOPT_WRITEFUNCTION, take_body);
    curl::easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl::easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl::easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &guard);
    curl::multi_add_handle(multi, easy);
    {
        std::atomic<bool> stopped{false};
        // Runs on the thread that asks for the stop, or at once if the stop was already asked for;
        // the wakeup cuts short the 1000 ms poll so the loop sees the flag.
        std::stop_callback on_stop(stop, [&] {
            stopped = true;
            curl::multi_wakeup(multi);
        });
        int running = 1;
        while (running > 0 && !stopped) {
            if (curl::multi_perform(multi, &running) != CURLM_OK) break;
            if (running > 0 && !stopped) curl::multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // The stop_callback ends with this block, before the handles are freed, and its
        // destruction waits for a callback still running.
        hop.stopped = stopped;
    }
    int left = 0;
    // Only a done message marks the hop finished; a stopped transfer gets none and stays
    // unfinished.
    while (CURLMsg* m = curl::multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
            hop.finished = true;
            hop.code = m->data.result;
        }
    }
    // All info is read and copied before cleanup, because the strings curl returns belong to the
    // easy handle.
    curl::easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &hop.status);
    char* type = nullptr;
    curl::easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    hop.content_type = media_type(type);
    char* location = nullptr;
    // curl resolves the Location header against this URL and reports it even though following is
    // off.
    curl::easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (location) hop.location = location;
    char* ip = nullptr;
    curl::easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    if (ip) hop.primary_ip = ip;
    curl::easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &hop.primary_port);
    curl::multi_remove_handle(multi, easy);
    curl::easy_cleanup(easy);
    curl::multi_cleanup(multi);
    return hop;
}

std::string transfer_reason(const Hop& hop, std::size_t max_body) {
    // The cap flag is checked first, because take_body's refusal reaches curl as a write error.
    if (hop.too_large) return too_large_reason(max_body);
    switch (hop.code) {
        case CURLE_FILESIZE_EXCEEDED:
            return too_large_reason(max_body);
        case CURLE_OPERATION_TIMEDOUT:
            return "took too long";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "could not connect";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return "secure connection failed";
        default:
            return std::string("download failed: ") + curl::easy_strerror(hop.code);
    }
}

}  // namespace

// Whole mebibytes are shown in MiB, anything else in bytes: 10485760 gives "larger than 10 MiB",
// 1500000 gives "larger than 1500000 bytes".
std::string too_large_reason(std::size_t max_body) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (max_body >= kMiB && max_body % kMiB == 0)
        return "larger than " + std::to_string(max_body / kMiB) + " MiB";
    return "larger than " + std::to_string(max_body) + " bytes";
}

ordyn_velk::Expected<FetchedPicture, std::string> fetch_picture(std::string_view url,
                                                                const PictureFetchLimits& limits,
                                                                std::stop_token stop,
                                                                bool clicked) {
    if (auto loaded = curl::load(); !loaded) return unexpected(loaded.error());
    if (!wa::picture_address(url)) return unexpected(std::string("address not allowed"));
    // One deadline covers every hop, so each hop's timeout is whatever time is left.
    const auto deadline = Clock::now() + limits.time_limit;
    std::string at(url);
    Guard guard;
    guard.step.clicked = clicked;
    guard.open = &limits.open_socket;
    // The first address's site, compared on proxied redirects, where no connected address is
    // known.
    std::string own_site;
    for (int redirects = 0;; ++redirects) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) return unexpected(std::string("took too long"));
        // redirected, check_connected and refused describe the coming hop and are reset on each
        // turn; own, own_local and clicked carry over.
        guard.step.redirected = redirects > 0;
        guard.check_connected = !through_proxy(at);
        guard.refused.reset();
        const auto address = wa::picture_address(at);
        const std::optional<wa::AddressKind> written =
            address ? wa::host_kind(address->host) : std::nullopt;
        if (!guard.check_connected && written) {
            // Through a proxy: the address as written is all there is.
            wa::ConnectStep step = guard.step;
            step.same_as_own = step.redirected && address->site == own_site;
            if (!wa::picture_may_connect(*written, step)) {
                return unexpected(refusal(*written, step.redirected));
            }
        }
        Hop hop = one_hop(at, remaining, limits.max_body, stop, guard);
        // A stop wins over every other outcome of the hop, a refusal included.
        if (hop.stopped) return unexpected(std::string("stopped"));
        // A refused connection is reported instead of the connect error it caused.
        if (guard.refused) return unexpected(refusal(*guard.refused, guard.step.redirected));
        if (!guard.step.redirected) {
            // Through a proxy the first hop's own_local comes from the written host's kind, since
            // the connected address is the proxy's.
            const auto connected = guard.check_connected ? wa::host_kind(hop.primary_ip) : written;
            guard.step.own_local = connected && *connected != wa::AddressKind::Public;
            // The same "address port" form that place() builds, so open_socket can compare the two
            // strings.
            guard.own = hop.primary_ip + " " + std::to_string(hop.primary_port);
            if (address) own_site = address->site;
        }
        if (!hop.finished || hop.code != CURLE_OK) {
            return unexpected(transfer_reason(hop, limits.max_body));
        }
        // A 3xx answer without a location falls through and is reported as "server answered" with
        // its status.
        if (hop.status >= 300 && hop.status < 400 && !hop.location.empty()) {
            // redirects counts the redirects already followed: with max_redirects 5, five are
            // followed and a sixth is refused.
            if (redirects >= limits.max_redirects) {
                return unexpected(std::string("too many redirects"));
            }
            // Each target must pass the address rule before its hop; its connection is checked
            // again when it is made.
            if (!wa::picture_address(hop.location)) {
                return unexpected(std::string("redirected to an address that is not allowed"));
            }
            at = std::move(hop.location);
            continue;
        }
        if (hop.status < 200 || hop.status >= 300) {
            return unexpected("server answered " + std::to_string(hop.status));
        }
        // The URL returned is the last one fetched, after every redirect.
        return FetchedPicture{std::move(at), std::move(hop.content_type), std::move(hop.body)};
    }
}

}  // namespace ordyn_gui::client
