/*
 * Runs HTTP requests through libcurl, either whole (perform) or as a stream read piece by piece
 * (StreamTransfer). Both set up their easy handle with configure and use HeadTracker to learn when
 * the head of the final response is in, past 1xx heads and followed redirects. ConnectionPool
 * lazily builds one curl share handle, guarded by one mutex per lock kind, so transfers reuse
 * connections, DNS answers and TLS sessions. StreamTransfer::open drives a multi handle until that
 * head arrives, buffering early body bytes. run then feeds those and later bytes to a callback,
 * waking on ticks and on cancellation through a Canceller whose state outlives the handles.
 */
#include "client/http_transport.hpp"

#include "ordyn_velk/curl_library.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace ordyn_gui::client {

using ordyn_velk::Expected;
using ordyn_velk::unexpected;
namespace curl = ordyn_velk::curl;

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only `s` is lowered, so `prefix` must be given in lower case: "HTTP/1.1 200" matches
        // "http/".
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// Tells when the head of the response the caller will get has arrived:
// interim (1xx) heads and redirects that curl follows do not count.
struct HeadTracker {
    CURL* easy = nullptr;
    bool saw_location = false;
    bool final_head = false;

    static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self) {
        auto* t = static_cast<HeadTracker*>(self);
        const std::string_view line(data, size * n);
        // A status line opens a new head, so a Location from an earlier head no longer counts.
        if (starts_with_nocase(line, "http/")) {
            t->saw_location = false;
        } else if (starts_with_nocase(line, "location:")) {
            t->saw_location = true;
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl::easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            const bool interim = code >= 100 && code < 200;
            const bool followed = code >= 300 && code < 400 && t->saw_location;
            if (!interim && !followed) t->final_head = true;
        }
        // Returning the full length tells curl to go on.
        return size * n;
    }
};

std::string transfer_error(CURL* easy, CURLcode code, const char* errbuf) {
    // curl's detailed error buffer is preferred over the generic text for the code; its trailing
    // line breaks are stripped.
    std::string text = (errbuf && errbuf[0]) ? std::string(errbuf) : curl::easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    long os_error = 0;
    curl::easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
    // A nonzero OS errno adds the system's text for it in parentheses.
    if (os_error != 0) {
        text += " (" +
                std::error_code(static_cast<int>(os_error), std::generic_category()).message() +
                ")";
    }
    return text;
}

}  // namespace

void apply_common_options(void* handle) {
    CURL* easy = static_cast<CURL*>(handle);
    // Keeps curl from using signals, as it must be for transfers on several threads.
    curl::easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl::easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl::easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl::easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl::easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Never re-send credentials to another host after a redirect.
    curl::easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // An empty list asks for every encoding curl supports and has curl decode the body itself.
    curl::easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl::easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl check that the certificate matches the host name.
    curl::easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

namespace {

// Options every transfer shares. `list` receives the header list to free.
void configure(CURL* easy, const HttpRequest& r, char* errbuf, curl_slist** list) {
    curl::easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl::easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    apply_common_options(easy);
    // Bounds the whole transfer, a stream's body included; in curl a zero means no limit.
    curl::easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));

    curl_slist* headers = nullptr;
    for (const auto& h : r.headers)
        headers = curl::slist_append(headers, h.c_str());
    // curl would otherwise hold larger bodies back waiting for a 100 reply.
    headers = curl::slist_append(headers, "Expect:");
    curl::easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    *list = headers;

    if (r.method == "GET") {
        curl::easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "POST") {
        curl::easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        curl::easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.body) {
        // The size is set before COPYPOSTFIELDS so the copy takes exactly that many bytes,
        // embedded zeros included, and the request may go away afterwards.
        curl::easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(r.body->size()));
        curl::easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body->data());
    } else if (r.method == "POST") {
        // A POST without a body sends an empty one with length 0.
        curl::easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl::easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }
}

std::size_t append_body(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

}  // namespace

struct ConnectionPool::Locks {
    // One mutex per curl lock kind, so locking DNS data never waits on connection data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

ConnectionPool::ConnectionPool() : locks_(std::make_unique<Locks>()) {}

void* ConnectionPool::handle() const {
    // Concurrent first callers build a single share. If curl fails to load, this stays null for
    // good and transfers run unshared.
    std::call_once(made_, [this] { share_ = make_share(); });
    return share_;
}

void* ConnectionPool::make_share() const {
    if (!curl::load()) return nullptr;
    CURLSH* share = curl::share_init();
    if (!share) {
        std::fputs("failed to build HTTP client: cannot create the connection pool\n", stderr);
        std::abort();
    }
    curl::share_setopt(
        share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
            static_cast<Locks*>(user)->mutexes[data].lock();
        });
    curl::share_setopt(
        share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
            static_cast<Locks*>(user)->mutexes[data].unlock();
        });
    curl::share_setopt(share, CURLSHOPT_USERDATA, locks_.get());
    curl::share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl::share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl::share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

