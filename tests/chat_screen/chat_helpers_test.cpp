// Pure parts of the chat screen: chat entries and the list filter, the
// context meter and header snapshot, the status texts, the history view.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "model/shared_state.hpp"
#include "screens/chat/chat_header.hpp"
#include "screens/chat/chat_list.hpp"
#include "screens/chat/chat_windows.hpp"
#include "screens/chat/composer.hpp"
#include "screens/chat/tool_approval.hpp"

namespace {

using ordyn_gui::app::Json;
namespace screens = ordyn_gui::screens;
namespace app = ordyn_gui::app;

TEST(ChatScreen, ChatEntryIdTitleCountAndShortId) {
    EXPECT_EQ(screens::chat_entry_id(Json{{"chat_id", "a"}, {"id", "b"}}), "a");
    EXPECT_EQ(screens::chat_entry_id(Json{{"chat_id", 3}, {"id", "b"}}), "b");
    EXPECT_EQ(screens::chat_entry_id(Json{{"title", "x"}}), "?");
    EXPECT_EQ(screens::chat_entry_id(Json("not an object")), "?");

    EXPECT_EQ(screens::chat_card_title(Json{{"title", ""}}), "untitled");
    EXPECT_EQ(screens::chat_card_title(Json{{"title", 5}}), "untitled");
    EXPECT_EQ(screens::chat_card_title(Json{{"title", "exactly sixteen!"}}), "exactly sixteen!");
    EXPECT_EQ(screens::chat_card_title(Json{{"title", "seventeen chars!!"}}),
              "seventeen chars!\u2026");
    // Characters, not bytes: sixteen two-byte letters stay whole.
    const std::string accents =
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    EXPECT_EQ(screens::chat_card_title(Json{{"title", accents}}), accents);
    EXPECT_EQ(screens::chat_card_title(Json{{"title", accents + "x"}}), accents + "\u2026");

    EXPECT_EQ(screens::chat_message_count(Json{{"message_count", 4}}), 4u);
    EXPECT_EQ(screens::chat_message_count(Json{{"message_count", -1}}), std::nullopt);
    EXPECT_EQ(screens::chat_message_count(Json{{"message_count", 2.5}}), std::nullopt);
    EXPECT_EQ(screens::chat_message_count(Json{{"message_count", "3"}}), std::nullopt);

    EXPECT_EQ(screens::short_chat_id("0123456789abcdef"), "01234567");
    EXPECT_EQ(screens::short_chat_id("abc"), "abc");
    // Byte 8 inside "é": the cut moves back to the character's start.
    EXPECT_EQ(screens::short_chat_id("abcdefg\u00e9h"), "abcdefg");
}

TEST(ChatScreen, ListFilterKeepsOpenChatAndTheAgentsChatsWithMessages) {
    const std::vector<Json> chats = {
        {{"chat_id", "empty"}, {"message_count", 0}, {"agent_id", "a1"}},
        {{"chat_id", "other-agent"}, {"message_count", 3}, {"agent_id", "a2"}},
        {{"chat_id", "mine"}, {"message_count", 2}, {"agent_id", "a1"}},
        {{"id", "open"}, {"agent_id", "a2"}},
        {{"chat_id", "no-agent"}, {"message_count", 1}},
        {{"chat_id", "bad-count"}, {"message_count", "9"}, {"agent_id", "a1"}},
    };
    struct Case {
        const char* name;
        std::optional<std::string> open, agent;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"agent a1, open chat", "open", "a1", {"mine", "open"}},
        {"agent a1, no open chat", std::nullopt, "a1", {"mine"}},
        {"no agent: every chat with messages",
         std::nullopt,
         std::nullopt,
         {"other-agent", "mine", "no-agent"}},
        {"the open chat even without messages", "empty", "a2", {"empty", "other-agent"}},
        {"no entry passes", std::nullopt, "a9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        for (auto i = screens::next_listed_chat(chats, 0, c.open, c.agent); i;
             i = screens::next_listed_chat(chats, *i + 1, c.open, c.agent)) {
            listed.push_back(screens::chat_entry_id(chats[*i]));
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(ChatScreen, ContextMeterLabelsAndColours) {
    constexpr ImU32 green = IM_COL32(0x4a, 0xde, 0x80, 255);
    constexpr ImU32 amber = IM_COL32(0xfb, 0xbf, 0x24, 255);
    constexpr ImU32 red = IM_COL32(0xf8, 0x71, 0x71, 255);
    struct Case {
        std::uint64_t used;
        std::optional<std::uint32_t> window;
        const char* label;  // nullptr: no meter
        ImU32 color;
    };
    const Case cases[] = {
        {950, 8192, "ctx 950/8K (11%)", green},
        {104448, 128000, "ctx 104.4K/128K (81%)", red},
        {64000, 128000, "ctx 64.0K/128K (50%)", amber},
        {63999, 128000, "ctx 64.0K/128K (49%)", green},
        {500, 999, "ctx 500/999 (50%)", amber},
        {0, 128000, nullptr, 0},
        {100, 0, nullptr, 0},
        {100, std::nullopt, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        const auto meter = screens::context_meter(c.used, c.window);
        if (c.label == nullptr) {
            EXPECT_FALSE(meter);
            continue;
        }
        ASSERT_TRUE(meter);
        EXPECT_EQ(meter->label, c.label);
        EXPECT_EQ(meter->color, c.color);
    }
}

TEST(ChatScreen, HeaderSnapshotFindsTitleUsedAndTotal) {
    app::SharedState s;
    s.chat_id = "c2";
    s.chats = {{{"chat_id", "c1"}, {"title", "One"}},
               {{"id", "c2"}, {"title", "Two"}},
               {{"chat_id", "c3"}, {"title", ""}}};
    auto reply = [](std::optional<std::uint32_t> prompt, std::optional<std::uint32_t> total) {
        app::ChatMessage m;
        m.role = "assistant";
        m.token_usage = app::TokenUsage{prompt, std::nullopt, total};
        return m;
    };
    s.messages = {reply(100, 150), app::ChatMessage{}, reply(300, std::nullopt),
                  reply(std::nullopt, 50)};
    screens::HeaderSnapshot snap = screens::header_snapshot(s);
    EXPECT_EQ(snap.title, "Two");
    EXPECT_EQ(snap.used, 300u);
    EXPECT_EQ(snap.total, 200u);

    s.chat_id = "c3";  // an empty title counts as none
    EXPECT_EQ(screens::header_snapshot(s).title, std::nullopt);
    s.chat_id = "missing";
    EXPECT_EQ(screens::header_snapshot(s).title, std::nullopt);
    s.messages.clear();
    EXPECT_EQ(screens::header_snapshot(s).used, 0u);

    EXPECT_EQ(screens::current_provider(std::string("openai/gpt-4o")), "openai");
    EXPECT_EQ(screens::current_provider(std::string("anthropic")), "anthropic");
    EXPECT_EQ(screens::current_provider(std::nullopt), "");
}

TEST(ChatScreen, StatusLineTexts) {
    EXPECT_EQ(screens::queued_notice_text(1),
              "1 message queued - will send after current response");
    EXPECT_EQ(screens::queued_notice_text(2),
              "2 messages queued - will send after current response");

    const auto now = std::chrono::steady_clock::now();
    app::RetryStatus retry{"rate limit", now, std::nullopt, 2, 5};
    EXPECT_EQ(screens::retry_banner_text(retry, now), "Retrying (rate limit) attempt 2/5");
    retry.retry_at = now - std::chrono::milliseconds(1);
    EXPECT_EQ(screens::retry_banner_text(retry, now), "Retrying (rate limit) attempt 2/5");
    retry.retry_at = now + std::chrono::milliseconds(400);
    EXPECT_EQ(screens::retry_banner_text(retry, now), "Retrying (rate limit) attempt 2/5 in 1s");
    retry.retry_at = now + std::chrono::milliseconds(2900);
    EXPECT_EQ(screens::retry_banner_text(retry, now), "Retrying (rate limit) attempt 2/5 in 2s");

    EXPECT_EQ(screens::idle_notice_text(std::nullopt), std::nullopt);
    EXPECT_EQ(screens::idle_notice_text(app::HeartbeatStatus{29999, 300000, now}), std::nullopt);
    EXPECT_EQ(screens::idle_notice_text(app::HeartbeatStatus{30000, 300000, now}),
              "Still working\u2026 idle 30s of 300s before timeout");
}

TEST(ChatScreen, HistoryMessageView) {
    const std::string five_hundred(500, 'a');
    struct Case {
        const char* name;
        Json message;
        std::string role, time;
        std::optional<std::uint64_t> tokens;
        std::string model, content;
    };
    const Case cases[] = {
        {"defaults", Json::object(), "UNKNOWN", "", std::nullopt, "", ""},
        {"full",
         Json{{"role", "assistant"},
              {"content", "hi"},
              {"created_at", "t1"},
              {"timestamp", "t2"},
              {"token_usage", {{"total_tokens", 12}}},
              {"model", "gpt"}},
         "ASSISTANT", "t1", 12u, "gpt", "hi"},
        {"timestamp fallback and total",
         Json{{"role", "user"}, {"timestamp", "t2"}, {"token_usage", {{"total", 42}}}}, "USER",
         "t2", 42u, "", ""},
        {"negative count", Json{{"token_usage", {{"total_tokens", -3}}}}, "UNKNOWN", "",
         std::nullopt, "", ""},
        {"fractional count", Json{{"token_usage", {{"total", 4.5}}}}, "UNKNOWN", "", std::nullopt,
         "", ""},
        {"500 bytes whole", Json{{"content", five_hundred}}, "UNKNOWN", "", std::nullopt, "",
         five_hundred},
        {"501 bytes cut", Json{{"content", five_hundred + "b"}}, "UNKNOWN", "", std::nullopt, "",
         five_hundred + "\u2026"},
        {"cut inside a character", Json{{"content", std::string(499, 'a') + "\u00e9"}}, "UNKNOWN",
         "", std::nullopt, "", std::string(499, 'a') + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const screens::HistoryMessageView v = screens::history_message_view(c.message);
        EXPECT_EQ(v.role, c.role);
        EXPECT_EQ(v.time, c.time);
        EXPECT_EQ(v.tokens, c.tokens);
        EXPECT_EQ(v.model, c.model);
        EXPECT_EQ(v.content, c.content);
    }
    EXPECT_EQ(screens::merge_strategy_request_name(2), "latestonly");
    EXPECT_EQ(screens::merge_strategy_request_name(0), "chronological");
}

}  // namespace
