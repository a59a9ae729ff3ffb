// The tool configuration read from the environment, boolean flags, the
// per-record lock and the display texts of ToolError.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "fixtures.hpp"
#include "ordyn_velk/config.hpp"
#include "ordyn_velk/error.hpp"
#include "ordyn_velk/tools/dir.hpp"

namespace {

using ordyn_testing::ScopedEnv;
using ordyn_velk::config::env_flag;
using ordyn_velk::config::ToolsConfig;
using ordyn_velk::error::ToolError;

// Every variable the configuration reads, unset for one test.
struct CleanEnv {
    // Each member is declared only for its lifetime and is never read, so the letters a to i carry
    // no meaning. Together they clear every variable from_env reads before a test sets its own.
    ScopedEnv a{"DOCS_ENABLED", std::nullopt}, b{"DOCS_SOURCE_DIR", std::nullopt},
        c{"DOCS_CACHE_TTL", std::nullopt}, d{"VENDOR_APIS_ENABLED", std::nullopt},
        e{"LOCAL_VENDOR_TOOLS_ENABLED", std::nullopt}, f{"DISCORD_BOT_TOKEN", std::nullopt},
        g{"TELEGRAM_BOT_TOKEN", std::nullopt}, h{"SLACK_BOT_TOKEN", std::nullopt},
        i{"SANDBOX_ROOT", std::nullopt};
};

// The value is not trimmed, so a space on either side makes it false. "t" and "yess" show that no
// prefix or longer word counts. Only letter case is ignored.
TEST(ToolsConfig, EnvFlagAcceptsOnlyTheFiveWordsInAnyCase) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"1", true},    {"y", true},      {"on", true},        {"yes", true},    {"true", true},
        {"TRUE", true}, {"Yes", true},    {"ON", true},        {" true", false}, {"true ", false},
        {"0", false},   {"false", false}, {"no", false},       {"off", false},   {"t", false},
        {"", false},    {"yess", false},  {"\xC4\xB0", false},
    };
    // The text is streamed in quotes so a failure shows leading or trailing spaces.
    for (const auto& c : cases)
        EXPECT_EQ(env_flag(c.text), c.expected) << "'" << c.text << "'";
}