ConnectionPool::~ConnectionPool() {
    if (share_) curl::share_cleanup(static_cast<CURLSH*>(share_));
}

Expected<HttpResponse, std::string> perform(const ConnectionPool* pool, const HttpRequest& request,
                                            bool skip_body_below_400) {
    // curl is loaded on demand; a load failure comes back as its error text.
    if (auto loaded = curl::load(); !loaded) return unexpected(loaded.error());
    CURL* easy = curl::easy_init();
    if (!easy) return unexpected(std::string("cannot create a transfer"));
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    configure(easy, request, errbuf, &headers);
    if (void* share = pool ? pool->handle() : nullptr)
        curl::easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(share));

    HttpResponse response;
    HeadTracker head{easy};
    curl::easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
    curl::easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
    curl::easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeadTracker::on_header);
    curl::easy_setopt(easy, CURLOPT_HEADERDATA, &head);

    const CURLcode code = curl::easy_perform(easy);
    curl::easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    Expected<HttpResponse, std::string> result = response;
    // Status 0 means no response came at all.
    const bool head_ok = head.final_head && response.status > 0 && response.status < 400;
    // With skip_body_below_400, a failure after a final head with status 1 to 399 still returns
    // the response and whatever body arrived. For example, a 200 whose connection drops mid-body
    // succeeds; without the flag it becomes the transfer error.
    if (code != CURLE_OK && !(skip_body_below_400 && head_ok)) {
        result = unexpected(transfer_error(easy, code, errbuf));
    }
    curl::slist_free_all(headers);
    curl::easy_cleanup(easy);
    return result;
}

// ---------------------------------------------------------------------------

struct StreamTransfer::Canceller::State {
    std::mutex mutex;
    CURLM* multi = nullptr;
    std::atomic<bool> cancelled{false};

    void cancel() {
        // The flag is set first, and the wake-up happens under the mutex, so the Impl destructor
        // cannot free the multi handle mid-call.
        cancelled = true;
        std::lock_guard lock(mutex);
        if (multi) curl::multi_wakeup(multi);
    }
};

void StreamTransfer::Canceller::cancel() const {
    if (state_) state_->cancel();
}

struct StreamTransfer::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {0};
    HeadTracker head;
    // Shared with every Canceller, so cancel stays callable after the handles are gone.
    std::shared_ptr<Canceller::State> cancel_state = std::make_shared<Canceller::State>();

    bool reading = false;   // false while opening: bytes go to `early`
    bool finished = false;  // the whole body arrived while opening
    std::string early;
    std::optional<FunctionRef<bool(std::string_view)>> on_bytes;  // set while run() runs
    bool stopped_by_callback = false;
    std::chrono::steady_clock::time_point wait_start;

    ~Impl() {
        {
            // Unhooking the multi handle from the cancel state first keeps a late cancel from
            // waking a freed handle.
            std::lock_guard lock(cancel_state->mutex);
            cancel_state->multi = nullptr;
        }
        // The easy handle leaves the multi handle before either is cleaned up.
        if (multi && easy) curl::multi_remove_handle(multi, easy);
        if (easy) curl::easy_cleanup(easy);
        if (multi) curl::multi_cleanup(multi);
        curl::slist_free_all(headers);
    }

    static std::size_t on_write(char* data, std::size_t size, std::size_t n, void* self) {
        auto* t = static_cast<Impl*>(self);
        const std::size_t len = size * n;
        if (!t->reading) {
            t->early.append(data, len);
            return len;
        }
        const bool go_on = (*t->on_bytes)(std::string_view(data, len));
        // Bytes count as activity, so the next tick is measured from here.
        t->wait_start = std::chrono::steady_clock::now();
        if (!go_on) {
            t->stopped_by_callback = true;
            // A count that differs from `len` is a write error to curl, which ends the transfer.
            return 0;  // makes curl abandon the transfer
        }
        return len;
    }

    // The result of the transfer when it has completed.
    std::optional<CURLcode> completed() {
        int left = 0;
        // Drains every pending message, but reports a result only for this transfer's handle.
        while (CURLMsg* msg = curl::multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
        }
        return std::nullopt;
    }
};

StreamTransfer::StreamTransfer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StreamTransfer::~StreamTransfer() = default;

StreamTransfer::Canceller StreamTransfer::canceller() const {
    Canceller c;
    c.state_ = impl_->cancel_state;
    return c;
}

