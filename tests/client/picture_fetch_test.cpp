// Picture downloads against a scripted server: what is sent (nothing of the
// user's), redirects followed by hand within their number and held to the
// address rule, the body cap, the time limit and the stop, each failure as
// its one-line reason.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "client/picture_fetch.hpp"
#include "fake_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using ordyn_gui::client::fetch_picture;
using ordyn_gui::client::PictureFetchLimits;
using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;

Reply picture(std::string body, const char* type = "image/png") {
    Reply r = Reply::text(200, std::move(body));
    r.content_type = type;
    return r;
}

TEST(PictureFetch, EachOutcomeAndItsReason) {
    FakeHttpServer server;
    const std::string base = server.base_url();
    server.on("GET", "/ok.png", picture("PNGBYTES"));
    server.on("GET", "/page", picture("<html>", "Text/HTML; charset=utf-8"));
    server.on("GET", "/missing.png", Reply::json(404, "{}"));
    server.on("GET", "/big.png", picture(std::string(2048, 'x')));
    server.on("GET", "/hop1", Reply::redirect(base + "/ok.png"));
    server.on("GET", "/hop2", Reply::redirect("/hop1"));  // relative
    for (int i = 1; i <= 6; ++i) {
        server.on("GET", "/loop" + std::to_string(i),
                  Reply::redirect(base + "/loop" + std::to_string(i + 1)));
    }
    server.on("GET", "/loop7", picture("PNGBYTES"));
    server.on("GET", "/to-file", Reply::redirect("file:///etc/passwd"));
    server.on("GET", "/to-ftp", Reply::redirect("ftp://127.0.0.1/x.png"));
    server.on("GET", "/to-user", Reply::redirect("http://me:pw@127.0.0.1/x.png"));

    PictureFetchLimits limits;
    limits.max_body = 1024;
    struct Case {
        std::string path;
        std::string reason;  // empty: it loads
        std::string type = "image/png";
    };
    const Case cases[] = {
        {"/ok.png", ""},
        {"/page", "", "text/html"},  // the type is the decoder's business
        {"/hop2", ""},
        {"/missing.png", "server answered 404"},
        {"/big.png", "larger than 1024 bytes"},
        {"/loop2", ""},  // five redirects
        {"/loop1", "too many redirects"},
        {"/to-file", "redirected to an address that is not allowed"},
        {"/to-ftp", "redirected to an address that is not allowed"},
        {"/to-user", "redirected to an address that is not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto got = fetch_picture(base + c.path, limits);
        if (c.reason.empty()) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(got->content_type, c.type);
            EXPECT_EQ(got->body, c.type == "image/png" ? "PNGBYTES" : "<html>");
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.reason);
        }
    }
    // The followed hop of a refused redirect is never asked for.
    for (const auto& r : server.requests())
        EXPECT_NE(r.path, "/x.png");
}

TEST(PictureFetch, CarriesNothingOfTheUsersAndRefusesCredentialsUpFront) {
    FakeHttpServer server;
    Reply hop = Reply::redirect(server.base_url_as("localhost") + "/p.png");
    hop.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
    server.on("GET", "/start", hop);
    server.on("GET", "/p.png", picture("PNGBYTES"));
    ASSERT_TRUE(fetch_picture(server.base_url() + "/start", {}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_FALSE(r.has_header("Cookie")) << r.path;
        EXPECT_FALSE(r.has_header("Authorization")) << r.path;
        EXPECT_FALSE(r.has_header("Referer")) << r.path;
    }

    const std::string with_user = "http://me:pw@127.0.0.1:" + std::to_string(server.port()) + "/p";
    EXPECT_EQ(fetch_picture(with_user, {}).error(), "address not allowed");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(PictureFetch, ABodyPastTheCapEndsTheDownloadWhateverItsLengthSays) {
    FakeHttpServer server;
    // Streamed: no length declared, the cap is met while it arrives.
    auto stream = server.sse("GET", "/endless.png", 200, {{"Content-Type", "image/png"}});
    PictureFetchLimits limits;
    limits.max_body = 4096;
    auto result = std::async(std::launch::async, [&] {
        return fetch_picture(server.base_url() + "/endless.png", limits);
    });
    ASSERT_TRUE(stream->wait_connected(10s));
    for (int i = 0; i < 8; ++i)
        stream->push(std::string(1024, 'x'));
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get().error(), "larger than 4096 bytes");
    stream->close();
}

TEST(PictureFetch, TimeLimitAndStopEndAHeldAnswer) {
    FakeHttpServer server;
    auto held = server.sse("GET", "/held.png", 200, {{"Content-Type", "image/png"}});
    auto held_again = server.sse("GET", "/held.png", 200, {{"Content-Type", "image/png"}});
    PictureFetchLimits limits;
    limits.time_limit = 200ms;
    EXPECT_EQ(fetch_picture(server.base_url() + "/held.png", limits).error(), "took too long");

    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        return fetch_picture(server.base_url() + "/held.png", {}, stop.get_token());
    });
    ASSERT_TRUE(held_again->wait_connected(10s));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get().error(), "stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    held->close();
    held_again->close();
}