// Only vendor_apis_enabled defaults to true. Every other flag defaults to false, and every
// optional value stays absent.
TEST(ToolsConfig, DefaultsWithNothingSet) {
    CleanEnv clean;
    const auto c = ToolsConfig::from_env();
    EXPECT_TRUE(c.allowed_dirs.empty());
    EXPECT_TRUE(c.allowed_commands.empty());
    EXPECT_FALSE(c.docs_source_dir);
    EXPECT_FALSE(c.discord_bot_token);
    EXPECT_FALSE(c.telegram_bot_token);
    EXPECT_FALSE(c.slack_bot_token);
    EXPECT_FALSE(c.sandbox_root);
    // 65,536 bytes is 64 KiB.
    EXPECT_EQ(c.max_output_bytes, 65'536u);
    EXPECT_EQ(c.shell_timeout_secs, 30u);
    EXPECT_EQ(c.docs_cache_ttl, 600u);
    EXPECT_FALSE(c.client_mode);
    EXPECT_FALSE(c.docs_enabled);
    EXPECT_TRUE(c.vendor_apis_enabled);
    EXPECT_FALSE(c.local_vendor_tools_enabled);
    // A record carries a lock even when no variable is set.
    ASSERT_TRUE(c.fs_lock);
}

TEST(ToolsConfig, FlagsAndNumbersFromTheEnvironment) {
    using V = std::optional<std::string>;
    struct Case {
        // An unset optional leaves that variable unset rather than empty.
        V docs_enabled, docs_source, ttl, vendor, local_vendor;
        bool want_docs;
        std::uint64_t want_ttl;
        bool want_vendor, want_local_vendor;
    } cases[] = {
        {"Yes", {}, {}, {}, {}, true, 600, true, false},
        {"false", "/docs", {}, {}, {}, true, 600, true, false},
        {" 1", {}, {}, {}, {}, false, 600, true, false},
        {{}, "", {}, {}, {}, true, 600, true, false},
        {{}, {}, "+42", "", "on", false, 42, false, true},
        {{}, {}, "42s", "off", "no", false, 600, false, false},
        {{}, {}, "-1", "TRUE", {}, false, 600, true, false},
        {{}, {}, "+", {}, {}, false, 600, true, false},
        {{}, {}, "", {}, {}, false, 600, true, false},
        {{}, {}, "18446744073709551616", {}, {}, false, 600, true, false},
        {{}, {}, "18446744073709551615", {}, {}, false, 18446744073709551615ULL, true, false},
    };
    // A fresh CleanEnv per case clears whatever the surrounding environment holds before the
    // case's own variables are set over it.
    for (const auto& c : cases) {
        CleanEnv clean;
        ScopedEnv a("DOCS_ENABLED", c.docs_enabled), b("DOCS_SOURCE_DIR", c.docs_source),
            t("DOCS_CACHE_TTL", c.ttl), v("VENDOR_APIS_ENABLED", c.vendor),
            l("LOCAL_VENDOR_TOOLS_ENABLED", c.local_vendor);
        const auto cfg = ToolsConfig::from_env();
        SCOPED_TRACE(c.ttl.value_or("<unset ttl>") + " / " +
                     c.docs_enabled.value_or("<unset docs>"));
        // A DOCS_SOURCE_DIR that is set, even to "", turns docs on. This holds over
        // DOCS_ENABLED=false, while " 1" is no flag at all.
        EXPECT_EQ(cfg.docs_enabled, c.want_docs);
        // "+42" gives 42. "42s", "-1", "+", "" and 2^64 all fall back to 600, while 2^64-1 is
        // kept, so overflow is rejected rather than wrapped.
        EXPECT_EQ(cfg.docs_cache_ttl, c.want_ttl);
        // When set, the value goes through the flag rules, so "" and "off" both give false. The
        // default of true applies only when the variable is unset.
        EXPECT_EQ(cfg.vendor_apis_enabled, c.want_vendor);
        EXPECT_EQ(cfg.local_vendor_tools_enabled, c.want_local_vendor);
        // The source dir is the raw value, an empty string included.
        EXPECT_EQ(cfg.docs_source_dir, c.docs_source);
    }
}

// An empty value counts as set and yields an empty string. A value that is not UTF-8 is dropped as
// if unset.
TEST(ToolsConfig, EmptyValuesAreSetAndNonUtf8ValuesAreNot) {
    CleanEnv clean;
    ScopedEnv root("SANDBOX_ROOT", ""), token("SLACK_BOT_TOKEN", ""),
        bad("TELEGRAM_BOT_TOKEN", "\xff\xfe"), discord("DISCORD_BOT_TOKEN", "d-token");
    const auto c = ToolsConfig::from_env();
    ASSERT_TRUE(c.sandbox_root);
    EXPECT_TRUE(c.sandbox_root->empty());
    EXPECT_EQ(c.slack_bot_token, std::optional<std::string>(""));
    EXPECT_FALSE(c.telegram_bot_token);
    EXPECT_EQ(c.discord_bot_token, std::optional<std::string>("d-token"));
}

TEST(ToolsConfig, SandboxRootThatIsNotUtf8IsUnusableNotUnset) {
    CleanEnv clean;
    // With nothing set the flag is false, so it marks a rejected root, not a missing one.
    EXPECT_FALSE(ToolsConfig::from_env().sandbox_root_unusable);
    ScopedEnv root("SANDBOX_ROOT", "/data/caf\xe9");
    const auto c = ToolsConfig::from_env();
    EXPECT_FALSE(c.sandbox_root);
    EXPECT_TRUE(c.sandbox_root_unusable);
}

// Start-up takes the tokens once per process, so this runs in a child.
TEST(ToolsConfig, BotTokensTakenFromTheEnvironmentStayWithTheTools) {
    // Fast style forks at EXPECT_EXIT. Whatever take_bot_tokens_from_environment removes is
    // therefore removed only in the child, and the parent's environment stays as set above.
    GTEST_FLAG_SET(death_test_style, "fast");
    CleanEnv clean;
    ScopedEnv discord("DISCORD_BOT_TOKEN", "d-token"), slack("SLACK_BOT_TOKEN", "\xff"),
        root("SANDBOX_ROOT", "/r");
    // The child exits 0 only if all of these hold: the Discord and Slack variables are gone from
    // the environment, from_env still returns the Discord token, and the Slack value that is not
    // UTF-8 was not kept. SANDBOX_ROOT must also survive. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            ordyn_velk::config::take_bot_tokens_from_environment();
            const auto c = ToolsConfig::from_env();
            const bool gone = !std::getenv("DISCORD_BOT_TOKEN") && !std::getenv("SLACK_BOT_TOKEN");
            const bool kept = c.discord_bot_token == std::optional<std::string>("d-token") &&
                              !c.telegram_bot_token && !c.slack_bot_token;
            const bool others_stay = std::getenv("SANDBOX_ROOT") != nullptr;
            std::exit(gone && kept && others_stay ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ToolsConfig, EveryRecordHasItsOwnLockAndCopiesShareIt) {
    const auto first = ToolsConfig::from_env();
    const auto second = ToolsConfig::from_env();
    const ToolsConfig copy = first;
    // Two from_env calls give two distinct locks, while a copy of a record keeps the same lock
    // pointer.
    EXPECT_NE(first.fs_lock, second.fs_lock);
    EXPECT_EQ(first.fs_lock, copy.fs_lock);

    // Holding one record's lock never delays a tool that holds the other.
    ordyn_testing::TempDir dir;
    std::lock_guard held(*first.fs_lock);
    auto done = std::async(std::launch::async, [&] {
        return ordyn_velk::tools::dir_list(nlohmann::json{{"path", dir.path().string()}}, second)
            .has_value();
    });
    // If dir_list waited on the first record's lock, this wait would end with a timeout instead of
    // ready.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(done.get());
}

// Each factory puts a fixed prefix before its argument. Those without an argument produce a fixed
// text.
TEST(ToolError, DisplayTexts) {
    struct Case {
        ToolError error;
        const char* text;
    } cases[] = {
        {ToolError::tool_not_found("x"), "tool not found: x"},
        {ToolError::tool_execution("missing 'path' param"),
         "tool execution failed: missing 'path' param"},
        {ToolError::config_error("bad"), "config error: bad"},
        {ToolError::no_active_chat(), "no active chat"},
        {ToolError::serialization("EOF while parsing"), "serialization error: EOF while parsing"},
        {ToolError::agent("boom"), "agent error: boom"},
        {ToolError::unauthorized(), "unauthorized: session expired or invalid"},
        {ToolError::not_found(), "not found"},
        {ToolError::service_unavailable(), "service unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
