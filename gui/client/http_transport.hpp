#pragma once
// The libcurl layer under ApiClient: a shared connection pool, one-shot
// requests, and streamed responses that another thread can cut short.
//
// Every transfer verifies TLS, takes proxies from the environment, accepts
// compressed bodies and follows at most 10 redirects, over http and https
// only. Custom headers (the bearer token among them) are never sent to a
// host other than the one first asked.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "client/sse_parser.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::client {

// The options every transfer of the client shares, on a curl easy handle:
// TLS verified, proxies from the environment, http and https only, at most
// 10 redirects, compressed bodies accepted.
void apply_common_options(void* easy);

// One connection pool, shared by every request made through it; thread-safe.
// It is made by the first request (the HTTP library is loaded only then):
// none when the library could not be loaded.
class ConnectionPool {
  public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    void* handle() const;

  private:
    void* make_share() const;
    mutable std::once_flag made_;
    mutable void* share_ = nullptr;
    struct Locks;
    std::unique_ptr<Locks> locks_;
};

struct HttpRequest {
    std::string method;  // GET, POST, PUT, PATCH, DELETE
    std::string url;
    std::optional<std::string> body;
    std::vector<std::string> headers;  // "Name: value"
    std::chrono::milliseconds timeout{120'000};
};

struct HttpResponse {
    long status = 0;
    std::string body;  // raw bytes
};

// Sends the request and reads the whole body. With `skip_body_below_400`
// the body of a successful reply is not waited for: a failure while it
// arrives does not count. The error is the transport's own text.
ordyn_velk::Expected<HttpResponse, std::string> perform(const ConnectionPool* pool,
                                                        const HttpRequest& request,
                                                        bool skip_body_below_400 = false);

// A response whose body is read piece by piece as it arrives.
class StreamTransfer {
  public:
    enum class End {
        BodyEnded,  // the server ended the body
        Failed,     // reading failed; `error` says why
        Stopped,    // a callback said stop, cancel() ran, or the stop token fired
    };
    struct Outcome {
        End end = End::BodyEnded;
        std::string error;
    };

    // A handle that ends the transfer from any thread, even after the
    // transfer itself is gone.
    class Canceller {
      public:
        void cancel() const;

      private:
        friend class StreamTransfer;
        struct State;
        std::shared_ptr<State> state_;
    };

    // Sends the request and waits for the final response head (redirects
    // followed). A status of 400 or higher is read whole and returned in
    // `status`/`error_body` with no transfer left open.
    struct Opened {
        std::unique_ptr<StreamTransfer> transfer;  // set when status < 400
        long status = 0;
        std::string error_body;  // raw bytes of a failed reply
    };
    static ordyn_velk::Expected<Opened, std::string> open(const HttpRequest& request);

    ~StreamTransfer();
    StreamTransfer(const StreamTransfer&) = delete;
    StreamTransfer& operator=(const StreamTransfer&) = delete;

    Canceller canceller() const;

    // Reads the body until it ends, fails or is stopped. `on_bytes` gets
    // each piece (false: stop). When `tick` is set, `on_tick` runs after
    // every `tick` spent waiting for bytes with none arriving (false: stop).
    Outcome run(FunctionRef<bool(std::string_view)> on_bytes,
                std::optional<std::chrono::milliseconds> tick, FunctionRef<bool()> on_tick,
                std::stop_token stop = {});

  private:
    struct Impl;
    explicit StreamTransfer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ordyn_gui::client
