/*
 * Checks the device authorization flow against an identity provider whose replies each test queues
 * in order. It covers requesting a device code, polling for the token, refreshing it, and reading
 * settings from the environment. The fixture replaces the clock and the sleep in Options: each
 * wait is recorded and moves the clock forward by its own length. Tests can therefore read the
 * poll's schedule from sleeps and reach deadlines at once. Error tests compare whole messages, so
 * the text of each failure is part of what is checked. Silent and unreachable servers cover
 * transport failures, which must name the request that failed.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_identity_provider.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/device_flow.hpp"
#include "silent_server.hpp"

namespace {

namespace df = ordyn_velk::device_flow;
using ordyn_testing::FakeIdentityProvider;
using ordyn_testing::Reply;
using std::chrono::seconds;

// The poll against a fake provider, with a clock that only moves when the
// poll sleeps: no test waits for real.
class DeviceFlow : public ::testing::Test {
  protected:
    FakeIdentityProvider idp;
    // Starts at the clock's epoch and moves only through the sleep replacement.
    std::chrono::steady_clock::time_point now{};
    // Length of each wait in seconds, in order; tests compare it with the expected schedule.
    std::vector<long> sleeps;
    df::Options options;

    void SetUp() override {
        options.now = [this] { return now; };
        // The replacement ignores the stop token and returns true, so these tests never see a
        // cancelled wait; PollStopsWhenAskedTo uses the built-in wait instead.
        options.sleep = [this](seconds d, std::stop_token) {
            sleeps.push_back(static_cast<long>(d.count()));
            now += d;
            return true;
        };
    }

    // Polls with a fixed client and device code. expires_in defaults to 900 s, so only the
    // interval matters unless a test passes a deadline.
    ordyn_velk::Expected<df::TokenResponse, std::string> poll(std::uint64_t interval,
                                                              std::uint64_t expires_in = 900) {
        return df::poll_device_token(idp.domain(), "client-1", "dev-code-1", interval, expires_in,
                                     options);
    }
};

TEST_F(DeviceFlow, DeviceCodeRequestSendsTheFormAndReadsTheReply) {
    auto reply = df::request_device_code(idp.domain(), "my client", options);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->device_code, "dev-code-1");
    EXPECT_EQ(reply->user_code, "ABCD-EFGH");
    EXPECT_EQ(reply->verification_uri, "https://idp.example/activate");
    EXPECT_EQ(reply->browser_url(), "https://idp.example/activate?user_code=ABCD-EFGH");
    EXPECT_EQ(reply->expires_in, 900u);
    EXPECT_EQ(reply->interval, 5u);

    const auto requests = idp.device_code_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The client id holds a space, and the form body carries it as a plus sign, so the form is
    // URL-encoded.
    EXPECT_EQ(requests[0].body, "client_id=my+client&scope=openid+profile+email+offline_access");
}

TEST_F(DeviceFlow, DeviceCodeReplyRules) {
    struct Case {
        const char* name;
        Reply reply;
        // Either an error text, or the expected browser page and interval.
        std::string error;
        std::string browser_url;
        std::uint64_t interval = 0;
    };
    // Rows with an error check the whole message. The other rows check that a missing interval
    // falls back to 5 and that verification_uri_complete, when present, is the page to open.
    // Unknown members such as extra are accepted, while a repeated member is rejected.
    const Case cases[] = {
        {"interval and complete page are optional",
         Reply::json(200, R"({"device_code":"d","user_code":"u","verification_uri":"https://v",)"
                          R"("expires_in":60})"),
         "", "https://v", 5},
        {"interval given",
         Reply::json(200, R"({"device_code":"d","user_code":"u","verification_uri":"https://v",)"
                          R"("verification_uri_complete":"https://v?c=u","expires_in":60,)"
                          R"("interval":8,"extra":[1]})"),
         "", "https://v?c=u", 8},
        {"missing expires_in",
         Reply::json(200, R"({"device_code":"d","user_code":"u","verification_uri":"https://v"})"),
         "failed to parse device code response: missing field `expires_in`"},
        {"repeated member",
         Reply::json(200, R"({"device_code":"d","device_code":"e","user_code":"u",)"
                          R"("verification_uri":"https://v","expires_in":60})"),
         "failed to parse device code response: duplicate field `device_code`"},
        {"not an object", Reply::json(200, "[]"),
         "failed to parse device code response: invalid type: sequence, expected struct "
         "DeviceCodeResponse"},
        {"refused", Reply::json(400, R"({"error":"invalid_client"})"),
         R"(device code request failed (400 Bad Request): {"error":"invalid_client"})"},
        {"status without a phrase", Reply::text(599, "odd"),
         "device code request failed (599 <unknown status code>): odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idp.device_code(c.reply);
        auto reply = df::request_device_code(idp.domain(), "client-1", options);
        if (!c.error.empty()) {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.error);
            continue;
        }
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->browser_url(), c.browser_url);
        EXPECT_EQ(reply->interval, c.interval);
    }
}

// Trace with interval 5: wait 5, then pending. Wait 5, then slow_down raises the step to 10. Wait
// 10, then slow_down raises it to 15. Wait 15, then the token. That gives four waits and four
// requests, each request after its wait.
TEST_F(DeviceFlow, PollWaitsOneStepBeforeEveryRequestAndSlowsDown) {
    idp.pending();
    idp.slow_down();
    idp.slow_down();
    idp.token("at-1", "rt-1");

    auto token = poll(5);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->access_token, "at-1");
    EXPECT_EQ(token->refresh_token, "rt-1");
    EXPECT_EQ(sleeps, (std::vector<long>{5, 5, 10, 15}));

    const auto requests = idp.token_requests();
    ASSERT_EQ(requests.size(), 4u);
    // The grant type is a URN, percent-encoded in the form body.
    EXPECT_EQ(requests[0].body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
              "&client_id=client-1&device_code=dev-code-1");
}

TEST_F(DeviceFlow, PollStepIsAtLeastFiveSeconds) {
    struct Case {
        std::uint64_t interval;
        long step;
    };
    // Each row queues one pending reply and one token, so two waits of one step are expected.
    // Intervals below 5 are raised to 5; larger ones are kept.
    for (const Case c : {Case{0, 5}, Case{1, 5}, Case{5, 5}, Case{8, 8}}) {
        SCOPED_TRACE(c.interval);
        sleeps.clear();
        idp.pending();
        idp.token("at");
        ASSERT_TRUE(poll(c.interval));
        EXPECT_EQ(sleeps, (std::vector<long>{c.step, c.step}));
    }
}

TEST_F(DeviceFlow, PollEndsOnTheProvidersVerdict) {
    struct Case {
        const char* name;
        Reply reply;
        std::string error;
    };
    // Only expired_token and access_denied get fixed messages. Other errors show the code and the
    // description joined by a dash, and the description may be empty. A body that is not JSON
    // shows unknown and the raw text.
    const Case cases[] = {
        {"expired", Reply::json(400, R"({"error":"expired_token"})"),
         "device code expired - please try again"},
        {"denied", Reply::json(403, R"({"error":"access_denied","error_description":"no"})"),
         "access denied - user rejected the authorization"},
        {"unknown without description", Reply::json(401, R"({"error":"invalid_client"})"),
         "token exchange failed: invalid_client - "},
        {"unknown with description",
         Reply::json(400, R"({"error":"invalid_grant","error_description":"code reused"})"),
         "token exchange failed: invalid_grant - code reused"},
        {"error page", Reply::text(502, "<html>bad gateway</html>"),
         "token exchange failed: unknown - <html>bad gateway</html>"},
        {"token without token_type", Reply::json(200, R"({"access_token":"at"})"),
         "failed to parse token response: missing field `token_type`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pending reply comes first, so each verdict arrives on the second request, after the
        // poll has looped once.
        idp.pending();
        idp.queue(c.reply);
        auto token = poll(5);
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error(), c.error);
    }
}

TEST_F(DeviceFlow, PollGivesUpWhenTheCodeExpires) {
    // expires_in 0: the deadline has passed before the first wait.
    auto token = poll(5, 0);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "device code expired - please try again");
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(idp.token_requests().empty());

    // Pending until the deadline: requests at 5, 10 and 15 s, then expiry.
    idp.pending();
    // The deadline is checked before each wait. At 10 s it is still ahead, so the poll waits to 15
    // s and sends a third request; only the next check reports expiry.
    token = poll(5, 12);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "device code expired - please try again");
    EXPECT_EQ(idp.token_requests().size(), 3u);
}

TEST_F(DeviceFlow, PollStopsWhenAskedTo) {
    std::stop_source source;
    source.request_stop();
    df::Options real_wait;  // the built-in wait, which returns at once once stopped
    real_wait.stop = source.get_token();
    auto token = df::poll_device_token(idp.domain(), "c", "d", 5, 900, real_wait);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "sign-in cancelled");
    EXPECT_TRUE(idp.token_requests().empty());
}

TEST_F(DeviceFlow, RefreshGrant) {
    idp.token("at-2", "rt-2");
    // The refresh token holds a slash and a space, which the form body carries as %2F and a plus
    // sign.
    auto token = df::refresh_access_token(idp.domain(), "client-1", "rt/1 x", options);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->access_token, "at-2");
    EXPECT_EQ(token->refresh_token, "rt-2");
    ASSERT_EQ(idp.token_requests().size(), 1u);
    EXPECT_EQ(idp.token_requests()[0].body,
              "grant_type=refresh_token&client_id=client-1&refresh_token=rt%2F1+x");

    struct Case {
        const char* name;
        Reply reply;
        std::string error;
    };
    // A refused refresh passes the provider's body through verbatim, after the status code and
    // phrase.
    const std::string dead = R"({"error":"invalid_grant","error_description":"Unknown token"})";
    const Case cases[] = {
        {"dead refresh token", Reply::json(400, dead), "refresh failed (400 Bad Request): " + dead},
        {"unreadable success", Reply::json(200, R"({"token_type":"Bearer"})"),
         "failed to parse refresh response: missing field `access_token`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idp.queue(c.reply);
        auto failed = df::refresh_access_token(idp.domain(), "client-1", "rt", options);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), c.error);
    }
}

TEST_F(DeviceFlow, SilentProviderFailsWithinTheStallLimit) {
    ordyn_testing::SilentServer silent;
    // Each call must fail once no data has arrived for 150 ms, well inside the 5 s bound checked
    // below.
    options.stall_limit = std::chrono::milliseconds(150);
    const std::string stalled = "no data received for 150 ms";

    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string error;
    };
    const Case cases[] = {
        {"device code", [&] { return df::request_device_code(silent.url(), "c", options).error(); },
         "device code request failed: " + stalled},
        {"poll",
         [&] { return df::poll_device_token(silent.url(), "c", "d", 5, 900, options).error(); },
         "token poll request failed: " + stalled},
        {"refresh",
         [&] { return df::refresh_access_token(silent.url(), "c", "r", options).error(); },
         "refresh request failed: " + stalled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.run(), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
    // Three accepted connections show each request reached the peer, so each failure is the stall
    // and not a refused connection.
    EXPECT_EQ(silent.accepted(), 3);
}

TEST_F(DeviceFlow, TransportFailuresNameTheRequest) {
    // Nothing listens on the discard port of loopback.
    const std::string nowhere = "http://127.0.0.1:9";
    // rfind from position 0 can only match at the start, so each check is a prefix test on the
    // transport error.
    EXPECT_EQ(df::request_device_code(nowhere, "c", options)
                  .error()
                  .rfind("device code request failed: ", 0),
              0u);
    EXPECT_EQ(df::poll_device_token(nowhere, "c", "d", 5, 900, options)
                  .error()
                  .rfind("token poll request failed: ", 0),
              0u);
    EXPECT_EQ(df::refresh_access_token(nowhere, "c", "r", options)
                  .error()
                  .rfind("refresh request failed: ", 0),
              0u);
}

TEST_F(DeviceFlow, SettingsComeFromTheEnvironment) {
    {
        ordyn_testing::ScopedEnv domain("AUTH0_DOMAIN", std::nullopt);
        // A value of only spaces counts as unset, so the default client id applies, just as the
        // unset domain gets its default.
        ordyn_testing::ScopedEnv client("AUTH0_CLIENT_ID", "   ");
        const auto s = df::identity_provider_settings();
        EXPECT_EQ(s.domain, df::kDefaultAuth0Domain);
        EXPECT_EQ(s.client_id, df::kDefaultAuth0ClientId);
        EXPECT_EQ(s.client_id.size(), 32u);
    }
    // A set domain is taken as written, trailing slash included.
    ordyn_testing::ScopedEnv domain("AUTH0_DOMAIN", "login.example.org/");
    ordyn_testing::ScopedEnv client("AUTH0_CLIENT_ID", "abc");
    const auto s = df::identity_provider_settings();
    EXPECT_EQ(s.domain, "login.example.org/");
    EXPECT_EQ(s.client_id, "abc");
}

}  // namespace
