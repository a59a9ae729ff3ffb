/*
 * Tests the session discovery call, the dashboard address lookup, the local health probe and the
 * parsing of discovered database records. Discovery and the probe run against local servers that
 * record requests, a server that accepts connections but never answers, and a loopback port with
 * nothing listening. Together these reach success, HTTP errors, bad bodies and transport failures.
 * Time-outs are set per case: long for servers expected to answer, short for the silent one.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "fake_http_server.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/discovery.hpp"
#include "ordyn_velk/local_probe.hpp"
#include "silent_server.hpp"

namespace {

using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;
using ordyn_velk::discovery::discover_session;
using ordyn_velk::local_probe::probe_url;

// True only when s begins with prefix, since rfind from position 0 cannot match anywhere else.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

TEST(Discovery, PostsTheAccessTokenInTheBodyOnly) {
    FakeHttpServer server;
    server.on("POST", "/api/auth/discover",
              Reply::json(200, R"({"velk_servers":[{"subdomain":"a"}],"databases":[]})"));
    // The base address gets zero, one and two trailing slashes, and each must still reach
    // /api/auth/discover, as the recorded paths below show.
    for (const std::string suffix : {"", "/", "//"}) {
        SCOPED_TRACE(suffix);
        auto reply = discover_session(server.base_url() + suffix, "at-1");
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ((*reply)["velk_servers"][0]["subdomain"], "a");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.path, "/api/auth/discover");
        EXPECT_EQ(r.body, R"({"access_token":"at-1"})");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_FALSE(r.has_header("Authorization"));
    }
}

TEST(Discovery, FailuresSayWhereTheyHappened) {
    FakeHttpServer server;
    ordyn_testing::SilentServer silent;
    struct Case {
        const char* name;
        std::string base;
        Reply reply;
        std::string prefix;  // the whole error when `exact`
        bool exact;
    };
    // HTTP errors are matched in full because they carry the body verbatim. Parse and transport
    // errors are matched only by prefix, and must have some detail after it.
    const Case cases[] = {
        {"refused", server.base_url(), Reply::text(401, "not signed in"),
         "discover HTTP 401: not signed in", true},
        {"account status", server.base_url(),
         Reply::json(403, R"({"error":"pending","user_role":"pending"})"),
         R"(discover HTTP 403: {"error":"pending","user_role":"pending"})", true},
        {"empty body", server.base_url(), Reply::json(200, ""), "discover JSON: ", false},
        {"not JSON", server.base_url(), Reply::text(200, "<html>"), "discover JSON: ", false},
        {"nobody listening", "http://127.0.0.1:9", Reply{}, "discover failed: ", false},
        {"no answer in time", silent.url(), Reply{}, "discover failed: ", false},
    };
    // Only the silent peer gets a short time-out: a loaded machine must not
    // turn a slow answer of the fake server into a time-out.
    ordyn_velk::discovery::Options options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is set on every row; rows aimed at the silent peer or the closed port leave
        // it unused.
        server.on("POST", "/api/auth/discover", c.reply);
        options.timeout = c.base == silent.url() ? std::chrono::milliseconds(200)
                                                 : std::chrono::milliseconds(30'000);
        auto reply = discover_session(c.base, "at", options);
        ASSERT_FALSE(reply);
        if (c.exact) {
            EXPECT_EQ(reply.error(), c.prefix);
        } else {
            EXPECT_TRUE(starts_with(reply.error(), c.prefix)) << reply.error();
            EXPECT_GT(reply.error().size(), c.prefix.size());
        }
    }
}

TEST(Discovery, AnyStatusBelow400IsAReply) {
    FakeHttpServer server;
    // 202 is not 200, yet any status under 400 still yields the parsed body.
    server.on("POST", "/api/auth/discover", Reply::json(202, R"({"velk_servers":[]})"));
    auto reply = discover_session(server.base_url(), "at");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE((*reply)["velk_servers"].is_array());
}

TEST(Discovery, DashboardAddressComesFromTheEnvironment) {
    {
        // Only spaces counts as unset; a set value keeps its trailing slash.
        ordyn_testing::ScopedEnv unset("APP_URL", "  ");
        EXPECT_EQ(ordyn_velk::discovery::app_url(), ordyn_velk::discovery::kDefaultAppUrl);
    }
    ordyn_testing::ScopedEnv set("APP_URL", "http://localhost:3000/");
    EXPECT_EQ(ordyn_velk::discovery::app_url(), "http://localhost:3000/");
}

TEST(Discovery, ProbeIsTrueOnlyForA2xxAnswer) {
    FakeHttpServer server;
    FakeHttpServer target;
    target.on("GET", "/health", Reply::text(200, "ok"));
    ordyn_testing::SilentServer silent;

    struct Case {
        const char* name;
        Reply reply;
        bool expected;
    };
    // A redirect is followed to the target's health route and counts by the target's answer. A 301
    // with nothing to follow gives false.
    const Case cases[] = {
        {"no content", Reply::text(204, ""), true},
        {"ok", Reply::json(200, "{}"), true},
        {"redirect to a live server", Reply::redirect(target.base_url() + "/health"), true},
        {"redirect going nowhere", Reply{301, "", "", {}}, false},
        {"not found", Reply::text(404, ""), false},
        {"server error", Reply::text(500, "boom"), false},
    };
    // A loaded machine must not turn the fake server's answer into a time-out.
    ordyn_velk::local_probe::Options patient;
    patient.timeout = std::chrono::seconds(30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/health", c.reply);
        // The base ends in two slashes, yet the last recorded path is plain /health, so the probe
        // does not double them.
        EXPECT_EQ(probe_url(server.base_url() + "//", "/health", patient), c.expected);
    }
    EXPECT_EQ(server.requests().back().path, "/health");

    ordyn_velk::local_probe::Options quick;
    quick.timeout = std::chrono::milliseconds(150);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe_url(silent.url(), "/health", quick));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // With default options and nothing listening, a refused connection also gives false.
    EXPECT_FALSE(probe_url("http://127.0.0.1:9", "/api/health"));
}

TEST(Discovery, RecordsReadEveryElementLeniently) {
    const auto value = nlohmann::json::parse(R"([
        {"subdomain": "a", "status": "running", "full_path": "https://a.example",
         "instance_type": "small", "zone": "eu", "env_type": "prod", "external_ip": "10.0.0.1",
         "domain": "a.example", "created_at": "2026-01-01", "extra": 1},
        {"subdomain": 7, "status": null, "full_path": "https://b.example"},
        42
    ])");
    // Each array element gives one record. A field of the wrong type or null is left empty,
    // unknown members are dropped, and a non-object element yields an empty record, so three
    // elements give three records.
    const auto records = ordyn_velk::discovery::parse_discovered_databases(value);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (ordyn_velk::api::DiscoveredDatabase{"a", "running", "https://a.example",
                                                               "small", "eu", "prod", "10.0.0.1",
                                                               "a.example", "2026-01-01"}));
    ordyn_velk::api::DiscoveredDatabase second;
    second.full_path = "https://b.example";
    EXPECT_EQ(records[1], second);
    EXPECT_EQ(records[2], ordyn_velk::api::DiscoveredDatabase{});

    // An object or null in place of an array gives no records.
    EXPECT_TRUE(
        ordyn_velk::discovery::parse_discovered_databases(nlohmann::json::object()).empty());
    EXPECT_TRUE(ordyn_velk::discovery::parse_discovered_databases(nullptr).empty());
}

}  // namespace
