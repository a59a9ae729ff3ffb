#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "fixtures.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/url.hpp"
#include "ordyn_velk/version_check.hpp"

using namespace ordyn_velk;
using ordyn_testing::ScopedEnv;

TEST(Url, ClientHomeDir) {
    {
        ScopedEnv h("ORDYN_CLIENT_HOME", std::string("relative/home"));
        EXPECT_EQ(url::client_home_dir(), std::filesystem::path("relative/home"));
    }
    {
        ScopedEnv h("ORDYN_CLIENT_HOME", std::string(""));
        ScopedEnv home("HOME", std::string("/home/someone"));
        EXPECT_EQ(url::client_home_dir(), std::filesystem::path("/home/someone/.ordyn_client"));
    }
    {
        ScopedEnv h("ORDYN_CLIENT_HOME", std::string("  "));  // blanks count as a value
        EXPECT_EQ(url::client_home_dir(), std::filesystem::path("  "));
    }
}

TEST(Url, NormalizeBaseUrl) {
    EXPECT_EQ(url::normalize_base_url("  http://h:3100//  ", "http://d"), "http://h:3100");
    EXPECT_EQ(url::normalize_base_url("   ", "http://localhost:3100/"), "http://localhost:3100");
    EXPECT_EQ(url::normalize_base_url(std::nullopt, "http://localhost:8080"),
              "http://localhost:8080");
    EXPECT_EQ(url::normalize_base_url("///", "http://d"), "");
}

TEST(Url, NormalizeAuth0Domain) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"tenant.auth0.com", "https://tenant.auth0.com"},
        {" https://tenant.auth0.com/ ", "https://tenant.auth0.com"},
        {"http://tenant.auth0.com", "https://tenant.auth0.com"},
        {"http://localhost:9000/", "http://localhost:9000"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"HTTP://tenant", "https://HTTP://tenant"},
        {"ftp://tenant", "https://ftp://tenant"},
        {"", "https://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url::normalize_auth0_domain(c.in), c.out) << c.in;
}

TEST(Url, OpenUrlHandsOnlyWebAddressesToTheOpenerAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    platform::set_launcher_for_tests([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    // The answer of a refusal, or of a launch, is there at once.
    auto answer = [](const char* link) {
        auto outcome = url::open_url(link).try_recv();
        EXPECT_TRUE(outcome) << link;
        return outcome.value_or(platform::OpenResult{});
    };
    EXPECT_FALSE(answer("https://example.com/a b?x=$(rm -rf ~)").has_value());
    EXPECT_TRUE(answer("https://example.com/path?q=$(whoami)&x=1").has_value());
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-n https://x",
                                "https://", "ftp://host", "https://x\nhttps://y"}) {
        const auto r = answer(refused);
        ASSERT_FALSE(r.has_value()) << refused;
        EXPECT_EQ(r.error(), "refusing to open a link that is not an http or https address");
    }
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(launched[0][1], "https://example.com/path?q=$(whoami)&x=1");
    platform::set_launcher_for_tests(nullptr);
}

// An opener that starts but fails (xdg-open exits 4 when no browser takes
// the address) is a failure, told once it has exited; one that works is not.
TEST(Url, AnOpenerThatFailsIsToldByItsExitStatus) {
    platform::set_launcher_for_tests(nullptr);
    ordyn_testing::TempDir bin;
    struct Case {
        const char* script;
        std::optional<std::string> error;  // for xdg-open; macOS names `open`
    };
    const Case cases[] = {
        {"#!/bin/sh\nexit 4\n", " exited with status 4"},
        {"#!/bin/sh\nkill -TERM $$\n", " was ended by signal 15"},
        {"#!/bin/sh\nexit 0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        for (const char* name : {"xdg-open", "open"}) {
            const auto path = bin.write(name, c.script);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        ScopedEnv path("PATH", bin.path().string());
        auto opening = url::open_url("https://example.com/");
        std::optional<platform::OpenResult> outcome;
        // The opener's exit, not a clock, ends this wait.
        ASSERT_EQ(opening.recv_for(outcome, std::chrono::seconds(30)), RecvStatus::Value);
        ASSERT_TRUE(outcome);
        if (c.error) {
            ASSERT_FALSE(outcome->has_value());
            EXPECT_TRUE(outcome->error().ends_with(*c.error)) << outcome->error();
        } else {
            EXPECT_TRUE(outcome->has_value());
        }
    }
}

// SIGTERM is turned into a request the event loop sees, and wakes it; a
// second one ends the process as the signal would.
TEST(Platform, SigtermBecomesARequestToClose) {
    std::promise<void> woken;
    platform::watch_termination([&woken] { woken.set_value(); });
    EXPECT_FALSE(platform::termination_requested());
    ::raise(SIGTERM);
    EXPECT_EQ(woken.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(platform::termination_requested());
    platform::watch_termination({});

    EXPECT_EXIT(
        {
            ::raise(SIGTERM);
            std::_Exit(3);  // not reached
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(Version, ParseAndCompare) {
    using version_check::parse_version;
    using V = version_check::VersionNumber;
    EXPECT_EQ(parse_version(""), V{0});
    EXPECT_EQ(parse_version("0.24.1"), (V{0, 24, 1}));
    EXPECT_EQ(parse_version("1..2"), (V{1, 0, 2}));
    EXPECT_EQ(parse_version("1.2."), (V{1, 2, 0}));
    EXPECT_EQ(parse_version("+3.-1.a.+"), (V{3, 0, 0, 0}));
    EXPECT_EQ(parse_version("1.99999999999999999999"), (V{1, 0}));
    EXPECT_EQ(parse_version("18446744073709551615"), V{18446744073709551615ull});
    EXPECT_EQ(parse_version("0.24.1-beta"), (V{0, 24, 0}));

    const auto cmp = [](const char* a, const char* b) {
        return version_check::compare_versions(parse_version(a), parse_version(b));
    };
    EXPECT_EQ(cmp("0.24.1.0", "0.24.1"), std::strong_ordering::equal);
    EXPECT_EQ(cmp("0.25.0", "0.24.9"), std::strong_ordering::greater);
    EXPECT_EQ(cmp("0.25", "0.24.99"), std::strong_ordering::greater);
    EXPECT_EQ(cmp("0.24.1rc", "0.24.1"), std::strong_ordering::less);
}
