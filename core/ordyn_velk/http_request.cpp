/*
 * Runs one HTTP exchange with libcurl, loaded through curl_library, on a private easy handle
 * driven by a private multi handle. perform configures the handle and registers callbacks that
 * append the body and record, in a shared Transfer, the last moment any byte moved. It then loops
 * over multi_perform and multi_poll, so between polls it can notice a stop request or a stall. The
 * remaining functions are text helpers: status phrases, form encoding, and the duration wording
 * used in stall messages.
 */
#include "ordyn_velk/http_request.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "ordyn_velk/curl_library.hpp"

namespace ordyn_velk::http {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the three callbacks through their user pointer. It lives on perform's stack, and the
// handle is removed before perform returns, so it outlives the transfer.
struct Transfer {
    std::string body;
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_up = 0;
    curl_off_t last_down = 0;
};

// Returning the full size tells libcurl every byte was taken; any other count would abort the
// transfer.
size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->body.append(data, size * n);
    t->last_activity = Clock::now();
    return size * n;
}

size_t on_header(char*, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->last_activity = Clock::now();
    return size * n;
}

// Progress is reported even when nothing moves, so the activity time is refreshed only when the
// upload or download count changes. Returning 0 lets the transfer go on.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (up != t->last_up || down != t->last_down) {
        t->last_up = up;
        t->last_down = down;
        t->last_activity = Clock::now();
    }
    return 0;
}

// Only http and https, for the request and for every redirect it follows.
void set_http_only(CURL* c, bool redirects) {
#if LIBCURL_VERSION_NUM >= 0x075500
    // Newer curl headers take the protocol list as a string; the other branch passes the same two
    // protocols as a bitmask.
    curl::easy_setopt(c, redirects ? CURLOPT_REDIR_PROTOCOLS_STR : CURLOPT_PROTOCOLS_STR,
                      "http,https");
#else
    curl::easy_setopt(c, redirects ? CURLOPT_REDIR_PROTOCOLS : CURLOPT_PROTOCOLS,
                      static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl::easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl::multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl::slist_free_all(l); }
};

}  // namespace