Expected<StreamTransfer::Opened, std::string> StreamTransfer::open(const HttpRequest& request) {
    if (auto loaded = curl::load(); !loaded) return unexpected(loaded.error());
    auto impl = std::make_unique<Impl>();
    impl->easy = curl::easy_init();
    impl->multi = curl::multi_init();
    // On failure the Impl destructor frees whichever handle was made.
    if (!impl->easy || !impl->multi) return unexpected(std::string("cannot create a transfer"));
    configure(impl->easy, request, impl->errbuf, &impl->headers);
    impl->head.easy = impl->easy;
    curl::easy_setopt(impl->easy, CURLOPT_WRITEFUNCTION, Impl::on_write);
    curl::easy_setopt(impl->easy, CURLOPT_WRITEDATA, impl.get());
    curl::easy_setopt(impl->easy, CURLOPT_HEADERFUNCTION, HeadTracker::on_header);
    curl::easy_setopt(impl->easy, CURLOPT_HEADERDATA, &impl->head);
    curl::multi_add_handle(impl->multi, impl->easy);
    {
        std::lock_guard lock(impl->cancel_state->mutex);
        impl->cancel_state->multi = impl->multi;
    }

    // Drive the transfer until the head of the final response is in; a
    // failed status is read to its end. The request's own time-out bounds
    // the wait.
    long status = 0;
    while (true) {
        int running = 0;
        curl::multi_perform(impl->multi, &running);
        // The whole transfer can finish while opening; a success here marks the body as already
        // read into `early`.
        if (const auto code = impl->completed()) {
            if (*code != CURLE_OK)
                return unexpected(transfer_error(impl->easy, *code, impl->errbuf));
            curl::easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &status);
            impl->finished = true;
            break;
        }
        if (impl->head.final_head) {
            curl::easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &status);
            // A status of 400 or more keeps looping, so a 404's short body is read whole into
            // `early` and returned as error_body.
            if (status < 400) break;
        }
        // Waits at most a second for socket activity before driving the transfer again.
        curl::multi_poll(impl->multi, nullptr, 0, 1000, nullptr);
    }

    Opened opened;
    opened.status = status;
    // No StreamTransfer is made for a failed status; the handles are freed when `impl` goes.
    if (status >= 400) {
        opened.error_body = std::move(impl->early);
        return opened;
    }
    opened.transfer.reset(new StreamTransfer(std::move(impl)));
    return opened;
}

StreamTransfer::Outcome StreamTransfer::run(FunctionRef<bool(std::string_view)> on_bytes,
                                            std::optional<std::chrono::milliseconds> tick,
                                            FunctionRef<bool()> on_tick, std::stop_token stop) {
    Impl& t = *impl_;
    // Set before the early bytes are handed over, so later writes go straight to the callback.
    t.reading = true;
    t.on_bytes.emplace(on_bytes);
    // The stored callback reference is dropped on every return, so no later write can call into a
    // finished run.
    struct Forget {
        Impl& t;
        ~Forget() { t.on_bytes.reset(); }
    } forget{t};
    if (!t.early.empty()) {
        const std::string early = std::move(t.early);
        // A moved-from string is only valid, not surely empty; clearing it keeps a second run from
        // replaying these bytes.
        t.early.clear();
        if (!on_bytes(early)) return {End::Stopped, {}};
    }
    if (t.finished) return {End::BodyEnded, {}};

    auto state = t.cancel_state;
    // A stop requested now or later cancels the transfer; std::stop_callback runs at once if stop
    // was already requested.
    std::stop_callback on_stop(stop, [state] { state->cancel(); });
    t.wait_start = std::chrono::steady_clock::now();
    while (true) {
        if (state->cancelled) return {End::Stopped, {}};
        int running = 0;
        curl::multi_perform(t.multi, &running);
        // on_bytes refused more bytes, and curl has abandoned the transfer.
        if (t.stopped_by_callback) return {End::Stopped, {}};
        if (const auto code = t.completed()) {
            if (*code == CURLE_OK) return {End::BodyEnded, {}};
            return {End::Failed, transfer_error(t.easy, *code, t.errbuf)};
        }
        auto now = std::chrono::steady_clock::now();
        if (tick && now - t.wait_start >= *tick) {
            if (!on_tick()) return {End::Stopped, {}};
            t.wait_start = now = std::chrono::steady_clock::now();
        }
        if (state->cancelled) return {End::Stopped, {}};
        long wait_ms = 1000;
        if (tick) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(t.wait_start + *tick - now);
            // Sleeps until just past the next tick, capped at a second. With a 5000 ms tick and
            // 4600 ms gone, left is 400 and the wait 401 ms; with 3200 ms gone, it is capped at
            // 1000.
            wait_ms = std::clamp<long>(static_cast<long>(left.count()) + 1, 0, 1000);
        }
        curl::multi_poll(t.multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }
}

}  // namespace ordyn_gui::client
