/*
 * Checks the FakeHttpServer test helper. It must serve scripted replies by method and path, or
 * from a handler, record each request, and wait for requests against a deadline. It must also
 * redirect to another server under another host name, and drive server-sent event streams that the
 * test pushes, closes or aborts. curl_request issues ordinary requests through libcurl. RawClient
 * speaks HTTP over a bare socket, so streamed bytes can be read as they arrive and the connection
 * dropped at will.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;

// status stays 0 when no response arrived, and code carries libcurl's result of the transfer.
struct CurlReply {
    long status = 0;
    std::string body;
    std::string effective_url;
    CURLcode code = CURLE_OK;
};

// libcurl write callback: size * n bytes arrive per call and are appended to the string passed as
// WRITEDATA. Returning any other count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// CUSTOMREQUEST sends the method name verbatim, and a body is attached only when it is non-empty.
// NOPROXY "*" keeps proxy settings from the environment away from these loopback requests. The 5 s
// timeout bounds a server that never answers.
CurlReply curl_request(const std::string& method, const std::string& url,
                       const std::string& body = "", const char* extra_header = nullptr,
                       bool follow = false) {
    CurlReply r;
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    if (extra_header) headers = curl_slist_append(headers, extra_header);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl does not copy POSTFIELDS data, so body must outlive curl_easy_perform; the caller's
    // string does.
    if (!body.empty()) curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    r.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    char* eff = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &eff);
    if (eff) r.effective_url = eff;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return r;
}

// A bare socket client: lets a test read a streamed reply piece by piece and
// hang up whenever it likes.
class RawClient {
  public:
    // A failed connect is only recorded in connected_. The socket is still closed by hang_up.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { hang_up(); }
    bool connected() const { return connected_; }
    // The write result is discarded; the (void)! form silences a warn-unused-result warning.
    void send_text(const std::string& s) { (void)!::write(fd_, s.data(), s.size()); }
    void hang_up() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Reads until `needle` appeared in everything read so far, or the
    // deadline passed, or the server closed. Returns everything read.
    std::string read_until(const std::string& needle, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (all_.find(needle) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                eof_ = true;
                break;
            }
            all_.append(buf, static_cast<size_t>(n));
        }
        return all_;
    }
    bool eof() const { return eof_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string all_;
};

// Requests are sent in table order, so the recorded list lines up with the cases. An unscripted
// path gets 404. The query is split from the path and kept percent-encoded, %2F stays inside the
// path, and every request carries the X-Probe header.
TEST(FakeHttpServer, ServesScriptedRepliesAndRecordsEveryRequest) {
    FakeHttpServer server;
    server.on("GET", "/health", Reply::json(200, R"({"ok":true})"));
    server.on("POST", "/chats", Reply::json(201, R"({"chat_id":"c1"})"));
    server.on("PUT", "/chats/a%2Fb/title", Reply::json(200, "{}"));
    server.on("PATCH", "/config", Reply::text(204, ""));
    server.on("DELETE", "/chats/x", Reply::text(500, "boom"));

    struct Case {
        const char* method;
        const char* target;
        const char* body;
        long status;
        const char* reply;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"GET", "/health?tag=a%20b", "", 200, R"({"ok":true})", "/health", "tag=a%20b"},
        {"POST", "/chats", R"({"x":1})", 201, R"({"chat_id":"c1"})", "/chats", ""},
        {"PUT", "/chats/a%2Fb/title", R"({"title":"t"})", 200, "{}", "/chats/a%2Fb/title", ""},
        {"PATCH", "/config", R"({"key":"k"})", 204, "", "/config", ""},
        {"DELETE", "/chats/x", "", 500, "boom", "/chats/x", ""},
        {"GET", "/nowhere", "", 404, nullptr, "/nowhere", ""},
    };
    for (const Case& c : cases) {
        const auto r = curl_request(c.method, server.base_url() + c.target, c.body, "X-Probe: yes");
        ASSERT_EQ(r.code, CURLE_OK) << c.method << " " << c.target;
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        if (c.reply) EXPECT_EQ(r.body, c.reply) << c.method << " " << c.target;
    }

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].method);
        EXPECT_EQ(seen[i].path, cases[i].path);
        EXPECT_EQ(seen[i].query, cases[i].query);
        EXPECT_EQ(seen[i].body, cases[i].body);
        EXPECT_EQ(seen[i].header("x-probe"), "yes") << "header names compare without case";
        EXPECT_FALSE(seen[i].has_header("X-Absent"));
    }
}

TEST(FakeHttpServer, HandlerRepliesFromTheRequest) {
    FakeHttpServer server;
    server.on("POST", "/echo", [](const ordyn_testing::RecordedRequest& req) {
        return Reply::text(200, req.method + " " + req.body);
    });
    EXPECT_EQ(curl_request("POST", server.base_url() + "/echo", "hello").body, "POST hello");
}

// With no request sent, the 30 ms wait must fail well before 2 s. Once a client thread sends one,
// the wait must succeed.
TEST(FakeHttpServer, WaitForRequestsHonoursItsDeadline) {
    FakeHttpServer server;
    server.on("GET", "/a", Reply::json(200, "{}"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.wait_for_requests(1, 30ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    std::thread client([&] { curl_request("GET", server.base_url() + "/a"); });
    EXPECT_TRUE(server.wait_for_requests(1, 5s));
    client.join();
}

// The redirect names the target by "localhost", and curl follows it. The target must see that name
// and its port in the Host header.
TEST(FakeHttpServer, RedirectsToAnotherServerUnderAnotherHostName) {
    FakeHttpServer origin;
    FakeHttpServer target;
    origin.on("GET", "/old", Reply::redirect(target.base_url_as("localhost") + "/new"));
    target.on("GET", "/new", Reply::json(200, R"({"moved":true})"));

    const auto r = curl_request("GET", origin.base_url() + "/old", "", nullptr, true);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"moved":true})");
    EXPECT_EQ(r.effective_url, target.base_url_as("localhost") + "/new");
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].header("Host"), "localhost:" + std::to_string(target.port()));
}

// A piece pushed before any client connects is queued and written after the headers. Later pieces
// appear only when pushed, and wait_flushed confirms they were written. close() ends the chunked
// body with a zero-length chunk, and client_closed stays false because the server ended the
// stream. The stream serves one connection, so the route then answers 404.
TEST(FakeHttpServer, EventStreamWritesPiecesWhenPushedAndEndsWhenClosed) {
    FakeHttpServer server;
    auto stream = server.sse("GET", "/events");
    stream->push("early\n");  // queued before the client connects

    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send_text("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream->wait_connected(5s));
    std::string got = client.read_until("early\n", 5s);
    EXPECT_NE(got.find("text/event-stream"), std::string::npos);
    EXPECT_NE(got.find("early\n"), std::string::npos);

    // Nothing more arrives until the test pushes it.
    EXPECT_EQ(client.read_until("later", 30ms).find("later"), std::string::npos);
    stream->push_event("chunk", R"({"content":"hi"})");
    EXPECT_TRUE(stream->wait_flushed(5s));
    got = client.read_until("\n\n", 5s);
    EXPECT_NE(got.find("event: chunk\ndata: {\"content\":\"hi\"}\n\n"), std::string::npos);

    stream->close();
    got = client.read_until("0\r\n\r\n", 5s);
    EXPECT_NE(got.find("0\r\n\r\n"), std::string::npos) << "the chunked body ends properly";
    EXPECT_FALSE(stream->client_closed());

    // The stream was used up; the route has nothing more to give.
    EXPECT_EQ(curl_request("GET", server.base_url() + "/events").status, 404);
}

// While the client stays connected, wait_client_closed times out; after the hang-up it must report
// the close.
TEST(FakeHttpServer, EventStreamNoticesTheClientHangingUp) {
    FakeHttpServer server;
    auto stream = server.sse("GET", "/events");
    RawClient client(server.port());
    client.send_text("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream->wait_connected(5s));
    client.read_until("\r\n\r\n", 5s);
    EXPECT_FALSE(stream->wait_client_closed(20ms));
    client.hang_up();
    EXPECT_TRUE(stream->wait_client_closed(5s));
}

// abort() drops the connection without the terminating zero-length chunk, so a reader can tell the
// body was cut off. The extra header passed to sse() must still appear in the reply.
TEST(FakeHttpServer, AbortedEventStreamCutsTheConnectionWithoutEndingTheBody) {
    FakeHttpServer server;
    auto stream = server.sse("GET", "/events", 200, {{"X-Stream", "1"}});
    RawClient client(server.port());
    client.send_text("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    stream->push("partial");
    ASSERT_TRUE(stream->wait_flushed(5s));
    stream->abort();
    // "never" is not expected to arrive, so this reads until the server closes or 5 s pass.
    const std::string got = client.read_until("never", 5s);
    EXPECT_TRUE(client.eof());
    EXPECT_NE(got.find("X-Stream: 1"), std::string::npos);
    EXPECT_EQ(got.find("0\r\n\r\n"), std::string::npos);
}

}  // namespace
