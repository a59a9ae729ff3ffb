#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "fixtures.hpp"
#include "model/shared_records.hpp"

namespace {

using namespace ordyn_gui::app;

TEST(SharedRecords, ScreenKeyOfPlainScreensIsTheirName) {
    const std::pair<Screen, const char*> cases[] = {
        {screen::Login{}, "Login"},
        {screen::VelkServers{}, "VelkServers"},
        {screen::Deployments{}, "Deployments"},
        {screen::ProviderKeys{}, "ProviderKeys"},
        {screen::Agents{}, "Agents"},
        {screen::Chat{}, "Chat"},
    };
    for (const auto& [s, key] : cases)
        EXPECT_EQ(screen_key(s), key);
}

TEST(SharedRecords, ScreenKeysAreEqualExactlyWhenScreensAre) {
    const Screen screens[] = {
        screen::AccountStatus{"Pending", "Wait", std::nullopt},
        screen::AccountStatus{"Pending", "Wait", "a@b.c"},
        screen::AccountStatus{"Pending", "Wait", ""},
        screen::AccountStatus{"Pending", "Wait\"", std::nullopt},
        screen::AccountStatus{"Pending\", message: \"Wait", "", std::nullopt},
        screen::AccountStatus{"Pending", "Wa\nit", std::nullopt},
        screen::AccountStatus{"Pending", "Wa\\nit", std::nullopt},
        screen::Login{},
    };
    for (const Screen& a : screens) {
        for (const Screen& b : screens) {
            EXPECT_EQ(screen_key(a) == screen_key(b), a == b)
                << screen_key(a) << " vs " << screen_key(b);
        }
    }
    EXPECT_EQ(screen_key(screen::AccountStatus{"T", "M", std::nullopt}),
              screen_key(screen::AccountStatus{"T", "M", std::nullopt}));
}

// A message's time is kept as a number and shown as the text it was given:
// a text that names a moment in the shown form is kept as that moment only
// when the moment is shown as the same text; anything else as the text.
TEST(ChatMessageRecord, ATimeIsShownAsTheTextItWasGiven) {
    // Central European time with its summer time: 02:30 on Mar 29 2026 is
    // skipped.
    std::optional<ordyn_testing::ScopedEnv> tz{std::in_place, "TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
    tzset();
    struct Case {
        const char* shown;
        bool a_moment;
    };
    const Case cases[] = {
        {"Dec 14 2026, 06:00 PM", true},
        {"Dec 14 2026, 12:00 AM", true},   // midnight
        {"Dec 14 2026, 12:30 PM", true},   // noon
        {"Jul 01 2026, 09:05 AM", true},   // summer time
        {"Mar 29 2026, 02:30 AM", false},  // skipped by the clock change
        {"Feb 30 2026, 10:00 AM", false},  // no such day
        {"Dec 14 2026, 13:00 PM", false},
        {"Dec 14 2026, 00:00 AM", false},
        {"Dez 14 2026, 06:00 PM", false},
        {"Dec 14 2026 , 6:00 PM", false},
        {"2026-12-14T18:00:00Z", false},
        {"yesterday", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ChatMessage m;
        m.set_timestamp(c.shown);
        EXPECT_EQ(m.timestamp(), c.shown);
        EXPECT_EQ(m.time != ChatMessage::kNoTime, c.a_moment);
        // Only a text that names no moment takes room of its own.
        EXPECT_EQ(m.rare.get() != nullptr, !c.a_moment && *c.shown != '\0');
    }
    ChatMessage m;
    m.set_timestamp("yesterday");
    m.set_time(std::chrono::system_clock::from_time_t(1797267600));  // Dec 14 2026, 18:00 here
    EXPECT_EQ(m.timestamp(), "Dec 14 2026, 06:00 PM");
    EXPECT_EQ(m.rare.get(), nullptr);
    // Kept to the minute shown: the same message a few seconds later is
    // the same message.
    ChatMessage later = m;
    later.set_time(std::chrono::system_clock::from_time_t(1797267600 + 59));
    EXPECT_EQ(later, m);
    tz.reset();
    tzset();
}

// The server's role names are read at the edge: its two own roles become
// the enum, any other name is kept as it came.
TEST(ChatMessageRecord, RolesKeepTheServersNames) {
    struct Case {
        const char* name;
        MessageRole role;
        bool kept_aside;
    };
    const Case cases[] = {
        {"user", MessageRole::User, false},   {"assistant", MessageRole::Assistant, false},
        {"system", MessageRole::Other, true}, {"User", MessageRole::Other, true},
        {"", MessageRole::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessage m;
        m.set_role("tool");
        m.set_role(c.name);
        EXPECT_EQ(m.role, c.role);
        EXPECT_EQ(m.role_name(), c.name);
        EXPECT_EQ(m.rare.get() != nullptr, c.kept_aside);
    }
}

// Tool calls, reasoning and the rest of the rare part take room only while
// a message has them; copies are whole and independent.
TEST(ChatMessageRecord, RareFieldsTakeRoomOnlyWhileSet) {
    ChatMessage plain;
    plain.set_role("assistant");
    plain.content = "done";
    ChatMessage m = plain;
    m.set_thinking("why");
    m.set_tool_calls(
        {ToolCallEntry{"file_read", std::string("ok"), std::nullopt, ToolCallStatus::Succeeded}});
    ASSERT_NE(m.rare.get(), nullptr);
    EXPECT_NE(m, plain);

    ChatMessage copy = m;
    EXPECT_EQ(copy, m);
    EXPECT_NE(copy.rare.get(), m.rare.get());
    copy.set_thinking(std::nullopt);
    EXPECT_EQ(m.thinking(), "why");
    EXPECT_FALSE(copy.thinking());

    copy.set_tool_calls({});
    EXPECT_EQ(copy.rare.get(), nullptr);
    EXPECT_EQ(copy, plain);
    EXPECT_TRUE(copy.tool_calls().empty());
    ASSERT_EQ(m.tool_calls().size(), 1u);
    EXPECT_EQ(m.tool_calls()[0].name, "file_read");
}

}  // namespace
