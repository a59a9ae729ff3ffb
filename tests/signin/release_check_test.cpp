/*
 * Exercises the release check that fetches a version file from a fake HTTP server and compares it
 * with the running version, which the expected notices show as 0.24.1. The fixture gives every
 * test a fresh server, a client home under a temporary folder that starts out missing, and a clock
 * fixed at kNow. Throttling is driven by the stamp file's modification time against that clock,
 * and a successful fetch writes the stamp. Failed fetches are checked through a debug line
 * captured from the console logger. The tests also cover the callback-based task and how the
 * release URLs are built from a base that can come from the environment.
 */
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "fake_http_server.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/console.hpp"
#include "ordyn_velk/release_check.hpp"
#include "silent_server.hpp"

namespace {

namespace rc = ordyn_velk::release_check;
using ordyn_testing::FakeHttpServer;
using ordyn_testing::Reply;

constexpr std::int64_t kNow = 1'800'000'000;  // the injected wall clock, in Unix seconds
// The path the check requests under the base URL; the last test shows version_file_url appending
// exactly this to a mirror base.
const std::string kVersionPath = "/releases/ordyn-velk/gui/latest/version.txt";

class ReleaseCheck : public ::testing::Test {
  protected:
    ordyn_testing::TempDir dir;
    FakeHttpServer server;
    rc::CheckSettings settings;

    // Every test starts from this state, so a test that changes settings, such as the timeout or
    // the base URL, changes it for itself only.
    void SetUp() override {
        settings.release_base_url = server.base_url();
        settings.client_home = dir.path() / "home";
        settings.now = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
        };
    }

    // Dereferences client_home, so it must not be called once a test has reset that setting.
    std::filesystem::path stamp() const { return *settings.client_home / "last_version_check_gui"; }

    // The stamp's content is ignored here: only its time is set, through utimes, which takes
    // access and modification times as a pair. Because this helper returns void, the ASSERT inside
    // it only leaves the helper; the test itself carries on.
    void write_stamp(std::int64_t modified_at) {
        std::filesystem::create_directories(*settings.client_home);
        std::ofstream(stamp()) << "whatever";
        const timeval times[2] = {{static_cast<time_t>(modified_at), 0},
                                  {static_cast<time_t>(modified_at), 0}};
        ASSERT_EQ(::utimes(stamp().c_str(), times), 0);
    }

    // Counts every request the server has recorded, so callers compare differences rather than
    // totals.
    std::size_t fetches() const { return server.requests().size(); }
};

