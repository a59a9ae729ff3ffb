/*
 * Checks start-up decisions: decide_file_level picks the log-file level from a filter and a
 * LOG_LEVEL value, log_file_label describes where the log goes, and banner_text builds the start
 * line. Because prepare_process runs once per process, each of its cases runs in a forked child
 * with the environment set by ScopedEnv. The banner must land in the log file only at Debug or
 * Info.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/platform.hpp"

using namespace ordyn_gui::app;
using ordyn_testing::read_file;
using ordyn_testing::ScopedEnv;
using ordyn_testing::TempDir;
using ordyn_velk::logger::LogLevel;

// From the cases: the first filter piece without "=" is the one tried, so "net=warn,info" gives
// Info while "mymodule,info" and ",info" fall through. When the filter names a level it wins over
// LOG_LEVEL, and trace maps to Debug. Otherwise LOG_LEVEL is used, trimmed and without regard to
// case, so "  Warning " gives Warn and "verbose" gives Info. With neither usable, the level is
// Error.
TEST(Startup, FileLevelDirectives) {
    struct Case {
        std::optional<std::string> filter;
        std::optional<std::string> log_level;
        LogLevel expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, LogLevel::Error},
        {"debug", std::nullopt, LogLevel::Debug},
        {"trace", "error", LogLevel::Debug},
        {"net=warn,info", std::nullopt, LogLevel::Info},
        {"mymodule,info", std::nullopt, LogLevel::Error},
        {"mymodule,info", "warn", LogLevel::Warn},
        {",info", std::nullopt, LogLevel::Error},  // the empty first piece is the one tried
        {"a=b,c=d", "info", LogLevel::Info},
        {std::nullopt, "  Warning ", LogLevel::Warn},
        {std::nullopt, "verbose", LogLevel::Info},
        {std::nullopt, "   ", LogLevel::Error},
        {"WARN", std::nullopt, LogLevel::Warn},
    };
    for (const auto& c : cases) {
        const auto f = c.filter ? std::optional<std::string_view>(*c.filter) : std::nullopt;
        const auto l = c.log_level ? std::optional<std::string_view>(*c.log_level) : std::nullopt;
        EXPECT_EQ(decide_file_level(f, l), c.expected)
            << c.filter.value_or("<unset>") << " / " << c.log_level.value_or("<unset>");
    }
}

// With LOG_FILE unset, the label is velk.log under ORDYN_CLIENT_HOME. "off" and "none" read as
// disabled, and any other value is shown as given.
TEST(Startup, LogFileLabelAndBanner) {
    TempDir home;
    ScopedEnv h("ORDYN_CLIENT_HOME", home.path().string());
    EXPECT_EQ(log_file_label(std::nullopt), (home.path() / "velk.log").string());
    EXPECT_EQ(log_file_label("off"), "disabled (LOG_FILE=off)");
    EXPECT_EQ(log_file_label("none"), "disabled (LOG_FILE=none)");
    EXPECT_EQ(log_file_label("/x/y.log"), "/x/y.log");
    EXPECT_EQ(banner_text("/x/y.log", LogLevel::Info),
              std::string("ordyn-velk-gui v0.24.1 starting on ") +
                  std::string(ordyn_velk::platform::os_name()) + " (" +
                  std::string(ordyn_velk::platform::arch_name()) +
                  "); log file: /x/y.log; level: Info");
}

// Start-up runs once per process, so each case runs in a child process.
TEST(Startup, BannerReachesTheLogFileOnlyAtDebugOrInfo) {
    // Each child inherits the variables the parent set just before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        std::optional<std::string> filter;
        std::optional<std::string> log_level;
        bool written;
        const char* level_name;
    };
    const Case cases[] = {
        {"debug", std::nullopt, true, "Debug"},  {std::nullopt, "info", true, "Info"},
        {std::nullopt, "verbose", true, "Info"}, {std::nullopt, std::nullopt, false, "Error"},
        {std::nullopt, "warn", false, "Warn"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The "new" folder does not exist yet, so start-up must create it before writing the log.
        const auto log = dir / "new/velk.log";
        ScopedEnv file("LOG_FILE", log.string());
        ScopedEnv filter("SPDLOG_LEVEL", c.filter);
        ScopedEnv level("LOG_LEVEL", c.log_level);
        ScopedEnv color("NO_COLOR", std::string("1"));
        EXPECT_EXIT(
            {
                prepare_process();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
        if (c.written) {
            const std::string text = read_file(log);
            // The banner must be the first log line, with exactly 24 characters of prefix before
            // this text.
            EXPECT_EQ(text.find("] [INFO ] [gui] ordyn-velk-gui v0.24.1 starting on "), 24u)
                << text;
            EXPECT_NE(text.find("; log file: " + log.string() + "; level: " + c.level_name + "\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_FALSE(std::filesystem::exists(log)) << c.level_name;
        }
    }
}
