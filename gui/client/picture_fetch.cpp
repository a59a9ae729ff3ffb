#include "client/picture_fetch.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "client/http_transport.hpp"
#include "ordyn_velk/curl_library.hpp"
#include "ordyn_velk/web_address.hpp"

namespace ordyn_gui::client {

using ordyn_velk::unexpected;
namespace curl = ordyn_velk::curl;
using Clock = std::chrono::steady_clock;

namespace {

struct Hop {
    bool finished = false;  // the transfer ran to its end (or failed on its own)
    bool stopped = false;
    bool too_large = false;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string content_type;
    std::string location;  // resolved, when the answer redirects
    std::string body;
};

struct Sink {
    std::string* body;
    std::size_t cap;
    bool* too_large;
};

std::size_t take_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * n;
    if (sink->body->size() + bytes > sink->cap) {
        *sink->too_large = true;
        return 0;  // ends the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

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
            std::stop_token stop) {
    Hop hop;
    CURL* easy = curl::easy_init();
    CURLM* multi = curl::multi_init();
    if (!easy || !multi) {
        if (easy) curl::easy_cleanup(easy);
        if (multi) curl::multi_cleanup(multi);
        hop.finished = true;
        hop.code = CURLE_OUT_OF_MEMORY;
        return hop;
    }
    curl::easy_setopt(easy, CURLOPT_URL, url.c_str());
    apply_common_options(easy);
    // Each redirect is looked at before it is followed.
    curl::easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl::easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // No cookie engine and no netrc: nothing the user has goes along.
    curl::easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl::easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                      std::max<long>(1, static_cast<long>(remaining.count())));
    // A declared length above the cap ends the transfer before the body.
    curl::easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    Sink sink{&hop.body, max_body, &hop.too_large};
    curl::easy_setopt(easy, CURLOPT_WRITEFUNCTION, take_body);
    curl::easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl::multi_add_handle(multi, easy);
    {
        std::atomic<bool> stopped{false};
        std::stop_callback on_stop(stop, [&] {
            stopped = true;
            curl::multi_wakeup(multi);
        });
        int running = 1;
        while (running > 0 && !stopped) {
            if (curl::multi_perform(multi, &running) != CURLM_OK) break;
            if (running > 0 && !stopped) curl::multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        hop.stopped = stopped;
    }
    int left = 0;
    while (CURLMsg* m = curl::multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
            hop.finished = true;
            hop.code = m->data.result;
        }
    }
    curl::easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &hop.status);
    char* type = nullptr;
    curl::easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    hop.content_type = media_type(type);
    char* location = nullptr;
    curl::easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (location) hop.location = location;
    curl::multi_remove_handle(multi, easy);
    curl::easy_cleanup(easy);
    curl::multi_cleanup(multi);
    return hop;
}

std::string transfer_reason(const Hop& hop, std::size_t max_body) {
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

std::string too_large_reason(std::size_t max_body) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (max_body >= kMiB && max_body % kMiB == 0)
        return "larger than " + std::to_string(max_body / kMiB) + " MiB";
    return "larger than " + std::to_string(max_body) + " bytes";
}

ordyn_velk::Expected<FetchedPicture, std::string> fetch_picture(std::string_view url,
                                                                const PictureFetchLimits& limits,
                                                                std::stop_token stop) {
    if (auto loaded = curl::load(); !loaded) return unexpected(loaded.error());
    if (!ordyn_velk::web_address::picture_address(url)) {
        return unexpected(std::string("address not allowed"));
    }
    const auto deadline = Clock::now() + limits.time_limit;
    std::string at(url);
    for (int redirects = 0;; ++redirects) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) return unexpected(std::string("took too long"));
        Hop hop = one_hop(at, remaining, limits.max_body, stop);
        if (hop.stopped) return unexpected(std::string("stopped"));
        if (!hop.finished || hop.code != CURLE_OK) {
            return unexpected(transfer_reason(hop, limits.max_body));
        }
        if (hop.status >= 300 && hop.status < 400 && !hop.location.empty()) {
            if (redirects >= limits.max_redirects) {
                return unexpected(std::string("too many redirects"));
            }
            if (!ordyn_velk::web_address::picture_address(hop.location)) {
                return unexpected(std::string("redirected to an address that is not allowed"));
            }
            at = std::move(hop.location);
            continue;
        }
        if (hop.status < 200 || hop.status >= 300) {
            return unexpected("server answered " + std::to_string(hop.status));
        }
        return FetchedPicture{std::move(at), std::move(hop.content_type), std::move(hop.body)};
    }
}

}  // namespace ordyn_gui::client