Expected<Response, Failure> perform(const Request& request, const Limits& limits,
                                    std::stop_token stop) {
    // The library is loaded on first use; a load failure comes back as a Failure with no status.
    if (auto loaded = curl::load(); !loaded) return unexpected(Failure{loaded.error(), {}});
    std::unique_ptr<CURL, EasyDeleter> easy(curl::easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl::multi_init());
    // Each handle is freed by its deleter on every return path.
    if (!easy || !multi) return unexpected(Failure{"could not create an HTTP transfer", {}});

    Transfer transfer;
    // On failure libcurl writes a specific message here, which is preferred to the generic code
    // text after the loop.
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* c = easy.get();
    curl::easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl::easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // NOSIGNAL keeps libcurl from using signals for its time-outs, which matters when several
    // threads make requests.
    curl::easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl::easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl::easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl::easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl::easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl::easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl::easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl::easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress callbacks are off by default in libcurl. They are enabled so on_progress can count
    // upload activity toward the stall limit.
    curl::easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    set_http_only(c, false);
    if (limits.follow_redirects) {
        curl::easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl::easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        set_http_only(c, true);
    }
    // Durations go to libcurl as milliseconds in a long; an unset limit leaves libcurl's default.
    if (limits.total)
        curl::easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total->count()));
    if (limits.connect) {
        curl::easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect->count()));
    }

    // GET is libcurl's default and POST has its own option; any other method, such as PUT or
    // DELETE, is sent by name.
    if (request.method == "POST") {
        curl::easy_setopt(c, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl::easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST always gets POSTFIELDS, empty when no body is given, so libcurl does not fall back to
    // its read callback for a body.
    if (request.body || request.method == "POST") {
        // Points into the caller's request, which outlives the transfer.
        const char* data = request.body ? request.body->data() : "";
        // The explicit size lets the body contain zero bytes.
        const auto size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
        curl::easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl::easy_setopt(c, CURLOPT_POSTFIELDS, data);
    }

    curl_slist* list = nullptr;
    auto add_header = [&](const std::string& line) {
        // slist_append returns null on failure, so a failed append keeps the list built so far
        // instead of losing it.
        if (curl_slist* next = curl::slist_append(list, line.c_str())) list = next;
    };
    for (const auto& [name, value] : request.headers)
        add_header(name + ": " + value);
    add_header("Expect:");  // no 100-continue round trip for larger bodies
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    curl::easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    curl::multi_add_handle(multi.get(), c);
    // Resetting here starts the stall clock when the transfer is queued, not when Transfer was
    // built.
    transfer.last_activity = Clock::now();

    std::optional<Failure> failure;
    CURLcode result = CURLE_OK;
    {
        // A stop request wakes the wait below at once.
        std::stop_callback wake(stop, [m = multi.get()] { curl::multi_wakeup(m); });
        // Each pass drives the transfer and checks for completion, stop and stall. It then polls
        // for at most one second, or for the stall time that remains.
        for (;;) {
            int running = 0;
            const CURLMcode mc = curl::multi_perform(multi.get(), &running);
            if (mc != CURLM_OK) {
                failure = Failure{curl::multi_strerror(mc), {}};
                break;
            }
            // With nothing running, the transfer has finished, and its result comes from the DONE
            // message.
            if (running == 0) {
                int left = 0;
                while (CURLMsg* msg = curl::multi_info_read(multi.get(), &left)) {
                    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
                }
                break;
            }
            // Checked after multi_perform, so a transfer that finished in the same pass is
            // reported as done, not cancelled.
            if (stop.stop_requested()) {
                failure = Failure{"request cancelled", {}};
                break;
            }
            auto wait = std::chrono::milliseconds(1000);
            if (limits.stall) {
                const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - transfer.last_activity);
                // Example: with a 30 s stall limit and 12 s idle, the wait is min(1 s, 18 s) = 1
                // s. After 30 s idle the request fails with "no data received for 30 s".
                if (idle >= *limits.stall) {
                    failure =
                        Failure{"no data received for " + describe_duration(*limits.stall), {}};
                    break;
                }
                wait = std::min(wait, *limits.stall - idle);
            }
            // The wait is at least 1 ms. Socket activity or the stop_callback wakeup ends the poll
            // early.
            curl::multi_poll(multi.get(), nullptr, 0,
                             static_cast<int>(std::max<long>(1, wait.count())), nullptr);
        }
    }

    long status = 0;
    // The status is read before the handle is removed; it stays 0 when no response head arrived.
    curl::easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl::multi_remove_handle(multi.get(), c);

    // A failure from the loop (cancel, stall or a multi error) takes precedence over the
    // transfer's own result.
    if (!failure && result != CURLE_OK) {
        failure =
            Failure{errbuf[0] ? std::string(errbuf) : std::string(curl::easy_strerror(result)), {}};
    }
    if (failure) {
        // Attaching the status lets a caller tell a 200 whose body stalled from a connection that
        // never answered.
        if (status > 0) failure->status = status;
        return unexpected(std::move(*failure));
    }
    // Every HTTP status, 4xx and 5xx included, is returned as a Response; only transport failures
    // become errors.
    return Response{status, std::move(transfer.body)};
}

std::string status_text(long status) {
    static constexpr std::pair<long, const char*> kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    // Linear search over the table; for example, 404 gives "404 Not Found".
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status) return fmt::format("{} {}", status, phrase);
    }
    return fmt::format("{} <unknown status code>", status);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto encode = [](std::string& out, std::string_view s) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (unsigned char ch : s) {
            // Bytes in the unreserved set are kept. Every other byte except space becomes two
            // uppercase hex digits, so "/" becomes %2F, while "a b" becomes a+b.
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                ch == '*' || ch == '-' || ch == '.' || ch == '_') {
                out.push_back(static_cast<char>(ch));
            } else if (ch == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(kHex[ch >> 4]);
                out.push_back(kHex[ch & 0xF]);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : pairs) {
        // An empty vector gives an empty string; names and values are encoded the same way.
        if (!out.empty()) out.push_back('&');
        encode(out, name);
        out.push_back('=');
        encode(out, value);
    }
    return out;
}

std::string describe_duration(std::chrono::milliseconds d) {
    // Example: 30000 ms gives "30 s", 1500 ms gives "1500 ms", and 0 gives "0 s".
    if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
    return fmt::format("{} ms", d.count());
}

}  // namespace ordyn_velk::http
