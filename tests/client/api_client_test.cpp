/*
 * Tests the HTTP client against a local fake server. Each case registers a canned reply with
 * server.on or server.sse, calls through an ApiClient built by client_for, then checks the result
 * and, through server.requests(), what was actually sent. A result is truthy on success with the
 * value behind *; otherwise error() gives to_string(), status(), is_network() and is_json(). The
 * cases cover how reply bodies become values or errors, the shape of requests, the connections and
 * token that copies share, redirects, path encoding, transport failures and the exact bodies of
 * the typed operations.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "client/api_client.hpp"
#include "client/percent_encode.hpp"
#include "fake_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ordyn_gui::client;
using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;

// Plain requests and streams get the same limit. The 5s default keeps a hung case from stalling
// the suite, and the transport test passes 150ms so a time-out shows up quickly.
ApiClient client_for(const FakeHttpServer& server, std::chrono::milliseconds timeout = 5s) {
    ClientOptions options;
    options.request_timeout = timeout;
    options.stream_timeout = timeout;
    ApiClient client(options);
    client.set_base_url(server.base_url());
    return client;
}

// A 2xx body that is empty or only blanks becomes null Json only for 204 and 205; under 200 it is
// a parse error. A body must hold exactly one JSON value, with blanks allowed around it. An error
// status keeps the body whole after "HTTP <status>: ", even when that body is JSON.
TEST(ApiClient, ResponseRule) {
    FakeHttpServer server;
    struct Case {
        const char* name;
        Reply reply;
        std::optional<Json> value;         // expected success
        // A trailing '*' turns the text into a prefix, so "json: *" accepts any parser message
        // that starts with "json: ".
        std::optional<std::string> error;  // expected display text (prefix when ends with '*')
    };
    const Case cases[] = {
        {"object", Reply::json(200, R"({"a":1})"), Json{{"a", 1}}, {}},
        {"blanks around", Reply::json(201, " \n{\"a\":1}\t\r\n"), Json{{"a", 1}}, {}},
        {"204 empty", Reply::text(204, ""), Json(), {}},
        {"205 blank", Reply::text(205, " \n\t "), Json(), {}},
        {"205 json", Reply::json(205, "{}"), Json::object(), {}},
        {"200 empty", Reply::json(200, ""), {}, "json: *"},
        {"200 blank", Reply::json(200, "  \n"), {}, "json: *"},
        {"trailing garbage", Reply::json(200, R"({"a":1} x)"), {}, "json: *"},
        {"two values", Reply::json(200, "{} {}"), {}, "json: *"},
        {"404 text", Reply::text(404, "no such chat"), {}, "HTTP 404: no such chat"},
        {"500 page", Reply::text(500, "<html>oops</html>"), {}, "HTTP 500: <html>oops</html>"},
        {"400 json kept whole",
         Reply::json(400, R"({"error":"bad"})"),
         {},
         R"(HTTP 400: {"error":"bad"})"},
        {"bad utf-8 replaced",
         Reply::json(200,
                     "\"a\xFF"
                     "b\""),
         Json("a\xEF\xBF\xBD"
              "b"),
         {}},
        {"bad utf-8 in error", Reply::text(502, "x\xC3"), {}, "HTTP 502: x\xEF\xBF\xBD"},
        // Copying a value this deep would overflow the stack.
        {"nested far too deep",
         Reply::json(200, std::string(100000, '[') + std::string(100000, ']')),
         {},
         "json: nested deeper than 256 levels"},
    };
    // One client serves every case, so the table also shows that a failed reply leaves the client
    // usable for the next call.
    ApiClient client = client_for(server);
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets its own path (/case0, /case1, ...), so a reply registered for an earlier
        // case never answers a later one.
        const std::string path = "/case" + std::to_string(i++);
        server.on("GET", path, c.reply);
        const auto got = client.get_json(path);
        if (c.value) {
            ASSERT_TRUE(got) << c.name << ": " << got.error();
            EXPECT_EQ(*got, *c.value) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name << ": got " << got->dump();
            const std::string shown = got.error().to_string();
            // rfind(prefix, 0) returns 0 only when shown starts with the prefix; for "json: *" the
            // prefix is the six characters "json: ".
            if (c.error->back() == '*') {
                EXPECT_EQ(shown.rfind(c.error->substr(0, c.error->size() - 1), 0), 0u)
                    << c.name << ": " << shown;
            } else {
                EXPECT_EQ(shown, *c.error) << c.name;
            }
        }
    }
    // Index 9 is the "404 text" case, so its path still answers 404, and status() carries the
    // number apart from the display text.
    EXPECT_EQ(client.get_json("/case9").error().status(), 404);
}

TEST(ApiClient, MethodsBodiesAndHeaders) {
    FakeHttpServer server;
    for (const char* m : {"GET", "POST", "PUT", "DELETE"})
        server.on(m, "/x", Reply::json(200, "{}"));
    ApiClient client = client_for(server);
    // The keys are out of order at both levels, so the expected body shows sorting inside nested
    // objects too. The \xC3\xA9 value checks that UTF-8 goes out as raw bytes rather than an
    // escape.
    const Json body = {{"zeta", 1}, {"alpha", {{"b", 2}, {"a", "\xC3\xA9"}}}};
    ASSERT_TRUE(client.get_json("/x"));
    ASSERT_TRUE(client.post_json("/x", body));
    ASSERT_TRUE(client.put_json("/x", body));
    ASSERT_TRUE(client.delete_json("/x"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    const char* methods[] = {"GET", "POST", "PUT", "DELETE"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].method, methods[i]);
        EXPECT_FALSE(seen[i].has_header("Authorization")) << "no token, no header";
        // Index 1 is POST and index 2 is PUT, the only methods here that carry a body.
        const bool has_body = i == 1 || i == 2;
        if (has_body) {
            // Compact, members in key order.
            EXPECT_EQ(seen[i].body, "{\"alpha\":{\"a\":\"\xC3\xA9\",\"b\":2},\"zeta\":1}");
            EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
        } else {
            EXPECT_EQ(seen[i].body, "");
            EXPECT_FALSE(seen[i].has_header("Content-Type"));
        }
        // Compressed replies are welcome.
        EXPECT_NE(seen[i].header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
    }
}

// remote_port is the client's end of the connection as the server saw it. Equal ports across all
// three requests mean one connection carried them, including the request made through the copy.
TEST(ApiClient, ReusesConnections) {
    FakeHttpServer server;
    server.on("GET", "/health", Reply::json(200, "{}"));
    ApiClient client = client_for(server);
    ApiClient copy = client;
    ASSERT_TRUE(client.health());
    ASSERT_TRUE(client.health());
    ASSERT_TRUE(copy.health());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
    EXPECT_EQ(seen[0].remote_port, seen[2].remote_port) << "copies share the pool";
}

// An equal 2000-element array on the client side shows the compressed reply was decoded before
// parsing.
TEST(ApiClient, CompressedReplyIsDecoded) {
    FakeHttpServer server;
    // Big enough that the server compresses it for a client that accepts gzip.
    Json big = Json::array();
    for (int i = 0; i < 2000; ++i)
        big.push_back({{"id", i}, {"text", "repeated text"}});
    server.on("GET", "/big", Reply::json(200, big.dump()));
    ApiClient client = client_for(server);
    auto got = client.get_json("/big");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, big);
}

TEST(ApiClient, BearerTokenAndBaseUrl) {
    FakeHttpServer server;
    server.on("GET", "/health", Reply::json(200, "{}"));
    ApiClient client = client_for(server);
    EXPECT_EQ(client.base_url(), server.base_url());
    client.set_base_url(server.base_url() + "///");
    EXPECT_EQ(client.base_url(), server.base_url());
    EXPECT_FALSE(client.auth_header());

    client.set_token("tok-1");
    EXPECT_EQ(client.auth_header(), "Bearer tok-1");
    ASSERT_TRUE(client.health());
    // A copy shares the token, so a change reaches every holder.
    ApiClient copy = client;
    // The token changes on the original while the request goes through the copy, so the second
    // request must carry tok-2.
    client.set_token("tok-2");
    ASSERT_TRUE(copy.health());
    // Clearing through the original also removes the header from the copy's next request, the
    // third one seen.
    client.clear_token();
    ASSERT_TRUE(copy.health());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/health");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok-2");
    EXPECT_FALSE(seen[2].has_header("Authorization"));

    ApiClient fresh;
    EXPECT_EQ(fresh.base_url(), "http://127.0.0.1:3100");
    fresh.set_base_url("///");
    EXPECT_EQ(fresh.base_url(), "");
}

// The tokens hold CR/LF, LF, NUL or DEL. Each one makes health, set_config and chat_stream fail as
// a network error naming "control character", before any byte is sent. A tab inside a token is
// accepted.
TEST(ApiClient, TokenWithControlCharacterIsRefusedBeforeSending) {
    FakeHttpServer server;
    server.on("GET", "/health", Reply::json(200, "{}"));
    server.sse("POST", "/chat/stream");
    ApiClient client = client_for(server);
    for (const std::string& token : {std::string("abc\r\nX-Injected: 1"), std::string("a\nb"),
                                     std::string("a\0b", 3), std::string("a\x7f")}) {
        client.set_token(token);
        const auto got = client.health();
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is_network()) << got.error();
        EXPECT_NE(got.error().to_string().find("control character"), std::string::npos);
        EXPECT_FALSE(client.set_config("k", "v"));
        EXPECT_FALSE(client.chat_stream("hi", std::nullopt));
    }
    // Checked once after the loop: none of the twelve refused calls (four tokens times three
    // operations) reached the server.
    EXPECT_TRUE(server.requests().empty());
    client.set_token("tab\tis fine");
    EXPECT_TRUE(client.health());
}

// Letters, digits and -._~ pass through unchanged. Each other byte shown here, slash and space
// included, becomes %XX in uppercase hex, so an id never splits into extra path segments. The two
// UTF-8 bytes of é become %C3%A9.
TEST(ApiClient, IdentifiersAreEncodedAsOnePathSegment) {
    EXPECT_EQ(encode_path_segment("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(encode_path_segment("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encode_path_segment("\xC3\xA9?#%+"), "%C3%A9%3F%23%25%2B");

    FakeHttpServer server;
    server.on("DELETE", "/chats/a%2Fb%20c", Reply::json(200, "{}"));
    server.on("GET", "/chats/a%2Fb%20c/messages", Reply::json(200, R"({"messages":[1]})"));
    server.on("POST", "/agents/x%2Fy/activate", Reply::json(200, "{}"));
    server.on("POST", "/auth/deployments/d%201/connect", Reply::json(200, "{}"));
    server.on("GET", "/agents", Reply::json(200, R"({"agents":[]})"));
    ApiClient client = client_for(server);
    EXPECT_TRUE(client.delete_chat("a/b c"));
    EXPECT_EQ(client.get_chat_messages("a/b c")->size(), 1u);
    EXPECT_TRUE(client.activate_agent("x/y"));
    EXPECT_TRUE(client.connect_deployment("d 1"));
    EXPECT_TRUE(client.list_agents("ops/eu west"));
    EXPECT_TRUE(client.list_agents());
    const auto seen = server.requests();
    // Of the six requests, the fifth (index 4) is the tagged agent list and the sixth is the
    // untagged one.
    ASSERT_EQ(seen.size(), 6u);
    // The tag goes into the query as tag=..., encoded the same way as a path segment; with no tag
    // the query is empty.
    EXPECT_EQ(seen[4].query, "tag=ops%2Feu%20west");
    EXPECT_EQ(seen[5].query, "");
    // Only the POSTs carry a body: activate and connect send a non-empty one even though they take
    // no parameters here.
    for (const auto& r : seen)
        EXPECT_EQ(r.body.empty(), r.method != "POST") << r.path;
}

// /away redirects to the second server by the name localhost, and /here redirects back to the
// origin with a 307. The bearer token is sent again only on the same-host hop.
TEST(ApiClient, RedirectsKeepTheTokenOnlyOnTheSameHost) {
    FakeHttpServer origin;
    FakeHttpServer other;
    origin.on("GET", "/away", Reply::redirect(other.base_url_as("localhost") + "/landing"));
    origin.on("GET", "/here", Reply::redirect(origin.base_url() + "/landing", 307));
    origin.on("GET", "/landing", Reply::json(200, R"({"where":"origin"})"));
    origin.on("GET", "/file", Reply::redirect("file:///etc/passwd"));
    other.on("GET", "/landing", Reply::json(200, R"({"where":"other"})"));
    ApiClient client = client_for(origin);
    client.set_token("secret");

    auto away = client.get_json("/away");
    ASSERT_TRUE(away) << away.error();
    EXPECT_EQ((*away)["where"], "other");
    ASSERT_EQ(other.requests().size(), 1u);
    // The followed request reached the other server but carried no Authorization header.
    EXPECT_FALSE(other.requests()[0].has_header("Authorization"));

    auto here = client.get_json("/here");
    ASSERT_TRUE(here) << here.error();
    EXPECT_EQ((*here)["where"], "origin");
    const auto seen = origin.requests();
    // The origin saw /away, /here and the /landing reached from /here, so seen[2] is the
    // redirected request.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].path, "/landing");
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer secret");

    // Only http and https are followed.
    auto file = client.get_json("/file");
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error().is_network()) << file.error();
}

// A server built and destroyed inside the braces leaves a URL where nothing listens, so the
// connection is refused.
TEST(ApiClient, TransportFailuresAreNetworkErrors) {
    std::string dead_url;
    {
        FakeHttpServer gone;
        dead_url = gone.base_url();
    }
    ApiClient client;
    client.set_base_url(dead_url);
    auto refused = client.health();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is_network());
    // rfind(..., 0) == 0 checks that the display text starts with "network: ".
    EXPECT_EQ(refused.error().to_string().rfind("network: ", 0), 0u);
    EXPECT_NE(refused.error().to_string().find("Connection refused"), std::string::npos)
        << refused.error();

    // A reply that never comes ends at the request's time-out.
    FakeHttpServer slow;
    // sse registers the route as a stream that never completes a plain reply, so health() can only
    // end by timing out.
    auto never = slow.sse("GET", "/health");
    ApiClient impatient = client_for(slow, 150ms);
    const auto start = std::chrono::steady_clock::now();
    auto timed_out = impatient.health();
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(timed_out.error().is_network());
    EXPECT_NE(timed_out.error().to_string().find("timed out"), std::string::npos)
        << timed_out.error();
    // The 3s bound is far above 150ms yet below the 5s default, so passing it shows the client's
    // own 150ms limit ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// List operations accept either an object holding the named array or a bare array. A non-array
// member or null gives an empty list, and list_chats keeps every element whatever its type.
// list_providers keeps only entries with a string "name", and list_collections keeps only string
// entries of "available".
TEST(ApiClient, TypedOperations) {
    FakeHttpServer server;
    ApiClient client = client_for(server);
    struct ListCase {
        const char* reply;
        std::size_t count;
    };
    for (const ListCase& c : {ListCase{R"({"chats": {}})", 0}, ListCase{"[]", 0},
                              ListCase{R"({"chats": [{"id":1},2]})", 2}, ListCase{"null", 0}}) {
        // Registering the same method and path again replaces the reply, so each pass of the loop
        // reads its own body.
        server.on("GET", "/chats", Reply::json(200, c.reply));
        auto chats = client.list_chats();
        ASSERT_TRUE(chats) << c.reply;
        EXPECT_EQ(chats->size(), c.count) << c.reply;
    }

    server.on(
        "GET", "/providers",
        Reply::json(200, R"({"providers": [{"name": "openai"}, {"id": 3}, {"name": 7}, "x"]})"));
    EXPECT_EQ(*client.list_providers(), std::vector<std::string>{"openai"});
    server.on("GET", "/collections", Reply::json(200, R"({"available": ["a", 1, "b"]})"));
    EXPECT_EQ(*client.list_collections(), (std::vector<std::string>{"a", "b"}));
    server.on("GET", "/collections", Reply::json(200, R"({"available": "a"})"));
    EXPECT_TRUE(client.list_collections()->empty());

    server.on("POST", "/chat/tool-result", Reply::text(204, ""));
    ASSERT_TRUE(client.send_tool_result("c1", "h1", "read_file", Json{{"p", 1}}, true, false,
                                        std::nullopt));
    ASSERT_TRUE(client.send_tool_result("c1", "h1", "t", Json(), false, true, "no thanks"));
    server.on("POST", "/goals", Reply::json(200, "{}"));
    ASSERT_TRUE(client.create_goal("T", "D", {}));
    ASSERT_TRUE(client.create_goal("T", "D", {Json{{"s", 1}}}));
    server.on("POST", "/ordyn/tools/execute", Reply::json(200, "{}"));
    ASSERT_TRUE(client.execute_server_tool("search", Json{{"q", "x"}}));
    server.on("POST", "/config/sync", Reply::json(200, "{}"));
    ASSERT_TRUE(client.sync_config());

    std::vector<std::string> bodies;
    for (const auto& r : server.requests()) {
        if (r.method == "POST") bodies.push_back(r.body);
    }
    // Bodies are compact with sorted keys. send_tool_result writes an absent message and an empty
    // Json params as null, create_goal leaves out "steps" when the list is empty, and sync_config
    // posts {}.
    const std::vector<std::string> expected = {
        R"({"allow_always":false,"approved":true,"call_id":"c1","chat_id":"h1","message":null,"params":{"p":1},"tool_name":"read_file"})",
        R"({"allow_always":true,"approved":false,"call_id":"c1","chat_id":"h1","message":"no thanks","params":null,"tool_name":"t"})",
        R"({"description":"D","title":"T"})",
        R"({"description":"D","steps":[{"s":1}],"title":"T"})",
        R"({"params":{"q":"x"},"tool":"search"})",
        R"({})",
    };
    EXPECT_EQ(bodies, expected);
}

// A 200 whose body is not JSON still counts as success here, unlike get_json. A failure status
// reads like any other HTTP error, with the body after "HTTP 422: ".
TEST(ApiClient, SetConfigIgnoresTheBodyOfASuccess) {
    FakeHttpServer server;
    ApiClient client = client_for(server);
    server.on("PATCH", "/config", Reply::text(200, "fine, not json"));
    ASSERT_TRUE(client.set_config("provider", "openai"));
    EXPECT_EQ(server.requests().back().body, R"({"key":"provider","value":"openai"})");
    EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");

    server.on("PATCH", "/config", Reply::text(422, "unknown key"));
    auto refused = client.set_config("nope", "1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "HTTP 422: unknown key");
}

// Unlike the lenient lists, list_agents fails with an is_json error on a duplicate key, a negative
// max_snippets, a 204's null body or an empty 200. An integer min_score is read as 1.0. An error
// status stays an HTTP error, so status() returns 401.
TEST(ApiClient, AgentListDecodesStrictly) {
    FakeHttpServer server;
    ApiClient client = client_for(server);
    server.on("GET", "/agents", Reply::json(200, R"({"agents": [{"id": "a1", "min_score": 1}]})"));
    auto list = client.list_agents();
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->agents.at(0).min_score, 1.0);

    struct Case {
        Reply reply;
        const char* must_mention;
    };
    const Case cases[] = {
        {Reply::json(200, R"({"agents": [{"id": "a", "id": "b"}]})"), "duplicate field `id`"},
        {Reply::json(200, R"({"agents": [{"max_snippets": -1}]})"), "max_snippets"},
        {Reply::text(204, ""), "null"},
        {Reply::json(200, ""), "json: "},
    };
    for (const Case& c : cases) {
        server.on("GET", "/agents", c.reply);
        auto bad = client.list_agents();
        ASSERT_FALSE(bad);
        EXPECT_TRUE(bad.error().is_json()) << bad.error();
        EXPECT_NE(bad.error().to_string().find(c.must_mention), std::string::npos) << bad.error();
    }
    server.on("GET", "/agents", Reply::text(401, "expired"));
    EXPECT_EQ(client.list_agents().error().status(), 401);
}

}  // namespace