// The ages trace the window: 0 and 86399 seconds are throttled, 86400 fetches again, so the pause
// is [0, 86400) seconds. A stamp 60 seconds in the future does not count as fresh. Each case
// deletes the stamp first, because a fetching case writes a new one that would otherwise throttle
// the next case.
TEST_F(ReleaseCheck, StampThrottlesForExactlyOneDay) {
    server.on("GET", kVersionPath, Reply::text(200, "0.25.0"));
    struct Case {
        const char* name;
        std::optional<std::int64_t> age;  // nothing: no stamp
        bool fetches;
    };
    const Case cases[] = {
        {"no stamp", std::nullopt, true}, {"one second short of a day", 86'399, false},
        {"a day old", 86'400, true},      {"fresh", 0, false},
        {"from the future", -60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(stamp());
        if (c.age) write_stamp(kNow - *c.age);
        const auto before = fetches();
        const auto notice = rc::check_for_update(settings);
        EXPECT_EQ(fetches() - before, c.fetches ? 1u : 0u);
        // The server offers 0.25.0, which is newer than the running version, so every fetch should
        // yield a notice and no skipped fetch may.
        EXPECT_EQ(notice.has_value(), c.fetches);
    }
}

TEST_F(ReleaseCheck, ComparesTheFetchedVersionWithTheRunningOne) {
    struct Case {
        const char* body;
        std::optional<std::string> latest;  // the notice's version, nothing for no notice
    };
    const Case cases[] = {
        {"0.24.1\n", std::nullopt},     {"0.24.1.0", std::nullopt}, {"0.24.0", std::nullopt},
        {"  \n", std::nullopt},         {"v1.0.0", std::nullopt},  // "v1" reads as 0
        {"0.25.0-rc1\n", "0.25.0-rc1"}, {"\t1.0\r\n", "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Without this, the stamp written by the previous case would throttle this one and no
        // fetch would happen.
        std::filesystem::remove(stamp());
        server.on("GET", kVersionPath, Reply::text(200, c.body));
        const auto notice = rc::check_for_update(settings);
        if (c.latest) {
            ASSERT_TRUE(notice);
            EXPECT_EQ(*notice, (rc::ReleaseNotice{"0.24.1", *c.latest, true}));
        } else {
            EXPECT_FALSE(notice);
        }
        // Every successful fetch writes the stamp, notice or not.
        EXPECT_EQ(ordyn_testing::read_file(stamp()), std::to_string(kNow));
    }
}

// The reason for a failed check is only logged, at debug level, so the test swaps the logger's
// sinks for an eight-line ring buffer and lowers its level. The destructor restores both so later
// tests keep their normal output.
TEST_F(ReleaseCheck, FailedFetchLeavesNoNoticeAndNoStamp) {
    // Captures the console diagnostics (only them) for the test's length.
    struct Capture {
        std::shared_ptr<spdlog::logger> logger = ordyn_velk::console("ordyn_velk::version_check");
        std::vector<spdlog::sink_ptr> old_sinks = logger->sinks();
        spdlog::level::level_enum old_level = logger->level();
        std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink =
            std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
        Capture() {
            logger->sinks() = {sink};
            logger->set_level(spdlog::level::debug);
        }
        ~Capture() {
            logger->sinks() = old_sinks;
            logger->set_level(old_level);
        }
    } capture;
    auto& sink = capture.sink;

    ordyn_testing::SilentServer silent;
    struct Case {
        const char* name;
        std::string base;
        std::string reason;  // prefix of the debug line
    };
    const Case cases[] = {
        {"not found", server.base_url(), "version check skipped: HTTP 404 Not Found"},
        {"no answer within the time-out", silent.url(),
         "version check skipped: fetch " + silent.url()},
        {"refused", "http://127.0.0.1:9", "version check skipped: fetch http://127.0.0.1:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.release_base_url = c.base;
        // Short only for the silent peer, so load cannot turn a 404 into a time-out.
        settings.timeout = c.base == silent.url() ? std::chrono::milliseconds(300)
                                                  : std::chrono::milliseconds(5'000);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(rc::check_for_update(settings));
        // A refused or 404 case runs with a 5 s timeout, so finishing under 5 s shows it failed
        // fast rather than waiting out the timeout. The silent case must give up after its 300 ms
        // timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(std::filesystem::exists(stamp()));
        // Only the newest formatted line is examined, and it only has to contain the reason, so
        // any error detail that follows may vary.
        const auto lines = sink->last_formatted(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

// With no home there is nothing to throttle against, so both calls fetch. The temporary folder
// stays empty, which shows the "home" folder was never created either.
TEST_F(ReleaseCheck, WithoutClientHomeChecksEveryTimeAndWritesNothing) {
    server.on("GET", kVersionPath, Reply::text(200, "0.30.0"));
    settings.client_home.reset();
    EXPECT_TRUE(rc::check_for_update(settings));
    EXPECT_TRUE(rc::check_for_update(settings));
    EXPECT_EQ(fetches(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The notice is checked straight after run_version_check returns, so the receiver must already
// have been called by then. The second run shows the task honours the stamp just like
// check_for_update.
TEST_F(ReleaseCheck, TaskHandsTheNoticeToItsReceiver) {
    settings.now = nullptr;  // the stamp's own time is the real clock's
    server.on("GET", kVersionPath, Reply::text(200, "0.30.0"));
    std::optional<rc::ReleaseNotice> delivered;
    rc::run_version_check([&](rc::ReleaseNotice n) { delivered = std::move(n); }, settings);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->latest_version, "0.30.0");

    delivered.reset();
    rc::run_version_check([&](rc::ReleaseNotice n) { delivered = std::move(n); }, settings);
    EXPECT_FALSE(delivered);  // throttled by the stamp the first run wrote
}

// When the variable is unset, the compiled-in default is used. A set value loses every trailing
// slash, and both the version-file URL and the download URL are built on the trimmed base.
TEST_F(ReleaseCheck, ReleaseLocationIsASetting) {
    {
        ordyn_testing::ScopedEnv unset("ORDYN_RELEASE_BASE_URL", std::nullopt);
        EXPECT_EQ(rc::release_base_url(), rc::kDefaultReleaseBaseUrl);
    }
    ordyn_testing::ScopedEnv set("ORDYN_RELEASE_BASE_URL", "https://mirror.example/rel//");
    EXPECT_EQ(rc::release_base_url(), "https://mirror.example/rel");
    EXPECT_EQ(rc::version_file_url(rc::release_base_url()),
              "https://mirror.example/rel/releases/ordyn-velk/gui/latest/version.txt");
    EXPECT_TRUE(rc::download_url(rc::release_base_url())
                    .starts_with("https://mirror.example/rel/releases/ordyn-velk/gui/latest/"
                                 "ordyn-velk-gui-"));
}

}  // namespace
