/*
 * A local HTTP server for tests that records every request and answers it from a route keyed by
 * exact method and path, else from a fallback handler, else with a 404. A route can also hold a
 * queue of SseStream objects: each request to it takes the next one, and its body is then fed, on
 * httplib's connection thread, from what the test pushes, until the test closes or aborts it, the
 * server stops or the client goes away. Requests, routes and fallback share one mutex, whose
 * condition variable wakes wait_for_requests on each recorded request; each stream has its own
 * mutex and condition variable linking the test's calls to SseAccess::provide.
 */
#include "fake_http_server.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

namespace ordyn_testing {

namespace {

// Header names compare case-insensitively; different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// -1 for any family but IPv4 and IPv6, which matches no real port.
int port_of(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// httplib does not hand the connection's socket to a content provider, so
// the server finds it among the process's descriptors by its two ports; that
// is what lets an idle stream notice that the client went away.
int find_connection_socket(int local_port, int remote_port) {
    // With the error code, an unreadable /dev/fd ends the loop with -1 instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        // Non-sockets fail here; the listening socket shares the local port but has no peer, so
        // getpeername drops it.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        if (port_of(local) != local_port) continue;
        sockaddr_storage peer{};
        len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        if (port_of(peer) == remote_port) return fd;
    }
    // With -1, peer_closed always answers false, so the stream ends only through the test or the
    // server stopping.
    return -1;
}

// Zero-timeout check. Pending data means open, and the byte is only peeked, not consumed; a
// zero-length read is an orderly close, and errors other than would-block or interrupt count as
// closed.
bool peer_closed(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (p.revents & POLLIN) {
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    return false;
}

// How long an idle stream waits for news before checking the client, bounding how late a
// disconnect or stop is seen.
constexpr auto kStreamPoll = std::chrono::milliseconds(2);

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return std::nullopt;
}

Reply Reply::json(int status, std::string body) {
    return Reply{status, std::move(body), "application/json", {}, nullptr};
}

Reply Reply::text(int status, std::string body) {
    return Reply{status, std::move(body), "text/plain", {}, nullptr};
}

// No body and no type, so handle() sends only the status and Location.
Reply Reply::redirect(std::string location, int status) {
    return Reply{status, "", "", {{"Location", std::move(location)}}, nullptr};
}

Reply Reply::event_stream(std::shared_ptr<SseStream> stream, int status) {
    return Reply{status, "", "text/event-stream", {}, std::move(stream)};
}

void SseStream::push(std::string bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(bytes));
    }
    changed_.notify_all();
}

// e.g. ("delta", "{}") pushes "event: delta\ndata: {}\n\n".
void SseStream::push_event(std::string_view name, std::string_view data) {
    std::string block = "event: ";
    block += name;
    block += "\ndata: ";
    block += data;
    block += "\n\n";
    push(std::move(block));
}

// Pieces pushed before are still written first, then the body ends cleanly.
void SseStream::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

// Queued pieces are still written first; then the connection drops without ending the chunked
// body.
void SseStream::abort() {
    {
        std::lock_guard lock(mutex_);
        aborting_ = true;
    }
    changed_.notify_all();
}

bool SseStream::wait_connected(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connected_; });
}

bool SseStream::wait_flushed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Needs connected_ too, so a stream no request took is not flushed just because its queue is
    // empty.
    return changed_.wait_for(lock, timeout, [&] { return connected_ && pending_.empty(); });
}

// Set only by a failed write or a vanished client, never by close() or abort().
bool SseStream::wait_client_closed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return client_closed_; });
}

bool SseStream::client_closed() const {
    std::lock_guard lock(mutex_);
    return client_closed_;
}

// Runs one stream's body on httplib's connection thread.
struct SseAccess {
    // Called repeatedly per connection; true keeps it, false ends it. Each call writes one piece,
    // finishes, stops, or waits briefly.
    static bool provide(SseStream& s, int fd, const std::atomic<bool>& stopping,
                        httplib::DataSink& sink) {
        std::unique_lock lock(s.mutex_);
        if (!s.pending_.empty()) {
            // The piece leaves the queue only once written, so wait_flushed()
            // holds once the bytes are on the socket. The lock is not held
            // while writing: a test may push while the client is slow.
            const std::string piece = s.pending_.front();
            lock.unlock();
            const bool ok = sink.write(piece.data(), piece.size());
            lock.lock();
            // Only this function pops and push() appends at the back, so the front is still the
            // piece just written.
            s.pending_.pop_front();
            if (!ok) s.client_closed_ = s.finished_ = true;
            lock.unlock();
            s.changed_.notify_all();
            return ok;
        }
        if (s.closing_) {
            s.finished_ = true;
            lock.unlock();
            s.changed_.notify_all();
            sink.done();
            return true;
        }
        // The destructor sets stopping, so open streams end and the listener can be joined.
        if (s.aborting_ || stopping.load()) {
            s.finished_ = true;
            lock.unlock();
            s.changed_.notify_all();
            return false;
        }
        s.changed_.wait_for(lock, kStreamPoll,
                            [&] { return !s.pending_.empty() || s.closing_ || s.aborting_; });
        // Only an idle stream checks the client, so a hung-up client is noticed within about one
        // poll.
        if (s.pending_.empty() && !s.closing_ && !s.aborting_ && peer_closed(fd)) {
            s.client_closed_ = s.finished_ = true;
            lock.unlock();
            s.changed_.notify_all();
            return false;
        }
        return true;
    }
};

struct FakeHttpServer::Impl {
    // A queued stream goes first: each request takes the next one, and the handler answers only
    // when none are left.
    struct Route {
        std::optional<ReplyHandler> handler;
        std::deque<std::pair<std::shared_ptr<SseStream>, std::pair<int, Headers>>> streams;
    };

