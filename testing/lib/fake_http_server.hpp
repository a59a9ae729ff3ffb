#pragma once
// A scripted HTTP server on 127.0.0.1 for tests of anything that speaks HTTP.
//
//   FakeHttpServer server;
//   server.on("GET", "/health", Reply::json(200, R"({"ok":true})"));
//   auto stream = server.sse("POST", "/chat/stream");
//   ... point the client at server.base_url() ...
//   stream->push("event: chunk\ndata: {\"content\":\"hi\"}\n\n");
//   stream->close();
//
// Every request is recorded (method, raw path, raw query, headers, body).
// Event-stream replies stay open until the test closes or aborts them, and the
// server notices when the client drops the connection first.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordyn_testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, still percent-encoded, without the query
    std::string query;  // as sent, without the "?"
    Headers headers;
    std::string body;
    int remote_port = 0;  // the client's end of the connection

    // The first value of a header (names compare without case).
    std::optional<std::string> header(std::string_view name) const;
    bool has_header(std::string_view name) const { return header(name).has_value(); }
};

class SseStream;

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    Headers headers;
    // When set, the reply is this event stream instead of `body`.
    std::shared_ptr<SseStream> stream;

    static Reply json(int status, std::string body);
    static Reply text(int status, std::string body);
    // A redirect to `location` (a full URL, e.g. another server's URL).
    static Reply redirect(std::string location, int status = 302);
    // An event stream that a handler chose for this one request; whoever
    // holds the stream pushes its bytes, as with FakeHttpServer::sse().
    static Reply event_stream(std::shared_ptr<SseStream> stream, int status = 200);
};

using ReplyHandler = std::function<Reply(const RecordedRequest&)>;

// The server side of one event-stream reply. The test pushes pieces of bytes
// (each is written at once, as one chunk) and ends the body with close() or
// breaks the connection with abort(). Pieces pushed before the client
// connected are written as soon as it does.
class SseStream {
  public:
    void push(std::string bytes);
    // "event: {name}\ndata: {data}\n\n"
    void push_event(std::string_view name, std::string_view data);
    void close();  // the body ends normally
    void abort();  // the connection is cut without ending the body

    // True once a client's request reached this stream.
    bool wait_connected(std::chrono::milliseconds timeout) const;
    // True once everything pushed so far has been written to the socket.
    bool wait_flushed(std::chrono::milliseconds timeout) const;
    // True once the client closed the connection before the body ended.
    bool wait_client_closed(std::chrono::milliseconds timeout) const;
    bool client_closed() const;

  private:
    friend class FakeHttpServer;
    friend struct SseAccess;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::string> pending_;
    bool connected_ = false;
    bool closing_ = false;
    bool aborting_ = false;
    bool client_closed_ = false;
    bool finished_ = false;
};

class FakeHttpServer {
  public:
    // Listens on 127.0.0.1 at `port`, or at a free port when it is 0; serves
    // until destroyed. Throws when the port cannot be bound.
    explicit FakeHttpServer(int port = 0);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    // The same server under another loopback name, e.g. "localhost", so that
    // a redirect between two servers crosses hosts.
    std::string base_url_as(std::string_view host) const;

    // Every request with this method and raw path (no query) gets the reply.
    // A later rule for the same route replaces the earlier one.
    void on(std::string method, std::string path, Reply reply);
    void on(std::string method, std::string path, ReplyHandler handler);
    // The reply for every request that matches no route (404 when unset).
    void otherwise(ReplyHandler handler);
    // The next request on this route gets an event stream with the given
    // status; several calls queue several streams, one per request.
    std::shared_ptr<SseStream> sse(std::string method, std::string path, int status = 200,
                                   Headers headers = {});

    std::vector<RecordedRequest> requests() const;
    // Forgets every request recorded so far.
    void clear_requests();
    // Waits until at least n requests were recorded.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace ordyn_testing