// A reply names a picture of a site the user remembered (so it loads with no
// click), and that site redirects to another service on the user's machine,
// written in any of the forms resolvers accept. The check is on the address
// connected to, so a name that resolves there is caught as well.
TEST(PictureFetch, ARedirectToTheUsersOwnMachineIsRefusedUnlessAClickedPictureLivesThere) {
    FakeHttpServer site;
    FakeHttpServer inside;  // another service on the same machine
    inside.on("GET", "/ok.png", picture("PNGBYTES"));
    const std::string port = std::to_string(inside.port());
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"loopback", "http://127.0.0.1:" + port + "/ok.png"},
        {"decimal", "http://2130706433:" + port + "/ok.png"},
        {"hexadecimal", "http://0x7f.1:" + port + "/ok.png"},
        {"octal", "http://017700000001:" + port + "/ok.png"},
        {"short", "http://127.1:" + port + "/ok.png"},
        {"mapped", "http://[::ffff:127.0.0.1]:" + port + "/ok.png"},
        {"ipv6 loopback", "http://[::1]:" + port + "/ok.png"},
        {"unspecified", "http://0.0.0.0:" + port + "/ok.png"},
        {"a name resolving to loopback", "http://localhost:" + port + "/ok.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.on("GET", "/pic.png", Reply::redirect(c.target));
        const auto got = fetch_picture(site.base_url() + "/pic.png", {});
        ASSERT_FALSE(got) << c.target;
        EXPECT_EQ(got.error(), "redirected to a local or private address");
    }
    EXPECT_TRUE(inside.requests().empty());

    // Clicked by the user on a picture that is itself on this machine: its
    // redirects may stay here. Back to the site's own address and port they
    // may always go.
    site.on("GET", "/pic.png", Reply::redirect("http://127.0.0.1:" + port + "/ok.png"));
    const auto clicked = fetch_picture(site.base_url() + "/pic.png", {}, {}, true);
    ASSERT_TRUE(clicked) << clicked.error();
    EXPECT_EQ(clicked->body, "PNGBYTES");
    site.on("GET", "/same.png", picture("SAMEBYTES"));
    site.on("GET", "/pic.png", Reply::redirect(site.base_url() + "/same.png"));
    const auto same = fetch_picture(site.base_url() + "/pic.png", {});
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(same->body, "SAMEBYTES");
}

// The other classes of the user's networks, and the metadata address of a
// cloud machine. Past the site's own connection the test hands out local
// sockets an IP address cannot be reached through, so nothing leaves this
// machine even when the check lets a connection through: it would fail as
// "could not connect".
TEST(PictureFetch, ARedirectToAnyLocalNetworkOrTheMetadataAddressIsRefusedBeforeConnecting) {
    FakeHttpServer site;
    int opened = 0;
    bool site_open = false;
    PictureFetchLimits limits;
    limits.open_socket = [&](int family, int type, int protocol) {
        ++opened;
        if (!std::exchange(site_open, true)) return ::socket(family, type, protocol);
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
        ::close(pair[1]);
        return pair[0];
    };
    struct Case {
        const char* name;
        std::string target;
        std::string reason;
    };
    const std::string local = "redirected to a local or private address";
    const Case cases[] = {
        {"private 10/8", "http://10.0.0.1/ok.png", local},
        {"private 172.16/12", "http://172.16.5.4/ok.png", local},
        {"private 192.168/16", "http://192.168.1.1/ok.png", local},
        {"private, one number", "http://3232235777/ok.png", local},
        {"link-local", "http://169.254.10.20/ok.png", local},
        {"link-local IPv6", "http://[fe80::1]/ok.png", local},
        {"unique-local", "http://[fd00::1]/ok.png", local},
        {"mapped private", "http://[::ffff:10.0.0.1]/ok.png", local},
        {"metadata", "http://169.254.169.254/latest/meta-data/",
         "redirected to an address that is not allowed"},
        {"metadata, one number", "http://2852039166/latest/meta-data/",
         "redirected to an address that is not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.on("GET", "/pic.png", Reply::redirect(c.target));
        site_open = false;
        // From a remembered site, loaded without a click.
        const auto got = fetch_picture(site.base_url() + "/pic.png", limits);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.reason);
    }
    // Only the site itself was connected to, once a case.
    EXPECT_EQ(opened, static_cast<int>(std::size(cases)));
    // Clicked as the picture's own address, the metadata address is not
    // asked either.
    site_open = true;
    EXPECT_EQ(fetch_picture("http://169.254.169.254/latest/meta-data/", limits, {}, true).error(),
              "address not allowed");
    EXPECT_EQ(opened, static_cast<int>(std::size(cases)));
}

TEST(PictureFetch, NobodyListeningCouldNotConnect) {
    int port = 0;
    {
        FakeHttpServer gone;
        port = gone.port();
    }
    EXPECT_EQ(fetch_picture("http://127.0.0.1:" + std::to_string(port) + "/p.png", {}).error(),
              "could not connect");
}

}  // namespace
