/*
 * Tests the state helpers that humanize error texts, keep the log and event lists, format local
 * times and clear pending tool prompts. The two message constants are held as std::string so they
 * can be joined with a log prefix and compared. push_log adds each entry to the in-memory log and
 * writes it to the log file only at or above the logger's minimum level. That file is the one
 * test_log_file.cpp points LOG_FILE at. The snapshot test checks that a panel can keep a list's
 * snapshot across frames and detect changes through the list's version.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/logger.hpp"
#include "test_log_file.hpp"

namespace {

using namespace ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
using ordyn_testing::read_file;

const std::string kInterrupted(kConnectionInterruptedMessage);
const std::string kNoDeployment(kNoDeploymentMessage);

// As the cases show, a body-decoding or body-reading failure becomes the interrupted message, and
// a mention of no-deployment-connected becomes the no-deployment message. When both appear, as in
// the fifth case, the interrupted message wins. Matching is case-sensitive, since the capitalized
// text passes through unchanged. Unknown texts and the empty text also come back as they are.
TEST(StateHelpers, HumanizeErrorText) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"network: error decoding response body: eof", kInterrupted},
        {"error reading a body from connection: reset", kInterrupted},
        {"network: dns error for no-deployment-connected.invalid", kNoDeployment},
        {"HTTP 502: no-deployment-connected", kNoDeployment},
        {"decoding response body while no-deployment-connected", kInterrupted},
        {"Decoding Response Body", "Decoding Response Body"},
        {"HTTP 404: not found", "HTTP 404: not found"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(humanize_error_text(c.text), c.expected) << c.text;
}

// Trimming starts only past 1000 entries, and then the oldest 100 are dropped at once. So the
// 1001st push leaves 901 entries, running from m100 to m1000.
TEST(StateHelpers, PushLogKeepsAtMostAThousandEntries) {
    SharedState s;
    for (int i = 0; i < 999; ++i)
        push_log(s, AppLogLevel::Info, "m" + std::to_string(i));
    push_log(s, AppLogLevel::Info, "m999");
    ASSERT_EQ(s.logs.size(), 1000u);  // 999 + 1 stays whole

    push_log_str(s, AppLogLevel::Warn, "m1000");  // the 1001st
    ASSERT_EQ(s.logs.size(), 901u);
    EXPECT_EQ(s.logs.front().message, "m100");
    EXPECT_EQ(s.logs.back().message, "m1000");
    EXPECT_EQ(s.logs.back().level, AppLogLevel::Warn);
}

// The chat list and the logs panel draw from a snapshot they keep across
// frames: no change may reach it, and every change moves the version.
TEST(StateHelpers, SharedListChangesNeverReachAHeldSnapshot) {
    // Each case makes one change to either the chat list or the log list, applied after both
    // snapshots and versions are taken.
    struct Case {
        const char* name;
        void (*change)(SharedState&);
    };
    const Case cases[] = {
        {"chats replaced",
         [](SharedState& s) {
             s.chats = {Json{{"chat_id", "c9"}}};
         }},
        {"chat added",
         [](SharedState& s) {
             s.chats.push_back(Json{{"chat_id", "c9"}});
         }},
        {"chats cleared", [](SharedState& s) { s.chats.clear(); }},
        {"log added", [](SharedState& s) { push_log_str(s, AppLogLevel::Info, "later"); }},
        {"log trimmed", [](SharedState& s) { s.logs.drop_oldest(1); }},
        {"log cleared", [](SharedState& s) { s.logs.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedState s;
        s.chats = {Json{{"chat_id", "c1"}}, Json{{"chat_id", "c2"}}};
        push_log_str(s, AppLogLevel::Info, "first");
        const auto chats = s.chats.snapshot();
        const auto logs = s.logs.snapshot();
        // The two versions are compared as a pair because each case touches only one list, and a
        // move in either one is enough.
        const auto versions = std::pair(s.chats.version(), s.logs.version());
        c.change(s);
        EXPECT_EQ(*chats, (std::vector{Json{{"chat_id", "c1"}}, Json{{"chat_id", "c2"}}}));
        ASSERT_EQ(logs->size(), 1u);
        EXPECT_EQ(logs->front().message, "first");
        EXPECT_NE(std::pair(s.chats.version(), s.logs.version()), versions);
    }
}

// The logger's minimum level is raised to Error so that only the error line reaches the file. The
// old level is restored before any assertion, so a failed check cannot leave the level raised for
// later tests.
TEST(StateHelpers, PushLogHumanizesAndWritesTheFileAtItsLevel) {
    using ordyn_velk::logger::LogLevel;
    const auto old_level =
        ordyn_velk::logger::log_min_level.exchange(static_cast<std::uint8_t>(LogLevel::Error));
    SharedState s;
    push_log_str(s, AppLogLevel::Info, "info entry");
    push_log_str(s, AppLogLevel::Warn, "warn entry");
    push_log(s, AppLogLevel::Error, "Chat: error reading a body: connection reset");
    ordyn_velk::logger::log_min_level.store(old_level);

    ASSERT_EQ(s.logs.size(), 3u);
    EXPECT_EQ(s.logs[2].message, kInterrupted);
    EXPECT_EQ(s.logs[2].level, AppLogLevel::Error);
    EXPECT_FALSE(s.logs[0].time.empty());

    // The file holds the humanized text after the "[ERROR] [gui] " prefix and never the raw text.
    // The Info and Warn lines, being below the level, are not written at all.
    const std::string file = read_file(app_tests::test_log_path());
    EXPECT_NE(file.find("[ERROR] [gui] " + kInterrupted), std::string::npos) << file;
    EXPECT_EQ(file.find("info entry"), std::string::npos);
    EXPECT_EQ(file.find("warn entry"), std::string::npos);
    EXPECT_EQ(file.find("error reading a body"), std::string::npos);
}

// Only the failure events ChatFailed, GoalFailed and Failure have their text humanized. A
// StreamChunk or Notice carrying the same phrases is kept word for word.
TEST(StateHelpers, PushUiEventHumanizesOnlyFailureTexts) {
    SharedState s;
    push_ui_event(s, ev::ChatFailed{"chat-1", "network: error decoding response body"});
    push_ui_event(s, ev::GoalFailed{"no-deployment-connected.invalid"});
    push_ui_event(s, ev::Failure{"Deploy failed: error reading a body"});
    push_ui_event(s, ev::StreamChunk{"decoding response body"});
    push_ui_event(s, ev::Notice{"no-deployment-connected"});

    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(get<ev::ChatFailed>(s.events[0]), (ev::ChatFailed{"chat-1", kInterrupted}));
    EXPECT_EQ(get<ev::GoalFailed>(s.events[1]).error, kNoDeployment);
    EXPECT_EQ(get<ev::Failure>(s.events[2]).text, kInterrupted);
    EXPECT_EQ(get<ev::StreamChunk>(s.events[3]).text, "decoding response body");
    EXPECT_EQ(get<ev::Notice>(s.events[4]).text, "no-deployment-connected");
}

// Each case sets TZ to a POSIX zone string and calls tzset so the C library rereads it. In POSIX
// notation "XYZ-3" is three hours east of UTC and "XYZ5" five hours west. So the same instant read
// five hours west goes back across midnight to the previous day's 07:05 PM. The format is a
// 12-hour clock with leading zeros: 21 hours after 12:05 AM gives 09:05 PM, and 12 hours 25
// minutes gives 12:30 PM.
TEST(StateHelpers, LocalTimeTextUnderAFixedZone) {
    struct Case {
        const char* tz;
        std::int64_t unix_seconds;
        const char* expected;
    };
    // 1772841900 is 2026-03-07 00:05:00 UTC.
    const Case cases[] = {
        {"UTC0", 1772841900, "Mar 07 2026, 12:05 AM"},
        {"UTC0", 1772841900 + 21 * 3600, "Mar 07 2026, 09:05 PM"},
        {"UTC0", 1772841900 + 12 * 3600 + 25 * 60, "Mar 07 2026, 12:30 PM"},
        {"XYZ-3", 1772841900 - 3 * 3600, "Mar 07 2026, 12:05 AM"},
        {"XYZ5", 1772841900, "Mar 06 2026, 07:05 PM"},
        {"UTC0", 1767225599, "Dec 31 2025, 11:59 PM"},
    };
    for (const Case& c : cases) {
        ordyn_testing::ScopedEnv tz("TZ", c.tz);
        ::tzset();
        const auto when =
            std::chrono::system_clock::time_point(std::chrono::seconds(c.unix_seconds));
        EXPECT_EQ(format_local_time(when), c.expected) << c.tz << " " << c.unix_seconds;
    }
    ::tzset();
    EXPECT_TRUE(
        std::regex_match(now_local_string(),
                         std::regex(R"([A-Z][a-z]{2} \d{2} \d{4}, (0[1-9]|1[0-2]):\d{2} [AP]M)")))
        << now_local_string();
}

// reset_stream_state clears only the pending tool prompt and its queue; the streaming flag and the
// partial text stay for the caller to handle. A first call on a default state shows it works when
// nothing is pending.
TEST(StateHelpers, ResetStreamStateClearsOnlyThePrompts) {
    SharedState s;
    reset_stream_state(s);
    EXPECT_FALSE(s.pending_tool);

    s.streaming = true;
    s.stream_text = "partial";
    s.pending_tool = PendingToolCall{"shell_exec", "c0", "chat", Json::object()};
    for (int i = 1; i <= 3; ++i) {
        s.pending_tool_queue.push_back({"file_read", "c" + std::to_string(i), "chat", nullptr});
    }
    reset_stream_state(s);
    EXPECT_FALSE(s.pending_tool);
    EXPECT_TRUE(s.pending_tool_queue.empty());
    EXPECT_TRUE(s.streaming);
    EXPECT_EQ(s.stream_text, "partial");
}

}  // namespace