    httplib::Server server;
    std::thread listener;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    std::vector<RecordedRequest> requests;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::optional<ReplyHandler> fallback;

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        // Routes match the path before the first '?': "/chats?page=2" is path "/chats", query
        // "page=2".
        const auto q = req.target.find('?');
        rec.path = req.target.substr(0, q);
        if (q != std::string::npos) rec.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers) {
            // httplib adds these for its own bookkeeping; they were not sent.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" ||
                k == "LOCAL_PORT") {
                continue;
            }
            rec.headers.emplace_back(k, v);
        }
        rec.body = req.body;
        rec.remote_port = req.remote_port;

        std::optional<ReplyHandler> handler;
        std::shared_ptr<SseStream> stream;
        int stream_status = 200;
        Headers stream_headers;
        {
            std::lock_guard lock(mutex);
            // Recorded before any reply, so wait_for_requests() sees it while its handler or
            // stream still runs.
            requests.push_back(rec);
            auto it = routes.find({rec.method, rec.path});
            if (it != routes.end()) {
                if (!it->second.streams.empty()) {
                    stream = it->second.streams.front().first;
                    stream_status = it->second.streams.front().second.first;
                    stream_headers = it->second.streams.front().second.second;
                    it->second.streams.pop_front();
                } else {
                    // A route made only by sse() whose streams are used up has no handler, so it
                    // gets the 404 below, not the fallback.
                    handler = it->second.handler;
                }
            } else {
                handler = fallback;
            }
        }
        recorded.notify_all();

        if (stream) {
            serve_stream(req, res, std::move(stream), stream_status, stream_headers);
            return;
        }
        // Runs outside the lock, so a handler may call on() or sse() itself; without one the
        // answer reads e.g. "no route for GET /x".
        Reply reply = handler ? (*handler)(rec)
                              : Reply::text(404, "no route for " + rec.method + " " + rec.path);
        if (reply.stream) {
            serve_stream(req, res, std::move(reply.stream), reply.status, reply.headers);
            return;
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            res.set_header(k.c_str(), v);
        // A redirect, with neither body nor type, goes out without content.
        if (!reply.body.empty() || !reply.content_type.empty()) {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    }

    void serve_stream(const httplib::Request& req, httplib::Response& res,
                      std::shared_ptr<SseStream> stream, int status, const Headers& headers) {
        res.status = status;
        for (const auto& [k, v] : headers)
            res.set_header(k.c_str(), v);
        // Found once, so each provider call can check the client.
        const int fd = find_connection_socket(req.local_port, req.remote_port);
        {
            std::lock_guard lock(stream->mutex_);
            // Set before the provider is registered, so wait_connected() returns once the request
            // is matched.
            stream->connected_ = true;
        }
        stream->changed_.notify_all();
        res.set_chunked_content_provider("text/event-stream",
                                         [stream, fd, this](std::size_t, httplib::DataSink& sink) {
                                             return SseAccess::provide(*stream, fd, stopping, sink);
                                         });
    }
};

FakeHttpServer::FakeHttpServer(int port) : impl_(std::make_unique<Impl>()) {
    auto& srv = impl_->server;
    // Disables Nagle's algorithm so each small SSE piece is sent at once.
    srv.set_tcp_nodelay(true);
    srv.set_keep_alive_timeout(1);
    // Every path and method reaches handle(), which routes by exact method and path itself.
    const std::string any = R"([\s\S]*)";
    auto h = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    };
    srv.Get(any, h);
    srv.Post(any, h);
    srv.Put(any, h);
    srv.Patch(any, h);
    srv.Delete(any, h);
    srv.Options(any, h);
    // Only SO_REUSEADDR: httplib's default also sets SO_REUSEPORT, which would
    // let a second server bind the same fixed port and share its requests.
    srv.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port != 0) {
        // A failed fixed bind gives -1, and a failed any-port bind is non-positive, so both throw
        // below.
        port_ = srv.bind_to_port("127.0.0.1", port) ? port : -1;
    } else {
        port_ = srv.bind_to_any_port("127.0.0.1");
    }
    if (port_ <= 0) throw std::runtime_error("fake HTTP server: cannot bind 127.0.0.1");
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    // Requests sent before the accept loop runs would only queue in the
    // backlog, but waiting here keeps start-up order simple for callers.
    for (int i = 0; i < 1000 && !impl_->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer() {
    // Set before stop() so streams waiting in provide() return false within one poll and their
    // threads end before the join.
    impl_->stopping = true;
    impl_->server.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

std::string FakeHttpServer::base_url() const {
    return base_url_as("127.0.0.1");
}

std::string FakeHttpServer::base_url_as(std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
}

void FakeHttpServer::on(std::string method, std::string path, Reply reply) {
    // Each request gets its own copy of the reply.
    on(std::move(method), std::move(path), [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::on(std::string method, std::string path, ReplyHandler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replaces only the handler; queued streams stay and are served first.
    impl_->routes[{std::move(method), std::move(path)}].handler = std::move(handler);
}

void FakeHttpServer::otherwise(ReplyHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

std::shared_ptr<SseStream> FakeHttpServer::sse(std::string method, std::string path, int status,
                                               Headers headers) {
    auto stream = std::make_shared<SseStream>();
    std::lock_guard lock(impl_->mutex);
    // Queued behind earlier streams on the route, served in call order; returned before any
    // request reaches it.
    impl_->routes[{std::move(method), std::move(path)}].streams.emplace_back(
        stream, std::make_pair(status, std::move(headers)));
    return stream;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void FakeHttpServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Counts requests since the last clear_requests(); false if fewer than n arrive in time.
bool FakeHttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

}  // namespace ordyn_testing
